#!/usr/bin/env bash
# Installs what is missing, builds Debug with AddressSanitizer and UBSan, runs every test,
# then builds the fuzz targets with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTL7R_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")

# Only clang builds the fuzz targets, so no other step would see them break. A few seconds
# each is a smoke run, not a fuzzing campaign: that is fuzz/run.sh with its default time.
fuzz/run.sh "${TL7R_FUZZ_SECONDS:-10}"

#!/usr/bin/env bash
# Builds the receive-path fuzzer with clang and runs it: fuzz/run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTL7R_FUZZ=ON -DTL7R_SANITIZE=ON -DTL7R_BUILD_GUI=OFF -DTL7R_BUILD_SIM=OFF
cmake --build "$build" --target tl7r_fuzz_receive_path
corpus=$build/corpus
mkdir -p "$corpus"
printf '\x05:0133FFCD\r\n:0148B7\r\n' >"$corpus/two-frames"
printf '\x41Y:0132CD\r\n' >"$corpus/loader"
"$build/fuzz/tl7r_fuzz_receive_path" -max_total_time="$seconds" -max_len=4096 "$corpus"

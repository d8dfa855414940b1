#!/usr/bin/env bash
# Builds the three programs in Release and makes the Debian package of them with CPack.
# The package lands in build/package/; its path is printed last.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

build=build/package
# Installing must not wait for the tests and benchmarks: the package holds the programs only.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
cmake --build "$build" -j "$(nproc)" --target tl7r-configurator tl7r-cli tl7r-unit-sim
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
ls "$PWD/$build"/*.deb

#!/usr/bin/env bash
# Cross-compiles the core and its unit tests for Windows with Debian's MinGW-w64 and runs the
# tests under Wine. Installs what it needs; everything it makes stays in build/mingw/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/mingw

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine wine64)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# A Wine prefix of our own, made before anything runs in it; no Mono or Gecko installers.
export WINEPREFIX=$out/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$out"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1
    wineserver --wait
fi

# GoogleTest from Debian's sources, built with the same compiler.
gtest_build=$out/googletest-build gtest_prefix=$out/googletest
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$gtest_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest_prefix"
    cmake --build "$gtest_build" -j "$jobs"
    cmake --install "$gtest_build"
fi

build=$out/core
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTL7R_BUILD_GUI=OFF -DTL7R_BUILD_SIM=OFF -DGTest_DIR="$gtest_prefix/lib/cmake/GTest"
cmake --build "$build" -j "$jobs"

tests=$build/tests/tl7r_core_tests.exe
echo "Running $(basename "$tests") under $(wine --version)"
wine "$tests"

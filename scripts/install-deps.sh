#!/usr/bin/env bash
# Installs, on Debian 12, whatever the build, the tests and the demo need and the machine lacks.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev qt6-translations-l10n qt6-charts-dev
    libqt6opengl6-dev # Qt Charts' CMake package asks for it; qt6-charts-dev does not bring it
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core
    clang libclang-rt-14-dev
    dpkg-dev help2man desktop-file-utils
    ser2net # the network gateway the integration tests put before the simulator
    libtomlplusplus-dev # the text form of the configuration
    poppler-utils # pdftotext, pdfinfo, pdffonts: the report tests read the PDF back
    xdotool bc # bench/live_view_bench.sh opens the windows and works out the CPU share
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"

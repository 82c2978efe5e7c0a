#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing need, when any is missing.
# Usage: scripts/deps.sh run|test|tools|windows
set -euo pipefail

# The show alone: its build (CMake leaves out the tests and benchmarks whose libraries are not
# installed) and what it needs at run time.
run_packages=(cmake make g++ pkg-config libsdl2-dev libmpg123-dev libpng-dev libegl-dev
    libgl-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri zlib1g-dev libx11-dev libxrandr-dev)
# The tests, the benchmarks and the checks of the Debian package (lintian, appstream).
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils lame ffmpeg clang
    libclang-rt-14-dev desktop-file-utils file dpkg-dev groff-base xserver-xorg-core
    xserver-xorg-video-dummy openbox libxfixes-dev clang-format lintian appstream)

# The Windows cross build and its tests under Wine (scripts/build-windows.sh); part of the test
# set, since the test run builds and tests the Windows programs too.
windows_packages=(cmake make g++-mingw-w64-x86-64-posix googletest wine wine64 zip xvfb xauth
    xdotool x11-utils unzip ffmpeg pulseaudio pulseaudio-utils lame)

# Only for remaking the title-card pictures (tools/cards).
tool_packages=(libfreetype-dev fonts-dejavu-core)

packages=("${run_packages[@]}")
if [ "${1:-run}" = test ]; then
    packages+=("${test_packages[@]}" "${windows_packages[@]}")
fi
if [ "${1:-run}" = windows ]; then
    packages=("${windows_packages[@]}")
fi
if [ "${1:-run}" = tools ]; then
    packages+=("${tool_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

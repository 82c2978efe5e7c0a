#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing need, when any is missing.
# Usage: scripts/deps.sh run|test|tools|windows|web
set -euo pipefail

# The show alone: its build (CMake leaves out the tests and benchmarks whose libraries are not
# installed) and what it needs at run time, its sound outputs' libraries included.
run_packages=(cmake make g++ pkg-config libsdl2-dev libmpg123-dev libpng-dev libstb-dev libegl-dev
    libgl-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri zlib1g-dev libx11-dev libxrandr-dev
    libxext-dev libpulse-dev libpipewire-0.3-dev libspa-0.2-dev)
# The tests, the benchmarks and the checks of the Debian package (lintian, appstream), and the
# sound servers of the sound tests, benchmarks and the picture-and-sound check: a PulseAudio
# server, and a PipeWire daemon with its null sink (libspa-0.2-modules), session manager,
# PulseAudio server and tools under a session bus of their own (dbus-daemon); GNU parallel for
# the render farm script (scripts/render-farm.sh) and its tests, with a one-node Slurm cluster
# (slurmctld, slurmd, slurm-client, munge) and an sshd of the tests' own (openssh-server) to run
# it on; a Wayland compositor with
# Xwayland for the Wayland desktop scenarios (sway, xwayland), its screenshots (grim), its
# virtual keyboard (wtype) and its tree read as JSON (jq); GNOME's and KDE's compositors (mutter,
# kwin-wayland) with the session bus client that drives mutter's remote desktop (python3-gi with
# GLib's introspection data), and GNOME's dialog program (zenity) for the questions asked
# through it.
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils lame ffmpeg clang
    libclang-rt-14-dev desktop-file-utils file dpkg-dev groff-base xserver-xorg-core
    xserver-xorg-video-dummy openbox libxfixes-dev clang-format lintian appstream pulseaudio
    pulseaudio-utils pipewire pipewire-bin libspa-0.2-modules wireplumber pipewire-pulse
    dbus-daemon parallel slurmctld slurmd slurm-client munge openssh-server sway xwayland grim
    wtype jq mutter kwin-wayland python3-gi gir1.2-glib-2.0 zenity)

# The Windows cross build and its tests under Wine (scripts/build-windows.sh); part of the test
# set, since the test run builds and tests the Windows programs too.
windows_packages=(cmake make g++-mingw-w64-x86-64-posix googletest wine wine64 zip xvfb xauth
    xdotool x11-utils unzip ffmpeg pulseaudio pulseaudio-utils lame)

# The page (scripts/build-web.sh) and its browser tests (scripts/test-web.sh): Emscripten, and
# the three engines with Node for the tests (Chromium; Firefox ESR; WebKitGTK's WebDriver, which
# brings its MiniBrowser), whose driver npm installs from tests/web's lock file; Firefox and
# WebKit with a window on Xvfb, looked at through ffmpeg's X11 grabber, and heard on a
# PulseAudio server of the test's own; gzip and brotli for the page's precompressed copies and
# its sizes (scripts/web-sizes.sh). Part of the test set too.
web_packages=(emscripten cmake make chromium firefox-esr webkit2gtk-driver nodejs xvfb ffmpeg
    pulseaudio pulseaudio-utils brotli gzip)
# npm comes with some builds of Node of its own; Debian's npm package is wanted only without it.
if ! command -v npm >/dev/null 2>&1; then
    web_packages+=(npm)
fi

# Only for remaking the title-card pictures (tools/cards).
tool_packages=(libfreetype-dev fonts-dejavu-core)

packages=("${run_packages[@]}")
if [ "${1:-run}" = test ]; then
    packages+=("${test_packages[@]}" "${windows_packages[@]}" "${web_packages[@]}")
fi
if [ "${1:-run}" = web ]; then
    packages=("${web_packages[@]}")
fi
if [ "${1:-run}" = windows ]; then
    packages=("${windows_packages[@]}")
fi
if [ "${1:-run}" = tools ]; then
    packages+=("${tool_packages[@]}")
fi

# A run that has checked the whole test set (scripts/test.sh) has checked the Windows and page
# sets too: the stages it starts do not look again.
if [ "${LANTERNFALL_DEPS_CHECKED:-}" = test ]; then
    exit 0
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
$sudo apt-get -o DPkg::Lock::Timeout=900 update
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the test oracles need.
# Does nothing when they are all present already.
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config ccache juce-modules-source libxcursor-dev libxrender-dev
    # tests and benchmarks
    libgtest-dev libbenchmark-dev
    # program under a virtual display, screenshots
    xvfb xauth x11-apps x11-utils imagemagick
    # independent readers and data for the tests
    python3-mido python3-numpy midicsv lua5.4 libxml2-utils sox ffmpeg curl unzip
    timgm6mb-soundfont fluid-soundfont-gm fonts-dejavu-core
    # peers the tests and benchmarks measure against
    fluidsynth libebur128-dev
    # HTTP(S) of the sound-bank download
    libcurl4-gnutls-dev
    # fuzzing and sanitizer runtimes
    clang libclang-rt-14-dev
    # the pinned formatter of the format check
    clang-format-14
    # an independent VST3 loader (ardour-vst3-scanner)
    ardour
    # the program used as a user would: a window manager and a mouse and keyboard driver
    openbox xdotool
    # real compressed SF3 banks
    fluidr3mono-gm-soundfont musescore-general-soundfont-small
    # the Windows build (cross-built with MinGW-w64) and its tests under Wine
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine64 wine
)

missing=()
for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

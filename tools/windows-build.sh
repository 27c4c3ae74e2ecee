#!/usr/bin/env bash
# make windows: the static Qt for Windows and the workbook's libraries (each built once into its cache by
# tools/windows-qt.sh and tools/windows-libs.sh), then Velm cross-built against them in the folder given:
# velm.exe (stripped, one file), the zip and the installer.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-windows}"
qt="$(./tools/windows-qt.sh | tail -1)"
libs="$(./tools/windows-libs.sh | tail -1)"
prefixes="$qt;$libs"
# Configured afresh when a cache folder changed (the libraries' new versions live in a folder of their own):
# what CMake and pkg-config found in the old one must not stay in the build.
if [ ! -f "$build/CMakeCache.txt" ] ||
    [ "$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")" != "$prefixes" ]; then
    cmake --fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/windows-toolchain.cmake" -DCMAKE_PREFIX_PATH="$prefixes" \
        -DCMAKE_FIND_ROOT_PATH="$prefixes" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
fi
nice -n 5 cmake --build "$build" -j "$(nproc)"

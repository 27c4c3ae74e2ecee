#!/usr/bin/env bash
# make windows: the static Qt for Windows (built once into its cache by tools/windows-qt.sh), then Velm
# cross-built against it in the folder given: velm.exe (stripped, one file), the zip and the installer.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-windows}"
qt="$(./tools/windows-qt.sh | tail -1)"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/windows-toolchain.cmake" -DCMAKE_PREFIX_PATH="$qt" -DCMAKE_FIND_ROOT_PATH="$qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
fi
nice -n 5 cmake --build "$build" -j "$(nproc)"

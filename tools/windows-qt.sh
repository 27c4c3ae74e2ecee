#!/usr/bin/env bash
# Builds Qt 6.4.2's qtbase for 64-bit Windows as static libraries, once, from Debian's own source package
# (the same version as the native Qt, whose moc, rcc and uic serve as host tools), and installs it into a
# cache folder outside any build folder: a later `make windows`, or CI on the same machine, reuses it.
# Prints the install prefix on its last line of output.
#   VELM_WINDOWS_QT: the cache folder (default /var/cache/velm-windows-qt as root, else
#   ${XDG_CACHE_HOME:-~/.cache}/velm-windows-qt).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ -n "${VELM_WINDOWS_QT:-}" ]; then
    cache="$VELM_WINDOWS_QT"
elif [ "$(id -u)" -eq 0 ]; then
    cache=/var/cache/velm-windows-qt
else
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/velm-windows-qt"
fi
version=6.4.2
prefix="$cache/qt-$version-mingw64-static"
stamp="$prefix/.velm-complete"
# The stamp holds a digest of this script: a change of the options below (a module turned on, say) makes
# the next run build again instead of reusing a Qt built without it.
recipe=$(sha256sum "$here/windows-qt.sh" | cut -c1-16)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    echo "$prefix"
    exit 0
fi

# The source package needs a deb-src entry for the archive this machine already installs from.
if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || { echo "windows-qt: add a deb-src entry for your archive (root needed)" >&2; exit 1; }
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            > /etc/apt/sources.list.d/velm-deb-src.sources
    else
        grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/velm-deb-src.list
    fi
    apt-get update -qq
fi

mkdir -p "$cache"
src="$cache/src"
if [ ! -d "$src/qtbase" ]; then
    rm -rf "$src" && mkdir -p "$src"
    # The source of the very version installed natively: its moc, rcc and uic must match.
    native=$(dpkg-query -W -f='${Version}' qt6-base-dev)
    (cd "$src" && apt-get source -qq "qt6-base=$native" >/dev/null && mv qt6-base-*/ qtbase)
fi
have=$(dpkg-parsechangelog -l "$src/qtbase/debian/changelog" -S Version)
case "$have" in "$version"*) ;; *) echo "windows-qt: source is $have, not $version" >&2; exit 1 ;; esac

build="$cache/build"
rm -rf "$build" "$prefix"
start=$(date +%s)
# Static release libraries: Core, Gui, Widgets, PrintSupport (the print dialog and printing to PDF), Test
# and the windows, offscreen and minimal platform plugins, with the bundled third-party libraries. OpenGL needs INPUT_opengl=no as well, or "dynamic
# OpenGL" stays on; direct2d stays (the font database needs it), only direct2d1_1 goes; the source package
# has no wintab, so no tablet events.
nice -n 15 cmake -S "$src/qtbase" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/windows-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_xml=OFF -DFEATURE_printsupport=ON -DFEATURE_icu=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_direct2d1_1=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_system_jpeg=OFF >"$cache/configure.log" 2>&1 \
    || { tail -40 "$cache/configure.log" >&2; exit 1; }
nice -n 15 cmake --build "$build" -j "$(nproc)" >"$cache/build.log" 2>&1 \
    || { tail -40 "$cache/build.log" >&2; exit 1; }
cmake --install "$build" >"$cache/install.log" 2>&1 || { tail -40 "$cache/install.log" >&2; exit 1; }
# The build tree is about 2 GB and not needed once installed.
rm -rf "$build"
echo "Qt $version for Windows built in $(( ($(date +%s) - start) / 60 )) min: $prefix" >&2
echo "$recipe" >"$stamp"
echo "$prefix"

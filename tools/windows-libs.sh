#!/usr/bin/env bash
# Builds the workbook's C libraries for 64-bit Windows as static libraries, once, from Debian's own source
# packages of the very versions installed natively (zlib, minizip, libxlsxwriter: the Windows program writes
# and reads workbooks with the code the Linux one uses), and installs them with their pkg-config files into a
# cache folder beside the static Qt's: a later `make windows`, or CI on the same machine, reuses them.
# Prints the install prefix on its last line of output.
#   VELM_WINDOWS_LIBS: the cache folder (default /var/cache/velm-windows-libs as root, else
#   ${XDG_CACHE_HOME:-~/.cache}/velm-windows-libs).
set -euo pipefail
shopt -s inherit_errexit
umask 022
here="$(cd "$(dirname "$0")" && pwd)"

if [ -n "${VELM_WINDOWS_LIBS:-}" ]; then
    cache="$VELM_WINDOWS_LIBS"
elif [ "$(id -u)" -eq 0 ]; then
    cache=/var/cache/velm-windows-libs
else
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/velm-windows-libs"
fi

# What lies in the cache is linked into the program: a folder that is a link, someone else's, or writable by
# others could hand the build libraries of anybody's making.
trusted() {
    [ ! -L "$1" ] && [ -d "$1" ] && [ "$(stat -c %u "$1")" = "$(id -u)" ] && [ -z "$(find "$1" -maxdepth 0 -perm /022)" ]
}
[ -L "$cache" ] || mkdir -p "$cache"
trusted "$cache" || { echo "windows-libs: $cache is a link, not $(id -un)'s, or writable by others" >&2; exit 1; }
# One build at a time: make windows and CI on the same machine share the cache.
exec 9>"$cache/.lock"
flock 9

# Debian's source version of each library's development package, as installed (tools/setup.sh installs them
# for the Linux build), its epoch dropped where it names a folder.
native() {
    local v
    v=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null) || true
    [ -n "$v" ] || { echo "windows-libs: $1 is not installed (tools/setup.sh installs it)" >&2; exit 1; }
    echo "$v"
}
zlib_v=$(native zlib1g-dev)
minizip_v=$(native libminizip-dev)
xlsx_v=$(native libxlsxwriter-dev)
prefix="$cache/mingw64-static-zlib-${zlib_v#*:}-minizip-${minizip_v#*:}-xlsxwriter-${xlsx_v#*:}"
stamp="$prefix/.velm-complete"
# The stamp holds a digest of this script and of the toolchain file: a change of either builds again.
recipe=$(cat "$here/windows-libs.sh" "$here/windows-toolchain.cmake" | sha256sum | cut -c1-16)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] && trusted "$prefix"; then
    echo "$prefix"
    exit 0
fi

# The source packages need a deb-src entry for the archive this machine already installs from.
if ! apt-get source --print-uris libxlsxwriter >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || { echo "windows-libs: add a deb-src entry for your archive (root needed)" >&2; exit 1; }
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            >/etc/apt/sources.list.d/velm-deb-src.sources
    else
        grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/velm-deb-src.list
    fi
    apt-get update -qq
fi

# Each source unpacked once per version, with Debian's patches applied (minizip's security fixes among them),
# and checked to be that version.
src="$cache/src"
mkdir -p "$src"
fetch() { # <source package> <version>; prints the source folder
    local dir="$src/$1-${2#*:}" have
    if [ ! -d "$dir" ]; then
        rm -rf "$src/$1-"* "$src/.fetch"
        mkdir "$src/.fetch"
        (cd "$src/.fetch" && apt-get source -qq "$1=$2" >/dev/null 2>&1) \
            || { echo "windows-libs: apt-get source $1=$2 failed" >&2; exit 1; }
        mv "$src/.fetch/"*/ "$dir"
        rm -rf "$src/.fetch"
    fi
    have=$(dpkg-parsechangelog -l "$dir/debian/changelog" -S Version)
    [ "$have" = "$2" ] || { echo "windows-libs: $1 source is $have, not $2" >&2; exit 1; }
    echo "$dir"
}
zlib_src=$(fetch zlib "$zlib_v")
minizip_src=$(fetch minizip "$minizip_v")
xlsx_src=$(fetch libxlsxwriter "$xlsx_v")

# The compilers the toolchain file names.
host=x86_64-w64-mingw32
cc=$host-gcc-posix
build="$cache/build"
log="$cache/build.log"
rm -rf "$build" "$prefix"
mkdir -p "$build" "$prefix/include/minizip" "$prefix/lib/pkgconfig"
start=$(date +%s)
failed() {
    tail -40 "$log" >&2
    echo "windows-libs: $1 failed; the whole log: $log" >&2
    exit 1
}
: >"$log"

# zlib: its own configure, static only, built in a copy (it builds in its source tree).
cp -a "$zlib_src" "$build/zlib"
(cd "$build/zlib" && CHOST=$host CC=$cc AR=$host-ar RANLIB=$host-ranlib CFLAGS=-O2 \
    ./configure --static --prefix="$prefix" && nice -n 15 make -j "$(nproc)" libz.a && make install) \
    >>"$log" 2>&1 || failed zlib

# minizip: the files its Makefile.am builds on Windows (the Win32 file functions among them), compiled
# directly: the autotools it needs are no part of this build.
mkdir "$build/minizip"
for f in ioapi mztools unzip zip iowin32; do
    nice -n 15 $cc -O2 -I"$prefix/include" -c "$minizip_src/$f.c" -o "$build/minizip/$f.o" >>"$log" 2>&1 \
        || failed "minizip ($f.c)"
done
$host-ar rcs "$prefix/lib/libminizip.a" "$build/minizip/"*.o
for h in crypt ioapi mztools unzip zip iowin32; do
    cp "$minizip_src/$h.h" "$prefix/include/minizip/"
done
# Static libraries bring no dependency of their own at link time: each .pc names what it needs under
# Requires, so that a plain pkg-config query gives the whole link line in its order.
cat >"$prefix/lib/pkgconfig/minizip.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: minizip
Description: Minizip zip file manipulation library (static, for Windows)
Version: ${minizip_v%%-*}
Requires: zlib
Libs: -L\${libdir} -lminizip
Cflags: -I\${includedir}/minizip -I\${includedir}
EOF

# libxlsxwriter: its CMake with the same toolchain, static, on the minizip above (not its bundled copy, which
# would bring a second zip and unzip into the program), no tests or examples. Its temporary files are made
# by its bundled tmpfileplus in the folder the program names (the standard tmpfile() of Windows writes to
# the root of the drive, which a user may not write to).
nice -n 15 cmake -S "$xlsx_src" -B "$build/xlsxwriter" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/windows-toolchain.cmake" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_STANDARD_TMPFILE=OFF -DUSE_SYSTEM_MINIZIP=ON \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DMINIZIP_INCLUDE_DIR="$prefix/include" -DMINIZIP_LIBRARY="$prefix/lib/libminizip.a" \
    >>"$log" 2>&1 || failed "libxlsxwriter's configure"
nice -n 15 cmake --build "$build/xlsxwriter" -j "$(nproc)" >>"$log" 2>&1 || failed libxlsxwriter
cmake --install "$build/xlsxwriter" >>"$log" 2>&1 || failed "libxlsxwriter's install"
sed -i -e "s/^Libs: .*/Libs: -L\${libdir} -lxlsxwriter/" -e '/^Cflags:/i Requires: minizip zlib' \
    "$prefix/lib/pkgconfig/xlsxwriter.pc"

rm -rf "$build"
# Earlier versions' libraries go once these are in place (only folders this script completed).
for old in "$cache"/mingw64-static-*; do
    if [ "$old" != "$prefix" ] && [ ! -L "$old" ] && [ -f "$old/.velm-complete" ]; then
        rm -rf "$old"
    fi
done
echo "zlib $zlib_v, minizip $minizip_v, libxlsxwriter $xlsx_v for Windows built in $(($(date +%s) - start)) s: $prefix" >&2
echo "$recipe" >"$stamp"
echo "$prefix"

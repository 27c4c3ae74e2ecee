#!/usr/bin/env bash
# The Debian package as a user gets it: built, installed with apt, its installed files validated, the
# installed velm started under Xvfb with openbox and a HOME of its own, an item added through the main
# window. The files must appear in the user's data folder and nowhere else, while a copy of the same program
# in a folder of the user's own keeps them beside itself. Then the package is removed, leaving the user's
# files. It installs into the running system, so it runs only when asked (VELM_PACKAGE_TEST=1, as
# `make test-package` and CI set it), as root with apt, and never over a velm package already installed.
# Everything else it makes stays in its temporary folder; one run at a time on a machine.
#
# usage: VELM_PACKAGE_TEST=1 tst_package.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
id=org.velm.Velm
mainTitle='Velm 管理'
skipped=77
failures=0
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

[ "${VELM_PACKAGE_TEST:-}" = 1 ] ||
    { echo "SKIP: installs into this system; run it with make test-package (VELM_PACKAGE_TEST=1)"; exit $skipped; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: installing a package needs root"; exit $skipped; }
command -v apt-get >/dev/null && command -v xdotool >/dev/null ||
    { echo "SKIP: needs apt-get and xdotool (tools/setup.sh installs xdotool)"; exit $skipped; }
installed() { dpkg-query -W -f='${Status}' velm 2>/dev/null | grep -q 'install ok installed'; }
if installed; then
    echo "FAIL: a velm package is installed on this machine; the test would replace it. Remove it first."
    exit 1
fi
# One run at a time: the lock is the build folder itself, so nothing is left behind.
exec 9<"$build"
flock -w 600 9

tmp=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if installed; then
        apt-get remove -y -qq -o DPkg::Lock::Timeout=120 velm >/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# ---- build and install
rm -f "$build"/velm_*.deb
cmake --build "$build" --target package >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$build"/velm_*.deb)
echo "package: $(basename "$deb")"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
check "dependencies computed from the binary" grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$deb" Depends)"
check "recommends a Japanese font" test "$(dpkg-deb -f "$deb" Recommends)" = fonts-noto-cjk
check "depends on the X11 platform plugin" grep -q 'qt6-qpa-plugins' <<<"$(dpkg-deb -f "$deb" Depends)"

# Recommends are left out: the program must start with what it depends on alone (no font is needed for that,
# and the CJK fonts are a large download).
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log"; exit 1; }
check "velm installed in /usr/bin" test "$(command -v velm)" = /usr/bin/velm

# ---- the installed files, as the desktop and software centres read them
desktop=/usr/share/applications/$id.desktop
check "desktop entry valid" desktop-file-validate "$desktop"
check "metainfo valid" appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml"
check "menu entry in Office, with the icon" grep -qx "Categories=Office;ProjectManagement;" "$desktop"
check "the icon installed in the theme" test -s "/usr/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$desktop").svg"
check "README installed" test -s /usr/share/doc/velm/README.md

# ---- a desktop: Xvfb and openbox, with their own configuration
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=:$(cat "$tmp/display")
mkdir -p "$tmp/wm" "$tmp/home" "$tmp/work" "$tmp/run" "$tmp/own"
chmod 700 "$tmp/run"
DISPLAY=$display XDG_CONFIG_HOME=$tmp/wm XDG_CACHE_HOME=$tmp/wm HOME=$tmp/wm openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display LC_ALL=C.UTF-8
# The window manager is there once it answers for the desktops.
for _ in $(seq 100); do xdotool get_num_desktops >/dev/null 2>&1 && break; sleep 0.1; done

# Starts a program as a user's session does: a clean environment, a fresh HOME, its own working folder.
startVelm() {
    (cd "$tmp/work" && exec env -i PATH=/usr/bin:/bin HOME="$tmp/home" DISPLAY="$display" LANG=C.UTF-8 \
        XDG_RUNTIME_DIR="$tmp/run" "$1" >>"$tmp/velm.log" 2>&1) &
    velm=$!
    pids+=($velm)
    win=
}
awaitMainWindow() {
    for _ in $(seq 200); do
        win=$(xdotool search --all --pid "$velm" --name "^$mainTitle\$" 2>/dev/null | head -1) || true
        [ -n "$win" ] && return 0
        sleep 0.1
    done
    return 1
}
# Closes the main window as its title bar's close button does; the program ends and saves the positions.
closeMainWindow() {
    xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
    for _ in $(seq 100); do kill -0 "$velm" 2>/dev/null || { wait "$velm"; return; }; sleep 0.1; done
    return 1
}
# Velm's files in the folders where a wrong choice would put them: the ones named, and anywhere in HOME.
velmFiles() {
    local names=(\( -name Kanri1 -o -name Data1 -o -name Delete1 \))
    { find "$@" -maxdepth 1 "${names[@]}"; find "$tmp/home" "${names[@]}"; } 2>/dev/null | sort -u
}

# ---- the installed program keeps its files in the user's data folder
data=$tmp/home/.local/share/Velm
startVelm velm
check "installed velm shows its main window" awaitMainWindow
if [ -n "${win:-}" ]; then
    # The item field and the add button of the main window, in its own coordinates.
    xdotool windowactivate --sync "$win" mousemove --window "$win" 85 425 click 1
    xdotool type --delay 30 'Shigoto'
    xdotool mousemove --window "$win" 194 425 click 1
    for _ in $(seq 100); do grep -qs Shigoto "$data/Kanri1" && break; sleep 0.1; done
    check "the item added is written at once in the user's data folder" grep -qs Shigoto "$data/Kanri1"
    check "closing the main window ends velm" closeMainWindow
    check "positions saved in the user's data folder too" grep -qs 'Form_xy' "$data/Kanri1"
fi
check "Kanri1 nowhere else" test "$(velmFiles / /usr/bin "$tmp/work")" = "$data/Kanri1"

# ---- a copy of the same program in a folder of the user's own keeps its files beside itself
cp /usr/bin/velm "$tmp/own/velm"
startVelm "$tmp/own/velm"
check "the copy shows its main window" awaitMainWindow
[ -n "${win:-}" ] && check "closing the copy's main window ends it" closeMainWindow
check "the copy's files beside it, the user's data folder as it was" \
    test "$(velmFiles /usr/bin "$tmp/work" "$tmp/own")" = "$(printf '%s\n' "$data/Kanri1" "$tmp/own/Kanri1")"

# ---- removal takes the program and leaves the user's files
apt-get remove -y -qq -o DPkg::Lock::Timeout=120 velm >/dev/null 2>&1
check "package removed" bash -c '! dpkg-query -W -f="\${Status}" velm 2>/dev/null | grep -q "install ok installed"'
check "program and menu entry gone" test ! -e /usr/bin/velm -a ! -e "$desktop"
check "the user's files stay" grep -qs Shigoto "$data/Kanri1"

[ $failures -eq 0 ] && echo "package test passed" || echo "package test failed"
exit $((failures > 0))

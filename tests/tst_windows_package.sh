#!/usr/bin/env bash
# The Windows program and its installer as a Windows user gets them. First read from outside with Debian's
# tools: velm.exe's resources (icon, version, manifest; wrestool) and the installer's tables (msiinfo). Then
# under Wine, in a prefix of its own made in a temporary folder, on Xvfb with openbox: the installer run
# without a window (msiexec /qn), the program, its shortcut and its uninstall entry found, the program started
# from its Start menu shortcut and closed, its files found in %APPDATA%\Velm and not in the program's folder;
# a newer installer run over it, the same version again, an older one refused; at last the removal, which
# takes the program and its shortcut and leaves the user's files.
#
# usage: tst_windows_package.sh WINDOWS_BUILD_DIR (tools/windows-test.sh runs it with the Japanese locale)
set -euo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
mainTitle='Velm 管理'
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
has() { grep -q -- "$1" <<<"$2"; } # has PATTERN TEXT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
exe=$build/velm.exe
msi=$build/velm-$version-x64.msi
[ -n "$version" ] && [ -f "$exe" ] && [ -f "$msi" ] || { echo "FAIL: no velm.exe or installer in $build"; exit 1; }
tmp=$(mktemp -d)
pids=()
cleanup() {
    WINEPREFIX=$tmp/prefix wineserver -k 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# ---- velm.exe's resources
# The text of a resource of type $1 (16 version, 24 manifest); the version block is UTF-16.
resource() { wrestool -x --raw -t "$1" "$exe" | if [ "$1" = 16 ]; then iconv -f UTF-16LE -t UTF-8 | tr -d '\0'; else cat; fi; }
wrestool -x -t 14 "$exe" >"$tmp/velm.ico" 2>/dev/null || true
sizes=$(icotool -l "$tmp/velm.ico" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')
check "icon at 16 to 256 pixels ($sizes)" has '^16 .*32 .*48 .*256 $' "$sizes"
info=$(resource 16)
for field in "ProductName.Velm" "FileVersion.$version" "ProductVersion.$version" "OriginalFilename.velm.exe" \
    "FileDescription.Velm — 要件と管理項目の ToDo 管理" "LegalCopyright.Copyright ©"; do
    check "version resource: ${field/./ }" has "${field/./[^[:alnum:]]*}" "$info"
done
manifest=$(resource 24)
check "manifest: runs as the user who starts it" has 'requestedExecutionLevel level="asInvoker"' "$manifest"
check "manifest: Windows 10 and 11" has '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' "$manifest"
check "manifest: per-monitor v2 DPI awareness" has '<dpiAwareness[^>]*>PerMonitorV2<' "$manifest"
check "manifest: long paths" has '<longPathAware[^>]*>true<' "$manifest"

# Qt's Windows style, which Qt chooses on Windows, is linked in (its plugin's class name is in the program).
check "Windows style linked in" grep -q QWindowsVistaStylePlugin "$exe"

# ---- the installer's tables
# The rows of a table, without its three header lines; msiinfo writes the binary columns (the icon) as files
# into the folder it runs in: the test's own.
table() { (cd "$tmp" && msiinfo export "$msi" "$1") | tr -d '\r' | tail -n +4; }
property() { table Property | awk -F'\t' -v p="$1" '$1 == p { print $2 }'; }
check "installer: the project's version" test "$(property ProductVersion)" = "$version"
check "installer: name and publisher" test "$(property ProductName)/$(property Manufacturer)" = "Velm/Velm developers"
check "installer: per user (no ALLUSERS)" test -z "$(property ALLUSERS)"
check "installer: icon of the uninstall entry" test "$(property ARPPRODUCTICON)" = velm.ico
check "installer: the icon stored" has '^velm.ico' "$(table Icon)"
check "installer: into %LOCALAPPDATA%\\Programs\\Velm" test "$(table Directory | LC_ALL=C sort | tr '\t\n' ',;')" \
    = "INSTALLDIR,UserPrograms,Velm;LocalAppDataFolder,TARGETDIR,.;ProgramMenuFolder,TARGETDIR,.;TARGETDIR,,SourceDir;UserPrograms,LocalAppDataFolder,Programs;"
check "installer: velm.exe, the read-me and the installed mark" \
    test "$(table File | cut -f1 | LC_ALL=C sort | tr '\n' ' ')" = "README.txt installed.txt velm.exe "
check "installer: Start menu shortcut Velm with the icon" has \
    $'^VelmShortcut\tProgramMenuFolder\tVelm\t[^\t]*\t\\[INSTALLDIR\\]velm.exe\t.*velm.ico' "$(table Shortcut)"
check "installer: an older version is replaced" has $'\t'"$version"$'\t.*WIX_UPGRADE_DETECTED' "$(table Upgrade)"
check "installer: a newer version is not replaced by this one" has "^NOT WIX_DOWNGRADE_DETECTED" "$(table LaunchCondition)"

# ---- a desktop and a Wine prefix of its own
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
mkdir -p "$tmp/wm"
DISPLAY=:$(cat "$tmp/display") XDG_CONFIG_HOME=$tmp/wm XDG_CACHE_HOME=$tmp/wm openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:$(cat "$tmp/display") WINEPREFIX=$tmp/prefix
for _ in $(seq 100); do xdotool get_num_desktops >/dev/null 2>&1 && break; sleep 0.1; done
wineboot -i >/dev/null 2>&1
wineserver -w

winEnv() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
programs=$(winepath -u "$(winEnv LOCALAPPDATA)\\Programs\\Velm" 2>/dev/null)
appdata=$(winepath -u "$(winEnv APPDATA)" 2>/dev/null)
files=$appdata/Velm
shortcut() { find "$appdata" -path '*/Programs/Velm.lnk' 2>/dev/null; }
msiexec() { # msiexec /i|/x FILE: the exit status of Windows Installer, without a window
    local rc=0
    wine msiexec "$1" "$(winepath -w "$2")" /qn >/dev/null 2>&1 || rc=$?
    wineserver -w
    return $rc
}
# The uninstall entries named Velm, as "version publisher" lines. Windows writes a per-user product's entry in
# HKCU; Wine writes it in HKLM: both are read.
entries() {
    local root key
    for root in HKCU HKLM; do
        wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" 2>/dev/null | tr -d '\r' |
            grep -i 'Uninstall\\{' | while read -r key; do
                local values
                values=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
                grep -qE 'DisplayName +REG_SZ +Velm$' <<<"$values" || continue
                echo "$(awk '/DisplayVersion/ {print $3}' <<<"$values") $(sed -n 's/.*Publisher *REG_SZ *//p' <<<"$values")"
            done
    done
}

# ---- install
rc=0; msiexec /i "$msi" || rc=$?
check "installed without a window, no administrator (exit $rc)" test $rc -eq 0
check "program in %LOCALAPPDATA%\\Programs\\Velm" test -f "$programs/velm.exe" -a -f "$programs/installed.txt"
check "Start menu shortcut Velm" test -n "$(shortcut)"
check "one uninstall entry with version and publisher" test "$(entries)" = "$version Velm developers"

# ---- started from its shortcut, it keeps its files in %APPDATA%\Velm
startAndClose() {
    local win=
    (cd "$tmp" && wine start /unix "$(shortcut)" >/dev/null 2>&1) || return 1
    for _ in $(seq 400); do
        win=$(xdotool search --name "^$mainTitle\$" 2>/dev/null | head -1) || true
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || return 1
    # Closed as Windows closes a program's windows (a close message to each): the main window's close ends
    # it, and it writes its window places into its settings file.
    wine taskkill /im velm.exe >/dev/null 2>&1
    for _ in $(seq 400); do
        xdotool search --name "^$mainTitle\$" >/dev/null 2>&1 || break
        sleep 0.1
    done
    timeout 60 wineserver -w
    grep -qs 'Form_xy' "$files/Kanri1"
}
check "started from the shortcut and closed, its settings in %APPDATA%\\Velm" startAndClose
check "nothing kept in the program's folder" test -z "$(find "$programs" -name 'Kanri1' -o -name 'Data1' -o -name 'Delete1')"
cp "$files/Kanri1" "$tmp/Kanri1.user" 2>/dev/null || true

# ---- a newer version over it; the same again; an older one
newer=$(awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }' <<<"$version")
ico=$build/packaging/windows/velm.ico
mkmsi() { cmake -DVERSION="$1" -DEXE="$exe" -DICON="$ico" -DOUTPUT="$2" -P "$src/packaging/windows/msi.cmake" >/dev/null; }
mkmsi "$newer" "$tmp/newer.msi"
rc=0; msiexec /i "$tmp/newer.msi" || rc=$?
check "newer version $newer installed over it (exit $rc)" test $rc -eq 0
check "one uninstall entry, the newer version" test "$(entries)" = "$newer Velm developers"
check "the program still there, the user's files as they were" \
    bash -c "test -f '$programs/velm.exe' && cmp -s '$files/Kanri1' '$tmp/Kanri1.user'"
rc=0; msiexec /i "$tmp/newer.msi" || rc=$?
mkmsi "$newer" "$tmp/rebuilt.msi"
msiexec /i "$tmp/rebuilt.msi" || true
check "the same version again, rebuilt or not, is no second installation" test "$(entries)" = "$newer Velm developers"
older=0; msiexec /i "$msi" || older=$?
check "an older version refused while a newer is installed (exit $older)" test $older -ne 0
check "still one entry, the newer version" test "$(entries)" = "$newer Velm developers"

# ---- removal
rc=0; msiexec /x "$tmp/newer.msi" || rc=$?
check "removed (exit $rc)" test $rc -eq 0
check "program folder gone" test ! -e "$programs"
check "shortcut gone" test -z "$(shortcut)"
check "uninstall entry gone" test -z "$(entries)"
check "the user's files stay" cmp -s "$files/Kanri1" "$tmp/Kanri1.user"

[ $failures -eq 0 ] && echo "Windows package test passed" || echo "Windows package test failed"
exit $((failures > 0))

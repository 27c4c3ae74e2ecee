#!/usr/bin/env bash
# make test-windows: every unit test program and fuzz replayer of the Windows build under Wine, on Qt's
# offscreen platform, in a Japanese locale (Wine's ANSI code page is then 932, as on a Japanese Windows),
# with a Wine prefix of its own in the build folder; then the resources of velm.exe and the installer
# (tests/tst_windows_package.sh: read from outside, then installed, run, upgraded and removed under Wine);
# then the desktop test (tst_desktop of the Linux build) driving velm.exe under Wine on Xvfb with openbox.
#   tools/windows-test.sh <windows build folder> <linux build folder>
#   VELM_WINDOWS_TESTS="tst_Workbook tst_Export": those unit test programs only, and nothing after them.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
win="$root/${1:-build-windows}"
linux="$root/${2:-build}"

# Wine takes its code page from the locale, and only from one that glibc has.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
    localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
unset LC_ALL LANGUAGE
export LANG=ja_JP.UTF-8
export WINEPREFIX="$win/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine hands the program no QT_ variable; WINEQT_ ones arrive without their WINE.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
acp=$(wine cmd /c 'reg query HKLM\System\CurrentControlSet\Control\Nls\CodePage /v ACP' 2>/dev/null | tr -d '\r' | awk '/ACP/ {print $3}')
[ "$acp" = 932 ] || { echo "windows-test: Wine's ANSI code page is '$acp', not 932" >&2; exit 1; }

# The tests read back what the program wrote with Python's readers on Linux: a python3.exe on Wine's PATH runs
# the Linux python3 for them (tools/wine-python.c).
mkdir -p "$win/wine-python"
x86_64-w64-mingw32-gcc-posix -municode -O2 -Wall -o "$win/wine-python/python3.exe" "$root/tools/wine-python.c" -lshell32
export WINEPATH
WINEPATH=$(winepath -w "$win/wine-python")

failed=()
start=$(date +%s)
cd "$win"
for exe in tests/tst_*.exe; do
    name=$(basename "$exe" .exe)
    if [ -n "${VELM_WINDOWS_TESTS:-}" ] && [[ " $VELM_WINDOWS_TESTS " != *" $name "* ]]; then
        continue
    fi
    echo "== $name"
    rc=0
    wine "$exe" >"tests/$name.log" 2>&1 || rc=$?
    tr -d '\r' <"tests/$name.log" | grep -E '^(FAIL|XPASS|SKIP|Totals|QFATAL)|^   Loc' || true
    [ "$rc" -eq 0 ] || failed+=("$name ($rc)")
done
if [ -n "${VELM_WINDOWS_TESTS:-}" ]; then
    [ ${#failed[@]} -eq 0 ] || { echo "failed under Wine: ${failed[*]}" >&2; exit 1; }
    echo "the Windows tests chosen passed"
    exit 0
fi
for exe in fuzz/replay_*.exe; do
    name=$(basename "$exe" .exe)
    target=${name#replay_}
    if out=$(wine "$exe" "$(winepath -w "$root/fuzz/corpus/$target")" 2>&1); then
        echo "== $name: ok"
    else
        echo "== $name: failed"; echo "$out" | tail -5; failed+=("$name")
    fi
done
echo "unit tests and replayers under Wine: $(( $(date +%s) - start )) s"
unset WINEPATH

# The program's resources and the installer: read from outside, then installed, run, upgraded and removed
# under Wine, in a prefix and on a display of the test's own.
start=$(date +%s)
echo "== installer: velm.exe's resources, the installer's tables, the installer under Wine"
rc=0
env -u WINEQT_QPA_PLATFORM -u WINEPREFIX bash "$root/tests/tst_windows_package.sh" "$win" >"$win/package.log" 2>&1 || rc=$?
grep -E '^(FAIL|Windows package test)' "$win/package.log" || true
[ "$rc" -eq 0 ] || failed+=("installer")
echo "installer test under Wine: $(( $(date +%s) - start )) s"

# Wine's desktop process of the prefix keeps the display it started with (none, offscreen): a new session.
wineserver -k 2>/dev/null || true
wineserver -w
start=$(date +%s)
echo "== desktop: velm.exe under Wine on Xvfb with openbox"
rc=0
env -u WINEQT_QPA_PLATFORM VELM_UNDER_WINE="$win/velm.exe" "$linux/tests/tst_desktop" aUsersDay listingADamagedFileShowsAnError theFontDialogOpens \
    aSearchKeepsItsRows theLogWindowAppearsAtItsPlace placesStayWhenNothingMoves >"$win/desktop.log" 2>&1 || rc=$?
tr -d '\r' <"$win/desktop.log" | grep -E '^(PASS|FAIL|SKIP|Totals|QWARN|QFATAL)|^   Loc' || true
[ "$rc" -eq 0 ] || failed+=("desktop")
echo "desktop test under Wine: $(( $(date +%s) - start )) s"
wineserver -k 2>/dev/null || true

if [ ${#failed[@]} -gt 0 ]; then
    echo "failed under Wine: ${failed[*]}" >&2
    exit 1
fi
echo "all Windows tests passed"

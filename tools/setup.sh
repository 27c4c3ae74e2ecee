#!/usr/bin/env bash
# Installs what building and testing Velm needs, when it is missing. As root on Debian or Ubuntu it uses
# apt-get; elsewhere it prints the packages to install and stops.
set -euo pipefail

# qt6-translations-l10n: the toolkit's own dialogs and buttons in Japanese.
# libxlsxwriter and minizip: the Excel workbook written and read.
packages=(cmake g++ make pkg-config qt6-base-dev qt6-translations-l10n libxcb1-dev libxlsxwriter-dev libminizip-dev xvfb
    xauth openbox xdotool)
if [ "${1:-}" = "--run" ] || [ "${1:-}" = "--screenshots" ]; then
    packages+=(fonts-noto-cjk)
else
    # The Debian package and its test: dependencies read from the binary, the validators, a window driver.
    packages+=(dpkg-dev desktop-file-utils appstream)
    # The export tests read the files back with independent readers: Python's csv module, an iCalendar
    # parser, a workbook reader, and pdftotext for the printed PDF, whose Japanese text needs a Japanese font.
    packages+=(python3 python3-icalendar python3-openpyxl poppler-utils fonts-noto-cjk)
    # The reminders' test starts a session bus of its own, with a notification service of the tests.
    packages+=(dbus-daemon)
fi
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang libclang-rt-dev)
fi
if [ "${1:-}" = "--format" ]; then
    # tools/check-format.sh: the one version of clang-format that decides the format.
    packages+=(clang-format-19)
fi
if [ "${1:-}" = "--screenshots" ]; then
    # tools/screenshots.sh: ImageMagick's import takes the pictures of the desktop; xclip pastes the text.
    packages+=(imagemagick xclip)
fi
if [ "${1:-}" = "--windows" ]; then
    # The Windows program: the MinGW-w64 cross compiler and ninja for its static Qt (tools/windows-qt.sh),
    # Qt's Japanese translation to embed, the icon made from the SVG (rsvg-convert, icotool), zip for the
    # download and wixl for the installer, Wine and a Japanese locale to test it.
    packages+=(g++-mingw-w64-x86-64-posix ninja-build qt6-translations-l10n librsvg2-bin icoutils zip wixl msitools
        wine wine64 locales fonts-noto-cjk)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "Velm needs these packages; please install them:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi

#!/usr/bin/env bash
# Makes the pictures of README and the AppStream metainfo again: the four windows with a few Japanese to-dos,
# as docs/screenshot.png, the dated listing (期限一覧) as docs/screenshot-dated.png, and the Windows program
# as its installer puts it in place, under Wine, as docs/screenshot-windows.png once make windows has built the
# installer. The program runs on Xvfb with the openbox window manager, copied alone into a temporary folder
# (the Windows one installed into a Wine prefix of its own) with files that this script writes, so that every
# run shows the same items and requirements; ImageMagick's import takes the picture once the screen has stopped changing. Outside that folder it builds
# build/velm, writes docs/, and installs what tools/setup.sh --screenshots names when it is missing.
#
# usage: tools/screenshots.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
mainTitle='Velm 管理'
selectTitle='選択項目'
inputTitle='要件入力'
findTitle='検索'
titles=("$mainTitle" 'Message LOG' "$inputTitle" "$selectTitle")

# What the program needs, ImageMagick, and the program itself.
make -C "$root" --no-print-directory configure SETUP_FLAGS=--screenshots
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target velm

tmp=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    if [ -d "$tmp/wine" ]; then WINEPREFIX=$tmp/wine wineserver -k 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "screenshots: $*" >&2
    exit 1
}

# Waits until the command succeeds, for about 30 seconds (a program under Wine takes its time to start).
await() {
    for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

# Lines of UTF-8 text as users' files hold them: code page 932, CR LF.
cp932() { printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP932; }

# The files of the pictures: six items, fourteen requirements (three of them done), and the four windows placed
# side by side, the log under the input window. [Form_xy] holds the frames' top-left corners: main, log,
# input, selection.
writeFiles() { # writeFiles FOLDER
    cp932 '[Kanri]' 仕事 家庭 買い物 健康 町内会 読書 '[Kanri_No]' 10 11 12 13 14 15 '[No]' 16 '[Youken_No]' 14 \
        '[Form_xy]' 12,12 662,372 662,12 257,12 >"$1/Kanri1"
    record() { # record NUMBER DONE DATE TAGS TITLE DETAIL...
        local head="^!**)&#&-,$1,$2,0,$3" tags="0,$4"
        shift 4
        cp932 "$head" "$tags" "$@"
    }
    # A due date DAYS from today (a time, a repeat rule and a reminder after it, as the header holds them).
    due() { # due DAYS [TIME [RULE [MINUTES]]]
        local when
        when=$(date -d "$1 days" +%Y/%m/%d)${2:+ $2}
        printf '%s,%s,%s' "$when" "${3:-}" "${4:-}"
    }
    dated() { # dated NUMBER DONE DATE DUE TAGS TITLE DETAIL...
        local head="^!**)&#&-,$1,$2,0,$3,$4" tags="0,$5"
        shift 5
        cp932 "$head" "$tags" "$@"
    }
    {
        record 1 0 2026/12/01 10,11 '年末年始の休暇届を出す' '12/26から1/5まで' '課長の承認をもらう'
        dated 2 0 2026/12/01 "$(due -1)" 10 '見積書を山田商事へ送る' '金額は先週の打ち合わせどおり' '金曜日まで'
        record 3 1 2026/12/02 10 '会議資料を10部印刷する' '第3会議室、14時から'
        record 4 0 2026/12/03 12,11 '牛乳と卵、パンを買う' '帰りにスーパーで'
        dated 5 0 2026/12/04 "$(due 0 11:00 '' 30)" 13 '歯医者の予約を取る' '午前中に電話する'
        record 6 1 2026/12/04 10 '経費精算を締め日までに出す'
        record 7 1 2026/12/05 14 '回覧板を隣へ回す'
        record 8 0 2026/12/07 11 '大掃除の分担を決める' '窓拭き、換気扇、玄関'
        dated 9 0 2026/12/08 "$(due 2 15:00 毎週 60)" 10 '新人研修の日程を調整する' '人事部と相談'
        record 10 0 2026/12/09 11,12 '実家へお歳暮を送る' 'のりと日本茶'
        dated 11 0 2026/12/10 "$(due 5)" 15 '図書館の本を返す' '返却期限は12/20'
        record 12 0 2026/12/11 11 '子どもの塾の面談' '12/21 16時から'
        dated 13 0 2026/12/14 "$(due 6 '' 毎月)" 10,12 'プリンターのトナーを注文する'
        record 14 0 2026/12/15 11 '車の定期点検を予約する'
    } >"$1/Data1"
    # Today's backup is made, as after the day's first change: the log names no temporary folder.
    local today
    today=$1/Velm-backup/$(date +%F)
    mkdir -m 700 "$1/Velm-backup" "$today"
    cp "$1/Kanri1" "$1/Data1" "$today/"
}

# ---- a desktop: Xvfb on a white root, and openbox with a configuration of its own
Xvfb -displayfd 3 -screen 0 1280x1024x24 -wr -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
await test -s "$tmp/display" || fail "Xvfb names no display"
display=:$(cat "$tmp/display")
mkdir -p "$tmp/wm" "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
DISPLAY=$display XDG_CONFIG_HOME=$tmp/wm XDG_CACHE_HOME=$tmp/wm HOME=$tmp/wm openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
await xdotool get_num_desktops || fail "openbox does not take over the display"

# The window with the title, shown on the screen (the program is the only one on this display; under Wine its
# windows belong to a process other than the one started).
windowOf() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown() { [ -n "$(windowOf "$1")" ]; }
hidden() { [ -z "$(windowOf "$1")" ]; }
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# A click at a point of the window's client area, once the window manager has given it the focus.
click() { # click WINDOW X Y
    xdotool mousemove --window "$1" "$2" "$3" click 1
    await active "$1" || fail "the clicked window does not get the focus"
}

# Japanese text goes in through the clipboard, as a paste: typing a character that the keyboard has no key
# for remaps a key for each one, and a program that reads the new map late takes some for others. The text is
# pasted once the clipboard holds it; the clipboard changes again only once the program has shown the text.
paste() { # paste TEXT
    printf '%s' "$1" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
    pids+=($!)
    await holds "$1" || fail "the clipboard does not take the text"
    xdotool key ctrl+v
}
holds() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
# That part of the window (WxH+X+Y) shows more than an empty field and its caret: the colours of text.
showsText() { [ "$(import -window "$1" -crop "$2" +repage png:- | identify -format %k -)" -ge 4 ]; }

# The screen has settled once two pictures of it in a row are the same.
settled() {
    local a b
    a=$(import -window root rgb:- | md5sum)
    sleep 0.2
    b=$(import -window root rgb:- | md5sum)
    [ "$a" = "$b" ]
}

# Starts the program (a command and its arguments) in a clean environment and waits for its four windows; its
# process id is left in started.
start() { # start COMMAND...
    (cd "$tmp" && exec env -i PATH=/usr/bin:/bin HOME="$tmp/home" DISPLAY="$display" XDG_RUNTIME_DIR="$tmp/run" \
        "$@" >>"$tmp/velm.log" 2>&1) &
    started=$!
    pids+=("$started")
    local title
    for title in "${titles[@]}"; do
        await shown "$title" || { cat "$tmp/velm.log" >&2; fail "no window $title"; }
    done
}

# Starts the program (a command and its arguments) in a clean environment, lists the requirements of two
# checked items, shows the first of them, and takes the picture of the four windows into OUT.
shoot() { # shoot OUT FOLDER COMMAND...
    local out=$1 folder=$2 pid main select input newTitle='年賀状の宛名を確かめる'
    shift 2
    start "$@"
    pid=$started
    main=$(windowOf "$mainTitle")
    select=$(windowOf "$selectTitle")
    input=$(windowOf "$inputTitle")

    # A search, a listing of two checked items, a new requirement stored with them, and the first one shown.
    click "$main" 30 20 # the label above the item list
    xdotool key ctrl+f
    await shown "$findTitle" || fail "no search dialog"
    paste '予約'
    xdotool key Return
    await hidden "$findTitle" || fail "the search dialog stays" # the program has read the clipboard
    click "$main" 14 46  # 仕事's box
    click "$main" 14 60  # 家庭's box
    click "$main" 147 20 # 一覧or
    click "$input" 60 46 # the title field
    paste "$newTitle"
    await showsText "$input" 300x14+10+40 || fail "the title does not show"
    xdotool key Tab # to the details field
    paste '取引先と親戚の分'
    await showsText "$input" 300x14+10+90 || fail "the details do not show"
    click "$input" 345 19 # 追加/変更
    await grep -q "$(printf '%s' "$newTitle" | iconv -f UTF-8 -t CP932)" "$folder/Data1" ||
        fail "the new requirement is not stored as typed"
    click "$select" 80 14       # the first requirement, into the input window
    xdotool mousemove 1270 1010 # off the windows: no hover, no tip
    await settled || fail "the screen does not settle"
    import -window root -crop 1181x540+0+0 +repage "png:$out"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Starts the program again on the same files, lists the dated requirements (期限一覧, from the item list's menu:
# the tenth command that can be chosen at a start where nothing can be undone) and takes the selection window.
shootDated() { # shootDated OUT COMMAND...
    local out=$1 pid main select
    shift
    start "$@"
    pid=$started
    main=$(windowOf "$mainTitle")
    select=$(windowOf "$selectTitle")
    click "$main" 30 20
    xdotool mousemove --window "$main" 100 200 click 3
    await settled || fail "the menu does not settle"
    xdotool key Down Down Down Down Down Down Down Down Down Down Return
    click "$select" 200 200 # the selection window in front, no row under the pointer
    xdotool mousemove 1270 1010
    await settled || fail "the screen does not settle"
    import -window "$select" +repage "png:$out"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Puts the picture NAME into docs/, when it is small enough for README and software centres (200 KB).
keep() { # keep NAME
    local size
    size=$(stat -c %s "$tmp/$1")
    [ "$size" -le 204800 ] || fail "$1 is $size bytes, more than 200 KB"
    mkdir -p "$root/docs"
    mv "$tmp/$1" "$root/docs/$1"
    echo "docs/$1: $size bytes"
}

mkdir -p "$tmp/linux"
cp "$build/velm" "$tmp/linux/velm"
writeFiles "$tmp/linux"
shoot "$tmp/screenshot.png" "$tmp/linux" env LANG=C.UTF-8 "$tmp/linux/velm"
keep screenshot.png
shootDated "$tmp/screenshot-dated.png" env LANG=C.UTF-8 "$tmp/linux/velm"
keep screenshot-dated.png

# ---- the Windows program as its installer puts it in place, under Wine, in a Japanese locale and a Wine prefix
# of its own: the MSI installed without a window, its velm.exe started from %LOCALAPPDATA%\Programs\Velm with
# the files in %APPDATA%\Velm, where an installed Velm keeps them.
msi=$(ls "$root"/build-windows/velm-*-x64.msi 2>/dev/null | head -1 || true)
if [ -z "$msi" ]; then
    echo "docs/screenshot-windows.png not made: build-windows/velm-<version>-x64.msi is not built (make windows builds it)"
elif ! command -v wine >/dev/null || ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
    echo "docs/screenshot-windows.png not made: needs Wine and the ja_JP.UTF-8 locale (make test-windows sets them up)"
else
    export WINEPREFIX=$tmp/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ja_JP.UTF-8
    wineboot -i >/dev/null 2>&1
    wineserver -w
    wine msiexec /i "$(winepath -w "$msi")" /qn >/dev/null 2>&1 || fail "the installer does not install"
    wineserver -w
    winEnv() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
    programs=$(winepath -u "$(winEnv LOCALAPPDATA)\\Programs\\Velm" 2>/dev/null)
    files=$(winepath -u "$(winEnv APPDATA)" 2>/dev/null)/Velm
    [ -f "$programs/velm.exe" ] || fail "no velm.exe in $programs"
    mkdir -p "$files"
    writeFiles "$files"
    shoot "$tmp/screenshot-windows.png" "$files" env LANG="$LANG" WINEPREFIX="$WINEPREFIX" WINEARCH=win64 \
        WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES" wine "$programs/velm.exe"
    keep screenshot-windows.png
fi

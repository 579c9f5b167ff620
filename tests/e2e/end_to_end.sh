#!/usr/bin/env bash
# The built program in a real X server (Xvfb, first with no window manager): a keyword typed
# in full-width letters and Enter fill the results list, a double-click on the first result
# reaches xdg-open (a fake one first on PATH) with the file's full path, and a screenshot shows
# the pink results list in its normal place. A catalog cut short before the next search, a
# folder without a catalog, and no catalog anywhere with the folder dialog cancelled, each show
# the message box and end the program with status 1, and the cancelled dialog writes no
# settings. Then under a window manager (openbox), started with the catalog file itself: the
# window is 1024x548 outside, at the top-left corner, cannot be resized or maximised, and
# carries its window class and icon.
set -euo pipefail
program=$(readlink -f "$1")
demo=$2

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && sed 's/^/program: /' "$work/stderr" >&2
  exit 1
}

cp -r "$demo" "$work/app"
# The settings the program may write, and openbox's, are the test's own.
export XDG_CONFIG_HOME=$work/config
mkdir "$XDG_CONFIG_HOME"
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<FAKE
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$work/opened.tmp" && mv "$work/opened.tmp" "$work/opened"
FAKE
chmod +x "$work/bin/xdg-open"

. "$(dirname "$(readlink -f "$0")")/x_server.sh"
start_x_server

# Waits for a window with the program's title and prints its id.
find_window() {
  local ids
  ids=$(find_windows '^クオルヴェルメニュー$') || return 1
  echo "${ids%%$'\n'*}"
}
pixel() { # x y: the colour of the screen at that point, as srgb(r,g,b)
  import -window root png:- | convert - -format "%[pixel:p{$1,$2}]" info:
}

# Dismisses a message box with Enter; the program must then end with status 1.
dismiss_and_expect_failure() { # box pid when
  xdotool windowfocus --sync "$1"
  xdotool key Return
  local status=0
  wait "$2" || status=$?
  [ "$status" = 1 ] || fail "exit status $status $3, expected 1"
}

PATH="$work/bin:$PATH" "$program" "$work/app" 2>"$work/stderr" &
window=$!
pids+=($window)
wid=$(find_window) || fail "the window did not open"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 548 ] || fail "window is ${WIDTH}x${HEIGHT}, not 1024x548"
at() { echo $((X + $1)) $((Y + $2)); }  # a point of the window's client area on the screen

# Into the keyword box (510,470 261x26 at 96 DPI), type, Enter.
xdotool mousemove $(at 640 483)
sleep 0.3
xdotool click 1
sleep 0.3
# Full-width letters get keys of their own first: xdotool would otherwise bind each to a
# spare key only for the moment of the key press, which a busy program can read too late.
free_keys=($(xmodmap -pke | awk 'NF == 3 && $2 > 8 && n < 2 { print $2; n++ }'))
xmodmap -e "keycode ${free_keys[0]} = UFF30" -e "keycode ${free_keys[1]} = UFF23"
sleep 0.5
xdotool type --delay 100 'ＰＣ'
xdotool key Return

# The results list in its normal place (360,15 646x400): pink at both of its edges, and not
# left of it. The narrow place would start at 507.
for _ in $(seq 50); do
  [ "$(pixel $((X + 400)) $((Y + 300)))" = "srgb(255,227,240)" ] && break
  sleep 0.2
done
import -window root "$work/shot.png"
check_pixel() { # x y expected
  local got
  got=$(convert "$work/shot.png" -format "%[pixel:p{$(($1 + X)),$(($2 + Y))}]" info:)
  [ "$got" = "$3" ] || fail "pixel $1,$2 is $got, expected $3"
}
check_pixel 365 300 "srgb(255,227,240)"
check_pixel 1000 300 "srgb(255,227,240)"
check_pixel 355 300 "srgb(239,239,239)"
# The label's text ends inside it, in this locale's fonts too. In its font it leaves about 15
# pixels free; a text too wide for its place is cut within a few pixels of the label's edge.
text_inside() { # what left top width height: the dark pixels end 8 pixels short of the right
  local box w x
  box=$(convert "$work/shot.png" -crop "$4x$5+$((X + $2))+$((Y + $3))" +repage \
    -colorspace gray -threshold 50% -negate -format "%@" info:)
  w=${box%%x*} x=${box#*+} x=${x%%+*}
  [ $((x + w)) -le $(($4 - 8)) ] ||
    fail "the $1 is cut in ${LANG:-the C locale}: its text spans $box of $4x$5"
}
text_inside label 515 435 331 16
echo "ok: the label is whole in ${LANG:-the C locale}"

# Double-click the first result: Reports\kenshu.pdf, the first record that holds ＰＣ.
xdotool mousemove $(at 420 24)
sleep 0.3
xdotool click --repeat 2 --delay 60 1
for _ in $(seq 100); do [ -f "$work/opened" ] && break; sleep 0.1; done
[ -f "$work/opened" ] || fail "xdg-open was not started"
expected=$(printf '1\n%s\n' "$work/app/Reports/kenshu.pdf")
[ "$(cat "$work/opened")" = "$expected" ] || fail "xdg-open got: $(cat "$work/opened")"
echo "ok: typed ＰＣ, results list pink in its normal place, xdg-open got $work/app/Reports/kenshu.pdf"

# The catalog cut short behind the program's back: the next search shows the message box over
# the lines read before the failure, and the window stays once it is dismissed. The catalog list
# is read again as the file changed, which fails too and says so in the same box; once the file
# is whole again, the next search finds its new record.
printf '1A,a.txt,PC1,r\r\n2B,b.txt,PC2,r\r\n3C,c.txt,PC3\r\n' >"$work/app/quorvelitiran.csv"
xdotool mousemove $(at 820 485)
sleep 0.3
xdotool click 1
box=$(find_box) || fail "no message box for the truncated catalog"
import -window root "$work/shot.png"
check_pixel 365 300 "srgb(255,227,240)"
dismiss "$box"
grep -q "quorvelitiran.csv の 3 行目: レコードの途中でファイルが終わっています" "$work/stderr" ||
  fail "no message for the truncated catalog on standard error"
box=$(find_box) || fail "no message box for the reload of the truncated catalog"
dismiss "$box"
kill -0 "$window" 2>/dev/null || fail "the program ended after a failed search"
echo "ok: a catalog cut short during a search shows the message box and keeps the window"
printf '1A,a.txt,PC1,r\r\n9Reports,new.pdf,PC9 new,r\r\n' >"$work/app/quorvelitiran.csv"
touch "$work/app/Reports/new.pdf"
rm -f "$work/opened"
xdotool windowfocus --sync "$wid"
xdotool mousemove $(at 640 483)
sleep 0.3
xdotool click 1
xdotool key ctrl+a
xdotool type --delay 100 'new'
xdotool key Return
sleep 1
xdotool mousemove $(at 420 24)
sleep 0.3
xdotool click --repeat 2 --delay 60 1
for _ in $(seq 100); do [ -f "$work/opened" ] && break; sleep 0.1; done
import -window root "$work/shot.png"
[ "$(sed -n 2p "$work/opened" 2>/dev/null)" = "$work/app/Reports/new.pdf" ] ||
  fail "the search after the failure did not find the new record: $(cat "$work/opened" 2>&1)"
echo "ok: the search after the failure reads the catalog again"
kill "$window"
wait "$window" || true
[ -z "$(ls -A "$XDG_CONFIG_HOME")" ] || fail "the window wrote $(ls -R "$XDG_CONFIG_HOME")"

# A folder without a catalog: a message box, no window, exit status 1 once it is dismissed.
mkdir "$work/empty"
"$program" "$work/empty" 2>"$work/stderr" &
failing=$!
pids+=($failing)
box=$(find_window) || fail "no message box for the missing catalog"
eval "$(xdotool getwindowgeometry --shell "$box")"
[ "$WIDTH" != 1024 ] || fail "the main window opened without a catalog"
dismiss_and_expect_failure "$box" "$failing" "without a catalog"
grep -q "カタログを読み込めません: $work/empty/quorvelitiran.csv: ファイルがありません" "$work/stderr" ||
  fail "no message on standard error"
echo "ok: missing catalog shows the message box and ends with status 1"

# No folder given and no catalog beside the program or in the current folder: the window asks
# for the catalog's folder; cancelling the dialog shows the message naming both places.
(cd "$work/empty" && exec "$program") 2>"$work/stderr" &
asking=$!
pids+=($asking)
dialog=$(find_windows 'のあるフォルダーを選んでください') ||
  fail "no folder dialog without a catalog"
xdotool windowfocus --sync "${dialog%%$'\n'*}"
xdotool key Escape
box=$(find_window) || fail "no message box after the folder dialog was cancelled"
dismiss_and_expect_failure "$box" "$asking" "after the folder dialog was cancelled"
grep -q "カタログが見つかりません: .*/quorvelitiran.csv も $work/empty/quorvelitiran.csv もありません" \
  "$work/stderr" || fail "no message naming the places looked in"
echo "ok: without a catalog the window asks for its folder, and cancelling ends with status 1"
# The cancelled dialog remembers no folder; Qt's dialog keeps its state in the program's folder.
[ "$(ls -A "$XDG_CONFIG_HOME")" = quorvel-menu ] && [ ! -e "$XDG_CONFIG_HOME/quorvel-menu/quorvel-menu.conf" ] ||
  fail "the cancelled dialog wrote $(ls -R "$XDG_CONFIG_HOME")"

# Under a window manager, which adds a frame once the window is shown.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
printf '1Guide,intro.txt,"Guide",r\r\n' >"$work/app/quorvelitiran.csv"
"$program" "$work/app/quorvelitiran.csv" 2>"$work/stderr" &
framed=$!
pids+=($framed)
wid=$(find_window) || fail "the window did not open under openbox"
# The outer geometry: the client's place and size with the frame's extents around it.
outer() {
  local extents left right top bottom x y w h
  extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] || return 1
  IFS=, read -r left right top bottom <<<"$extents"
  x=$(xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$wid" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$wid" | sed -n 's/.*Height: *//p')
  echo "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top)) (client ${w}x${h}, frame $extents)"
}
for _ in $(seq 50); do
  geometry=$(outer) && [[ "$geometry" == "1024x548+0+0 "* ]] && break
  sleep 0.1
done
echo "outer geometry under openbox: $geometry"
# The main window, not a message box: the catalog file given as the argument was read.
[[ "$geometry" == "1024x548+0+0 "* ]] || fail "outer geometry under openbox is $geometry"
# A fixed frame: as small as it is large, and asking openbox to maximise it changes nothing.
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
client=${geometry#*client }
client=${client%%,*}
grep -q "program specified minimum size: ${client/x/ by }" <<<"$hints" &&
  grep -q "program specified maximum size: ${client/x/ by }" <<<"$hints" ||
  fail "the window can be resized: $hints"
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
sleep 0.5
[[ "$(outer)" == "$geometry" ]] || fail "maximised to $(outer)"
# The window belongs to its menu entry, and has its icon.
wm_class=$(xprop -id "$wid" WM_CLASS)
echo "$wm_class"
[[ "$wm_class" == *'"quorvel-menu", "quorvel-menu"' ]] || fail "window class: $wm_class"
# Width, height and pixels of each size, as numbers: the icon must hold some.
icon=$(xprop -id "$wid" -notype 32c _NET_WM_ICON)
icon_sizes=$(grep -o '^_NET_WM_ICON = [0-9]*, [0-9]*' <<<"$icon" || true)
[[ "$icon_sizes" == "_NET_WM_ICON = "[1-9]* ]] || fail "no _NET_WM_ICON: ${icon:0:200}"
echo "_NET_WM_ICON: $(wc -c <<<"$icon") bytes, first size ${icon_sizes#*= }"
echo "ok: under openbox the window is 1024x548 outside at the top-left corner, fixed, of class quorvel-menu with its icon"

#!/usr/bin/env bash
# The built window on a catalog of about 8 MB read off a slow share (slow_share at 2 MB/s, so a
# reading takes some 4 s), in Xvfb under openbox: the window opens at once with the reading's
# progress over the catalog list; a search shows its progress over the results list and Escape
# cancels it, leaving the note; the share going away mid-search shows a message box and the
# program stays, and once it is back a search finds the record whose file a double-click opens;
# closing the window while a reading hangs on the share ends the program at once. Last, on a
# 1366x768 screen at 144 DPI the window shrinks to fit whole, its label not cut.
# Usage: slow_share_window.sh PROGRAM SLOW_SHARE DEMO_FOLDER [SHOT_FOLDER]
# SHOT_FOLDER (default: the current folder) keeps the small screen's screenshot, and the last
# screenshot when a check fails.
set -euo pipefail
program=$(readlink -f "$1")
share_binary=$(readlink -f "$2")
demo=$3
shots=$(readlink -f "${4:-.}")

. "$(dirname "$(readlink -f "$0")")/slow_share/share.sh"
skip_without_fuse

work=$(mktemp -d)
source_dir=$work/source
mount_dir=$work/share
mkdir "$source_dir" "$mount_dir"
pids=()
share_pid=

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A program still reading holds the catalog open, and the mount stays busy until it is gone.
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  done
  unmount_share
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && sed 's/^/program: /' "$work/stderr" >&2
  if [ -f "$work/shot.png" ]; then
    cp "$work/shot.png" "$shots/slow_share_window-failure.png"
    echo "last screenshot: $shots/slow_share_window-failure.png" >&2
  fi
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

locale -a | grep -ix 'ja_JP.utf-\?8' >/dev/null || fail "the ja_JP.UTF-8 locale is not installed"

# 60,000 records in three groups, so that the catalog list ends as three lines at its top;
# every 100th is a minutes record that holds 議事録, and the first three have their files.
LC_ALL=C.UTF-8 awk 'BEGIN {
  split("1Docs 2Minutes 3Notes", groups, " ")
  minutes = "%s,gijiroku%05d.txt,\"第%05d回 職員会議 議事録（総務課・教務課）\"," \
    "\"定例会の記録です。出席者、配布資料、決定事項と次回までの宿題をまとめました。\"\r\n"
  papers = "%s,shiryo%05d.txt,\"第%05d号 校内資料（総務課・教務課・研究部）\"," \
    "\"配布資料の一覧と補足説明です。不明な点は担当者へ問い合わせてください。\"\r\n"
  for (i = 1; i <= 60000; i++) {
    format = i % 100 == 0 ? minutes : papers
    printf format, groups[int((i - 1) / 20000) + 1], i, i
  }
}' | iconv -f UTF-8 -t CP932 >"$source_dir/quorvelitiran.csv"
mkdir "$source_dir/Docs"
for i in 00100 00200 00300; do echo "minutes $i" >"$source_dir/Docs/gijiroku$i.txt"; done
size=$(stat -c %s "$source_dir/quorvelitiran.csv")
[ "$size" -gt 8000000 ] || fail "the catalog is only $size bytes"
rm -f "$shots/slow_share_window-failure.png"

export XDG_CONFIG_HOME=$work/config
mkdir "$XDG_CONFIG_HOME" "$work/bin"
cat >"$work/bin/xdg-open" <<FAKE
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$work/opened.tmp" && mv "$work/opened.tmp" "$work/opened"
FAKE
chmod +x "$work/bin/xdg-open"

# auto_unmount: should slow_share die, the mount goes with it.
"$share_binary" "$source_dir" "$mount_dir" -f -o auto_unmount --rate-kbps 2000 \
  2>"$work/share.log" &
share_pid=$!
for _ in $(seq 100); do
  mounted && break
  kill -0 "$share_pid" 2>/dev/null || fail "slow_share exited before mounting: $(cat "$work/share.log")"
  sleep 0.1
done
mounted || fail "slow_share did not mount within 10 s"
echo "ok: a CP932 catalog of 60000 records, $size bytes, on slow_share at 2000 kB/s"

. "$(dirname "$(readlink -f "$0")")/x_server.sh"

start_window_manager() {
  openbox --sm-disable >>"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "openbox did not start"
}

# Starts the program on the folder given, in the locale given, and sets $window to its pid.
start_program() { # locale folder
  LANG=$1 LC_ALL=$1 PATH="$work/bin:$PATH" "$program" "$2" 2>"$work/stderr" &
  window=$!
  pids+=("$window")
}
find_window() {
  local ids
  ids=$(find_windows '^クオルヴェルメニュー$') || return 1
  echo "${ids%%$'\n'*}"
}
# The client area's place on the screen, once the frame is around it: X, Y, WIDTH, HEIGHT.
client_geometry() { # wid
  local info
  info=$(xwininfo -id "$1")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
}
at() { echo $((X + $1)) $((Y + $2)); } # a point of the client area on the screen
shot() { import -window root "$work/shot.png"; }

# How many pixels of a rectangle of the client area in the last screenshot are of a kind.
dark='(r + g + b) / 3 < 0.4'
# The progress panel's frame, bar and button: greys that text antialiased on pink never makes.
grey='r == g && g == b && r > 0.3 && r < 0.9'
count() { # kind x y width height
  convert "$work/shot.png" -crop "$4x$5+$((X + $2))+$((Y + $3))" +repage -fx "$1" \
    -format '%[fx:round(mean * w * h)]' info:
}
# Whether a rectangle of the client area shows lines of text within 2 s. The keyword box turns
# white in the same moment the lines arrive, but a list lays its new rows out a moment later, and
# on a busy machine a screenshot can fall in between.
shows_lines() { # x y width height
  for _ in $(seq 20); do
    [ "$(count "$dark" "$@")" -gt 100 ] && return 0
    sleep 0.1
    shot
  done
  return 1
}
# The keyword box is white while it takes input, grey while a reading runs.
idle() {
  local box
  box=$(convert "$work/shot.png" -format "%[pixel:p{$((X + 700)),$((Y + 483))}]" info:)
  [ "$box" = "srgb(255,255,255)" ]
}

# Client rectangles at 96 DPI: the middle of the catalog list (10,15 480x484 while it is wide
# and 341 wide when not), its first lines, the middle of the results list (360,15 646x400) and
# its first and bottom rows, where the note goes (above the scroll bar, when there is one).
list1_band=(40 200 280 120)
list1_top=(14 18 300 70)
list2_band=(583 160 200 110)
list2_top=(365 18 300 40)
list2_bottom=(365 378 620 36)

start_x_server
start_window_manager

# 1-2. The program in C.UTF-8 on the share: the window is there well before the catalog is read.
started=$(now_ms)
start_program C.UTF-8 "$mount_dir"
wid=$(find_window) || fail "the window did not open"
mapped_ms=$(($(now_ms) - started))
[ "$mapped_ms" -lt 1000 ] || fail "the window appeared after $mapped_ms ms"
client_geometry "$wid"
# A window just mapped may not have been painted yet.
for _ in $(seq 5); do
  shot
  idle && fail "the reading had ended $(($(now_ms) - started)) ms after the start"
  panel_dark=$(count "$dark" "${list1_band[@]}")
  [ "$panel_dark" -gt 100 ] && break
done
[ "$panel_dark" -gt 100 ] ||
  fail "no progress over the catalog list while reading ($panel_dark dark pixels)"
for _ in $(seq 60); do
  shot
  idle && break
  sleep 0.5
done
idle || fail "the reading did not end within 30 s"
loaded_ms=$(($(now_ms) - started))
left=$(count "$dark" "${list1_band[@]}")
[ "$left" = 0 ] || fail "the progress stayed over the catalog list after the reading ($left dark pixels)"
shows_lines "${list1_top[@]}" || {
  measured="$X,$Y ${WIDTH}x$HEIGHT"
  client_geometry "$wid"
  fail "the catalog list shows no lines (client area $measured at the start, $X,$Y ${WIDTH}x$HEIGHT now)"
}
echo "ok: window mapped after $mapped_ms ms while reading $((size / 1000)) kB off the share" \
  "($panel_dark dark pixels of progress over the catalog list); read within $loaded_ms ms"

# 3. A search of the share, cancelled with Escape. The kanji get keys of their own first: xdotool
# would otherwise bind each to a spare key only for the moment of the key press.
free_keys=($(xmodmap -pke | awk 'NF == 3 && $2 > 8 && n < 3 { print $2; n++ }'))
xmodmap -e "keycode ${free_keys[0]} = U8B70" -e "keycode ${free_keys[1]} = U4E8B" \
  -e "keycode ${free_keys[2]} = U9332"
sleep 0.5
xdotool mousemove $(at 640 483)
sleep 0.3
xdotool click 1
sleep 0.3
xdotool type --delay 100 '議事録'
xdotool key Return
sleep 0.6
shot
searching_dark=$(count "$dark" "${list2_band[@]}")
[ "$searching_dark" -gt 50 ] && [ "$(count "$grey" "${list2_band[@]}")" -gt 100 ] ||
  fail "no progress over the results list 0.6 s into the search ($searching_dark dark pixels)"
[ "$(count "$dark" "${list2_bottom[@]}")" = 0 ] || fail "a note under a search still under way"
escaped=$(now_ms)
xdotool key Escape
shots_taken=0
while :; do
  shot
  escape_ms=$(($(now_ms) - escaped))
  shots_taken=$((shots_taken + 1))
  [ "$(count "$grey" "${list2_band[@]}")" = 0 ] && [ "$(count "$dark" "${list2_bottom[@]}")" -gt 50 ] &&
    break
  [ "$escape_ms" -lt 1000 ] || fail "the progress stayed, or no note came, $escape_ms ms after Escape"
done
idle || fail "the keyword box is still disabled after Escape"
echo "ok: search progress over the results list; Escape to a screenshot without it and with" \
  "the note: $escape_ms ms ($shots_taken screenshots)"

# 4. The share goes away half a second into a search.
xdotool windowfocus --sync "$wid"
xdotool mousemove $(at 640 483)
sleep 0.3
xdotool click 1
xdotool key Return
sleep 0.5
touch "$source_dir/.offline"
offline=$(now_ms)
box=$(find_box) || { shot; fail "no message box when the share went away"; }
box_ms=$(($(now_ms) - offline))
dismiss "$box"
grep -q "読み取りに失敗しました" "$work/stderr" || fail "no message of the failed read on standard error"
# The catalog list may be read again meanwhile, and fail the same way.
boxes=1
while box=$(find_box 30); do
  dismiss "$box"
  boxes=$((boxes + 1))
done
kill -0 "$window" 2>/dev/null || fail "the program ended when the share went away"
rm "$source_dir/.offline"
echo "ok: the share gone mid-search: a message box after $box_ms ms, $boxes box(es) in all," \
  "and the program runs on"

# Back online, a search reads the whole catalog again and its first result opens.
rm -f "$work/opened"
xdotool windowfocus --sync "$wid"
xdotool mousemove $(at 640 483)
sleep 0.3
xdotool click 1
searched=$(now_ms)
xdotool key Return
for _ in $(seq 20); do
  shot
  [ "$(count "$grey" "${list2_band[@]}")" -gt 100 ] && break
  sleep 0.1
done
[ "$(count "$grey" "${list2_band[@]}")" -gt 100 ] ||
  fail "the search after the share came back showed no progress"
for _ in $(seq 60); do
  sleep 0.5
  shot
  idle && break
done
idle || fail "the search after the share came back did not end within 30 s"
search_ms=$(($(now_ms) - searched))
find_box 1 >/dev/null && fail "a message box for the search after the share came back"
shows_lines "${list2_top[@]}" || fail "the results list shows no lines after the search"
xdotool mousemove $(at 420 24)
sleep 0.3
xdotool click --repeat 2 --delay 60 1
for _ in $(seq 100); do [ -f "$work/opened" ] && break; sleep 0.1; done
expected=$(printf '1\n%s\n' "$mount_dir/Docs/gijiroku00100.txt")
[ "$(cat "$work/opened" 2>/dev/null)" = "$expected" ] ||
  { shot; fail "xdg-open got: $(cat "$work/opened" 2>&1)"; }
echo "ok: back online the search took $search_ms ms and xdg-open got" \
  "$mount_dir/Docs/gijiroku00100.txt"
kill "$window"
wait "$window" 2>/dev/null || true

# 5. Closed in ja_JP.UTF-8 while the catalog list is still being read off the share.
start_program ja_JP.UTF-8 "$mount_dir"
wid=$(find_window) || fail "the window did not open in ja_JP.UTF-8"
client_geometry "$wid"
shot
idle && fail "the reading had ended before the window could be closed"
closed=$(now_ms)
wmctrl -i -c "$wid"
gone_ms=
while kill -0 "$window" 2>/dev/null; do
  [ -n "$gone_ms" ] || xwininfo -id "$wid" >/dev/null 2>&1 || gone_ms=$(($(now_ms) - closed))
  [ $(($(now_ms) - closed)) -lt 5000 ] || fail "the program still runs 5 s after its window was closed"
  sleep 0.01
done
exit_ms=$(($(now_ms) - closed))
status=0
wait "$window" || status=$?
[ "$status" = 0 ] || fail "exit status $status after the window was closed"
[ "$exit_ms" -le 300 ] ||
  fail "the program ended $exit_ms ms after the close request (window gone after ${gone_ms:-?} ms)"
echo "ok: closed while reading: window gone after ${gone_ms:-?} ms, program ended after $exit_ms ms"

# 6. A 1366x768 screen at 144 DPI: the window at 144 DPI would be 1536x822, so it shrinks.
start_x_server 1366x768 144
echo 'Xft.dpi: 144' | xrdb -merge
start_window_manager
cp -r "$demo" "$work/demo"
start_program C.UTF-8 "$work/demo"
wid=$(find_window) || fail "the window did not open on the small screen"
# The outer geometry: the client's place and size with the frame's extents around it.
outer() {
  local extents left right top bottom
  extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] || return 1
  IFS=, read -r left right top bottom <<<"$extents"
  client_geometry "$wid"
  outer_x=$((X - left)) outer_y=$((Y - top))
  outer_width=$((WIDTH + left + right)) outer_height=$((HEIGHT + top + bottom))
  geometry="${outer_width}x${outer_height}+$outer_x+$outer_y (client ${WIDTH}x${HEIGHT}, frame $extents)"
}
fits() {
  [ "$outer_x" -ge 0 ] && [ "$outer_y" -ge 0 ] && [ $((outer_x + outer_width)) -le 1366 ] &&
    [ $((outer_y + outer_height)) -le 768 ]
}
for _ in $(seq 50); do
  outer && fits && break
  sleep 0.1
done
outer || fail "no frame extents on the small screen"
fits || fail "the window does not fit into 1366x768: $geometry"
[ "$outer_width" -gt 1024 ] || fail "the window did not grow with the DPI: $geometry"
sleep 0.5
shot
cp "$work/shot.png" "$shots/slow_share_window-1366x768-144dpi.png"
echo "small screen screenshot: $shots/slow_share_window-1366x768-144dpi.png"
# The label, 7725,6525 4965x240 in twips of a window 15360 twips wide outside: its text reaches
# near its right end, and nothing dark touches that end, as the clipped glyphs of a cut label would.
label_right=$((12690 * outer_width / 15360))
label_top=$((6525 * outer_width / 15360))
label_height=$((240 * outer_width / 15360))
near_end=$(count "$dark" $((label_right - 80)) "$label_top" 70 "$label_height")
at_edge=$(count "$dark" $((label_right - 6)) "$label_top" 12 "$label_height")
[ "$near_end" -gt 20 ] || fail "the label's text does not reach near its right end: $geometry"
[ "$at_edge" = 0 ] || fail "the label's text runs into its right end, cut: $at_edge dark pixels there"
echo "ok: on 1366x768 at 144 DPI the window is $geometry, within the screen; its label whole" \
  "($near_end dark pixels near its right end, none at the end)"

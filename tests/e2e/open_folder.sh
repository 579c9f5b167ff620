#!/usr/bin/env bash
# The folder of a result line opened from its context menu, through the real openers: first
# with no file manager on the session bus, by the Menu key, where the real xdg-open starts the
# desktop's file manager for folders (a recording script on PATH, made the default for
# inode/directory); then with a FileManager1 stand-in on the same private bus, by a right click,
# which is asked to show the file itself, in a folder whose name has kanji and a space. Where
# the session bus cannot start, the test is skipped (exit status 77).
set -euo pipefail
program=$(readlink -f "$1")
demo=$2
here=$(dirname "$(readlink -f "$0")")

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && sed 's/^/program: /' "$work/stderr" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}
command -v dbus-launch >/dev/null || skip "dbus-launch is not installed (dbus-x11)"
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null ||
  skip "Python's GObject bindings are not installed (python3-gi)"

cp -r "$demo" "$work/app"
# A folder whose name has kanji and a space, which a URI carries percent-encoded.
mkdir "$work/app/会議 資料"
echo minutes >"$work/app/会議 資料/minutes.txt"
printf '9会議 資料,minutes.txt,"職員会議 minutes","r"\r\n' | iconv -f UTF-8 -t CP932 \
  >>"$work/app/quorvelitiran.csv"
# The desktop as xdg-open sees it: no desktop environment, and a file manager of the test's own
# for folders.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
export XDG_DATA_DIRS=$XDG_DATA_HOME:/usr/local/share:/usr/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$work/bin"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$work/bin/recording-file-manager" <<FAKE
#!/bin/sh
printf '%s\n' "\$@" >>"$work/file-manager"
FAKE
chmod +x "$work/bin/recording-file-manager"
printf '[Desktop Entry]\nType=Application\nName=Recording file manager\nExec=recording-file-manager %%U\nMimeType=inode/directory;\n' \
  >"$XDG_DATA_HOME/applications/recording-file-manager.desktop"
printf '[Default Applications]\ninode/directory=recording-file-manager.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

. "$here/x_server.sh"
start_x_server
eval "$(dbus-launch --sh-syntax 2>"$work/dbus.log")" || skip "the session bus cannot start: $(cat "$work/dbus.log")"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || skip "the session bus cannot start"

PATH="$work/bin:$PATH" "$program" "$work/app" 2>"$work/stderr" &
pids+=($!)
wid=$(find_windows '^クオルヴェルメニュー$') || fail "the window did not open"
wid=${wid%%$'\n'*}
eval "$(xdotool getwindowgeometry --shell "$wid")"
at() { echo $((X + $1)) $((Y + $2)); }

# Search kenshu: one line, Reports\kenshu.pdf, which is there.
xdotool mousemove $(at 640 483)
sleep 0.3
xdotool click 1
sleep 0.3
xdotool type --delay 60 'kenshu'
xdotool key Return
sleep 1
xdotool mousemove $(at 420 24)
sleep 0.3
xdotool click 1
sleep 0.3

# The Menu key, then F: no file manager on the bus, so xdg-open opens the folder.
xdotool key Menu
sleep 0.5
xdotool key f
for _ in $(seq 100); do [ -s "$work/file-manager" ] && break; sleep 0.1; done
[ -s "$work/file-manager" ] || fail "the file manager was not started"
[ "$(cat "$work/file-manager")" = "$work/app/Reports/" ] ||
  fail "the file manager got: $(cat "$work/file-manager")"
echo "ok: フォルダーを開く by the Menu key started the file manager on $work/app/Reports/"

# A file manager on the bus that takes FileManager1: a right click, then F, and it is asked to
# show the file itself, by its URI.
/usr/bin/python3 "$here/file_manager_standin.py" "$work/called" "$work/standin-ready" &
pids+=($!)
for _ in $(seq 100); do [ -f "$work/standin-ready" ] && break; sleep 0.1; done
[ -f "$work/standin-ready" ] || fail "the FileManager1 stand-in did not start"
xdotool mousemove $(at 640 483)
sleep 0.3
xdotool click 1
xdotool key ctrl+a
xdotool type --delay 60 'minutes'
xdotool key Return
sleep 1
xdotool mousemove $(at 420 24)
sleep 0.3
xdotool click 3
sleep 0.5
xdotool key f
for _ in $(seq 100); do [ -s "$work/called" ] && break; sleep 0.1; done
[ -s "$work/called" ] || fail "FileManager1 was not called"
expected="ShowItems file://$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$work/app/会議 資料/minutes.txt")"
[ "$(cat "$work/called")" = "$expected" ] || fail "FileManager1 got: $(cat "$work/called")"
[ "$(wc -l <"$work/file-manager")" = 1 ] || fail "xdg-open was started too: $(cat "$work/file-manager")"
echo "ok: フォルダーを開く by a right click asked FileManager1 for ${expected#ShowItems }"

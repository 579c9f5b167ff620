#!/usr/bin/env bash
# What a screen reader sees of the window: the built program in Xvfb on a session bus of its own
# with the accessibility bus, its tree read through AT-SPI (pyatspi) and checked. Where the
# buses cannot start, the test is skipped with a message saying so (exit status 77).
set -euo pipefail
program=$(readlink -f "$1")
demo=$2
here=$(dirname "$(readlink -f "$0")")

skip() {
  echo "SKIP: $*"
  exit 77
}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The system's Python, which has the Debian package's pyatspi.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed (python3-pyatspi)"
command -v dbus-launch >/dev/null || skip "dbus-launch is not installed (dbus-x11)"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
. "$here/x_server.sh"
start_x_server
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
eval "$(dbus-launch --sh-syntax 2>"$work/dbus.log")" || skip "the session bus cannot start: $(cat "$work/dbus.log")"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || skip "the session bus cannot start"
# The accessibility bus is started on demand through the session bus.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >"$work/a11y.log" 2>&1 || skip "the accessibility bus cannot start: $(cat "$work/a11y.log")"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" "$demo" 2>"$work/stderr" &
pids+=($!)
find_windows '^クオルヴェルメニュー$' >/dev/null ||
  { echo "FAIL: the window did not open" >&2; cat "$work/stderr" "$work/xvfb.log" >&2; exit 1; }
status=0
timeout 60 "$python" "$here/accessibility_tree.py" || status=$?
exit "$status"

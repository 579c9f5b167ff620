# The X server of a window test, the search for windows in it and the answer to message boxes,
# sourced by the window tests.
# They set $work (a scratch folder), a pids array of what to stop at the end, and a fail
# function first.

# Starts Xvfb on a free display, 1280x800 at the server's own DPI unless told, and points
# DISPLAY at it; its log is $work/xvfb.log, or $work/xvfb-WxH[-DPI].log for a size of its own, so
# that a test can start a second server. Without -noreset the server resets each time its last
# client leaves (the test's xdotool, dbus-launch), and a client that connects meanwhile, the
# program itself, is turned away.
start_x_server() { # [WxH] [DPI]
  local size=${1:-1280x800} dpi=${2:-} name=xvfb
  [ $# -eq 0 ] || name=xvfb-$size${dpi:+-$dpi}
  Xvfb -displayfd 3 -noreset -screen 0 "${size}x24" ${dpi:+-dpi "$dpi"} -nolisten tcp \
    3>"$work/$name.display" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/$name.display" ] && break; sleep 0.1; done
  [ -s "$work/$name.display" ] || fail "Xvfb ($size${dpi:+ at $dpi DPI}) did not start"
  export DISPLAY=:$(cat "$work/$name.display")
}

# Prints the ids of the visible windows whose title matches the pattern, waiting up to 20 s for
# one. A search walks the whole window tree and xdotool dies of BadWindow when a window in it
# goes away meanwhile (a box being closed, a dialog being destroyed), so such a search is tried
# again instead of failing the test.
find_windows() { # title-pattern
  local ids deadline=$((SECONDS + 20))
  until ids=$(xdotool search --onlyvisible --name "$1" 2>/dev/null) && [ -n "$ids" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
  echo "$ids"
}

# Waits for a message box beside the main window $wid, trying TRIES times in 0.1 s (100), and
# prints its id; fails when none comes.
find_box() { # [tries]
  local box
  for _ in $(seq "${1:-100}"); do
    box=$(xdotool search --onlyvisible --name '^クオルヴェルメニュー$' 2>/dev/null |
      grep -v "^$wid\$" | head -n 1) || true
    [ -n "$box" ] && echo "$box" && return 0
    sleep 0.1
  done
  return 1
}

# Answers the message box with Enter and waits until it has gone.
dismiss() { # box
  xdotool windowfocus --sync "$1"
  xdotool key Return
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^クオルヴェルメニュー$' 2>/dev/null | grep -qx "$1" ||
      return 0
    sleep 0.1
  done
  fail "the message box stayed"
}

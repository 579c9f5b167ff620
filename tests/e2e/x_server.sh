# The X server of a window test and the search for windows in it, sourced by the window tests.
# They set $work (a scratch folder), a pids array of what to stop at the end, and a fail
# function first.

# Starts Xvfb on a free display and points DISPLAY at it; its log is $work/xvfb.log. Without
# -noreset the server resets each time its last client leaves (the test's xdotool, dbus-launch),
# and a client that connects meanwhile, the program itself, is turned away.
start_x_server() {
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=:$(cat "$work/display")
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

#!/usr/bin/env bash
# Builds the program and opens its window on the demo catalog. On a machine without a display
# it opens the window in a virtual X server, saves a screenshot and prints its path and the
# catalog lines instead.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
ensure_packages $QUORVEL_BUILD_PACKAGES
build_program build

program=build/window/quorvel-menu
demo=examples/demo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$demo"
fi

ensure_packages $QUORVEL_X_PACKAGES
echo "No display: opening the window in Xvfb for a screenshot."
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb ${window:-} 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
"$program" "$demo" 2>/dev/null &
window=$!
timeout 20 xdotool search --sync --onlyvisible --name '^クオルヴェルメニュー$' >/dev/null
sleep 1
shot=$PWD/build/screenshot.png
import -window root -crop 1024x548+0+0 "$shot"
echo "Screenshot: $shot"
"$program" --list "$demo"

#!/usr/bin/env bash
# Builds the program and opens its window on the demo catalog. On a machine without a display
# it opens the window in a virtual X server, saves a screenshot in the Japanese locale and one in
# the C locale, and prints their paths and the catalog lines instead.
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
# In the Japanese locale, where the fonts go by their Japanese names, and in the C locale.
shoot() { # locale file
  LANG=$1 LC_ALL=$1 "$program" "$demo" 2>/dev/null &
  window=$!
  timeout 20 xdotool search --sync --onlyvisible --name '^クオルヴェルメニュー$' >/dev/null
  sleep 1
  import -window root -crop 1024x548+0+0 "$2"
  kill "$window"
  wait "$window" 2>/dev/null || true
  window=
  echo "Screenshot ($1): $2"
}
japanese=C.UTF-8
locale -a | grep -qix ja_jp.utf8 && japanese=ja_JP.UTF-8
shoot "$japanese" "$PWD/build/screenshot.png"
shoot C.UTF-8 "$PWD/build/screenshot-C.png"
"$program" --list "$demo"

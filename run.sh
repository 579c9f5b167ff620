#!/usr/bin/env bash
# Builds the program and shows it on the demo catalog.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
ensure_packages $QUORVEL_BUILD_PACKAGES
build_program build

demo=examples/demo
echo "== quorvel-menu --list $demo"
build/window/quorvel-menu --list "$demo"
echo "== quorvel-menu --search ＰＣ $demo"
build/window/quorvel-menu --search "ＰＣ" "$demo"

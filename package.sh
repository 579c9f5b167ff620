#!/usr/bin/env bash
# Builds the program and makes its Debian package: installs what the build and CPack need,
# builds in build/, runs CPack there and prints the path of the .deb, alone on standard output
# (the build's messages go to standard error), so that `sudo apt install "$(./package.sh)"`
# works.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
ensure_packages $QUORVEL_BUILD_PACKAGES $QUORVEL_DEB_PACKAGES >&2
build_program build >&2
(cd build && cpack -G DEB >&2)
deb=$(ls -t "$PWD"/build/quorvel-menu_*.deb | head -n 1)
echo "$deb"

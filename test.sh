#!/usr/bin/env bash
# Builds the program and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
ensure_packages $QUORVEL_BUILD_PACKAGES $QUORVEL_X_PACKAGES
build_program build
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

#!/usr/bin/env bash
# Builds the program in Release, generates the benchmark catalogs of 1,000,000 and 10,000,000
# records once (kept in bench/data/; about 3.6 GB with their UTF-8 twins), and compares
# quorvel-menu with ripgrep, grep and cat, on all cores and pinned to two; appends the figures
# to bench/RESULTS.md.
# QUORVEL_BENCH_RUNS sets the runs of each command (10).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
ensure_packages $QUORVEL_BUILD_PACKAGES hyperfine ripgrep python3 grep time util-linux
QUORVEL_BUILD_TYPE=Release build_program build-release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
exec python3 bench/compare.py build-release

#!/usr/bin/env bash
# Builds the program and runs every test: the fuzzer of the catalog reader for a bounded time,
# the whole suite once under AddressSanitizer and UndefinedBehaviorSanitizer, and the whole
# suite on the ordinary build.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
ensure_packages $QUORVEL_BUILD_PACKAGES $QUORVEL_X_PACKAGES $QUORVEL_PACKAGE_PACKAGES \
  $QUORVEL_FUZZ_PACKAGES
ensure_locale ja_JP.UTF-8

build_program build
QUORVEL_BUILD_TYPE=Debug build_program build-asan -DQUORVEL_SANITIZE=ON
build_program build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON -DQUORVEL_WINDOW=OFF

# The fuzzer starts from the seed catalogs and keeps what it learns in build-fuzz/corpus.
seconds=${QUORVEL_FUZZ_SECONDS:-60}
echo "== fuzzing the catalog reader for ${seconds} s"
mkdir -p build-fuzz/corpus build-fuzz/findings
if ! build-fuzz/tests/fuzz/catalog_fuzzer -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
  build-fuzz/corpus tests/fuzz/corpus >build-fuzz/fuzz.log 2>&1; then
  tail -n 60 build-fuzz/fuzz.log
  echo "The fuzzer found a failure; the input is in build-fuzz/findings/." >&2
  exit 1
fi
grep -E '^Done [0-9]+ runs' build-fuzz/fuzz.log | sed 's/^/fuzz: /; s/$/, no finding/'

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"

echo "== tests"
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

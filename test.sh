#!/usr/bin/env bash
# Builds the program and runs every test: the fuzzer of the catalog reader for a bounded time,
# every test once under AddressSanitizer and UndefinedBehaviorSanitizer (the catalog library's
# built without Qt, each layer's in one process in a shuffled order), and the whole suite on the
# ordinary build, a process for each test. Every build treats a compiler warning as an error.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
ensure_packages $QUORVEL_BUILD_PACKAGES $QUORVEL_X_PACKAGES $QUORVEL_PACKAGE_PACKAGES \
  $QUORVEL_FUZZ_PACKAGES $QUORVEL_TEST_PACKAGES
ensure_locale ja_JP.UTF-8

build_program build -DQUORVEL_WERROR=ON
QUORVEL_BUILD_TYPE=Debug build_program build-asan -DQUORVEL_SANITIZE=ON -DQUORVEL_WERROR=ON
build_program build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON -DQUORVEL_WINDOW=OFF \
  -DQUORVEL_WERROR=ON

# Each fuzz target gets its share of the time; it starts from the seed catalogs and keeps what it
# learns in build-fuzz/corpus/TARGET. The sanitizer keeps no stack of each allocation, which costs
# a sixth of a run: a finding is run again on its own for the whole report.
seconds=${QUORVEL_FUZZ_SECONDS:-60}
targets=(reader scan check search)
share=$(( (seconds + ${#targets[@]} - 1) / ${#targets[@]} ))
echo "== fuzzing for ${seconds} s: ${targets[*]}, ${share} s each"
mkdir -p build-fuzz/findings
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target"
  log=build-fuzz/fuzz-$target.log
  if ! ASAN_OPTIONS=malloc_context_size=0 "build-fuzz/tests/fuzz/${target}_fuzzer" \
    -max_total_time="$share" -max_len=65536 -timeout=10 -dict=tests/fuzz/catalog.dict \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
    "build-fuzz/corpus/$target" tests/fuzz/corpus >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "The $target fuzzer found a failure; the input is in build-fuzz/findings/." >&2
    echo "For the whole report: build-fuzz/tests/fuzz/${target}_fuzzer build-fuzz/findings/$target-*" >&2
    exit 1
  fi
  awk -v target="$target" '/^Done [0-9]+ runs in [0-9]+ second/ {
      printf "fuzz: %s: %d runs in %d s, %d a second, no finding\n", target, $2, $5, $2 / ($5 > 0 ? $5 : 1)
    }' "$log"
done

# The catalog library's tests, built without Qt, with the fuzzer's sanitizers. One process for
# all of a layer's tests, in an order of its own each time, so that no test leans on what another
# left behind.
seed=${QUORVEL_SHUFFLE_SEED:-$((RANDOM + 1))}
echo "== the catalog library's tests, shuffled (seed $seed)"
for layer in text system format lines search tools cli; do
  "build-fuzz/tests/catalog/${layer}_tests" --gtest_shuffle --gtest_random_seed="$seed" \
    --gtest_brief=1
done

echo "== the other tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build-asan --label-exclude catalog --output-on-failure --parallel "$(nproc)"

echo "== tests"
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

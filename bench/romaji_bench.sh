#!/usr/bin/env bash
# The romaji search against a plain search: builds the program in Release, makes the catalog of
# 1,000,000 records once (bench/data/, or CATALOG_DIR as the first argument), copies it with
# office words planted (bench/plant_words.py), and times `--search 議事録` against
# `--search WORD --romaji` for four words, the dictionary's loading included, with skkdic's
# dictionary; then the set prefilter's own scan against Vectorscan's on the same byte sequences,
# one core, the file in memory. Appends both to bench/RESULTS.md. QUORVEL_BENCH_RUNS sets the
# runs (10).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
ensure_packages $QUORVEL_BUILD_PACKAGES $QUORVEL_TEST_PACKAGES hyperfine python3 libvectorscan-dev
QUORVEL_BUILD_TYPE=Release build_program build-release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
source_dir=${1:-bench/data/1000000}
[ -f "$source_dir/quorvelitiran.csv" ] || python3 bench/make_catalog.py 1000000 bench/data
planted=bench/data/romaji-1000000
mkdir -p "$planted"
[ -f "$planted/quorvelitiran.csv" ] ||
  python3 bench/plant_words.py "$source_dir/quorvelitiran.csv" "$planted/quorvelitiran.csv"
ours=build-release/window/quorvel-menu
runs=${QUORVEL_BENCH_RUNS:-10}
words=(gijiroku kyuuka kaigi shinsei)
json=$(mktemp)
commands=("$ours --search 議事録 $planted")
for word in "${words[@]}"; do commands+=("$ours --search $word --romaji $planted"); done
load_before=$(cut -d' ' -f1 /proc/loadavg)
hyperfine -N -w 2 -r "$runs" --export-json "$json" "${commands[@]}" >/dev/null
load_after=$(cut -d' ' -f1 /proc/loadavg)
lines=()
for command in "${commands[@]}"; do lines+=("$($command 2>/dev/null | wc -l)"); done
python3 - "$json" "$runs" "$load_before" "$load_after" "${words[@]}" "${lines[@]}" \
  >>bench/RESULTS.md <<'PY'
import datetime, json, os, sys
results = json.load(open(sys.argv[1]))["results"]
runs, before, after = sys.argv[2:5]
words = sys.argv[5:9]
lines = sys.argv[9:]
medians = [r["median"] for r in results]
print(f"\n## {datetime.date.today()}: the romaji search (bench/romaji_bench.sh), 1,000,000 records "
      f"with office words planted, skkdic, {os.cpu_count()} cores, {runs} runs, medians; "
      f"load average {before} before, {after} after\n")
print("| target | ratio | limit | | figures |")
print("|---|---|---|---|---|")
for i, word in enumerate(words):
    ratio = medians[i + 1] / medians[0]
    met = "met" if ratio <= 1.2 else "MISSED"
    print(f"| --search {word} --romaji / --search 議事録 | {ratio:.2f} | 1.20 | {met} | "
          f"ours {medians[i + 1]:.3f} s, plain {medians[0]:.3f} s; lines {int(lines[i + 1]):,} "
          f"(議事録 {int(lines[0]):,}) |")
PY
rm -f "$json"
{
  echo
  echo "The set prefilter's scan against Vectorscan (\`build-release/bench/quorvel-set-scan-bench\`), same sequences, one core, three rounds:"
  echo
  for _ in 1 2 3; do
    build-release/bench/quorvel-set-scan-bench "$planted/quorvelitiran.csv" "${words[@]}" | sed 's/^/    /'
  done
} >>bench/RESULTS.md
tail -n 22 bench/RESULTS.md

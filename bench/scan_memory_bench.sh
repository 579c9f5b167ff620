#!/usr/bin/env bash
# The memory of a search and of the list on a catalog of long records, on one core and on every
# core, and in a memory cgroup of 400 MB where this machine lets one be made: 40 records whose
# remarks are 15 MiB. The peak on every core is to stay near the peak on one, and the lines the
# same. Usage: bench/scan_memory_bench.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build-release/window/quorvel-menu}")
work=$(mktemp -d)
cgroup=/sys/fs/cgroup/memory/quorvel-bench-$$
trap 'rmdir "$cgroup" 2>/dev/null || true; rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import sys
kaigi = '会議'.encode('cp932')
with open(f'{sys.argv[1]}/quorvelitiran.csv', 'wb') as f:
    for i in range(40):
        f.write(b'1,f%d.txt,t%d,' % (i, i) + (kaigi * (15 << 19))[:(15 << 20) - 2] + b'\r\n')
PY
in_cgroup=
if mkdir "$cgroup" 2>/dev/null && echo 400000000 >"$cgroup/memory.limit_in_bytes"; then
  in_cgroup=yes
fi
for args in "--list" "--search 会議" "--search zzz"; do
  # shellcheck disable=SC2086
  one=$(taskset -c 0 /usr/bin/time -f "%e s, %M KB" "$program" $args "$work" 2>&1 >"$work/one")
  # shellcheck disable=SC2086
  all=$(/usr/bin/time -f "%e s, %M KB" "$program" $args "$work" 2>&1 >"$work/all")
  same=$(cmp -s "$work/one" "$work/all" && echo same || echo DIFFERENT)
  line="$args: one core $one; every core $all; lines $same"
  if [ -n "$in_cgroup" ]; then
    # shellcheck disable=SC2086
    limited=$(sh -c 'echo $$ >"$1/cgroup.procs"; shift; exec /usr/bin/time -f "%e s, %M KB" "$@"' \
      sh "$cgroup" "$program" $args "$work" 2>&1 >"$work/limited") || true
    line="$line; 400 MB cgroup $limited, lines $(cmp -s "$work/one" "$work/limited" && echo same || echo DIFFERENT)"
  fi
  echo "$line"
done

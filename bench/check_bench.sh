#!/usr/bin/env bash
# --check against --list on the catalogs that once made the check slow or large: one item of
# 16 MiB of Japanese text (no byte below 0x40 in it), and 400,000 lines each with bytes CP932
# does not hold (as many findings). Prints the time and the peak memory of each; the check is
# to take at most three times the list's time on the first, and its memory not to follow the
# findings on the second. Usage: bench/check_bench.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build-release/window/quorvel-menu}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/item/G" "$work/findings"
touch "$work/item/G/a.txt"
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
kanji = '漢'.encode('cp932')
with open(f'{work}/item/quorvelitiran.csv', 'wb') as f:
    f.write(b'1G,a.txt,"' + kanji * ((16 << 20) // 2 - 100) + b'",r\r\n')
with open(f'{work}/findings/quorvelitiran.csv', 'wb') as f:
    for i in range(400000):
        f.write(b'1G,a%d.txt,T\xff\xfe%d,r\r\n' % (i, i))
PY
for catalog in item findings; do
  for mode in --list --check; do
    /usr/bin/time -f "$catalog $mode: %e s, %M KB" "$program" "$mode" "$work/$catalog" >/dev/null
  done
done

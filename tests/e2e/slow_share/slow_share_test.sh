#!/usr/bin/env bash
# Mounts a scratch folder through slow_share and checks that it acts as the slow, flaky share the
# end-to-end tests need: reads are throttled every time and shared among readers, the bytes are
# the source's, .offline takes the share away (also from a reader half-way through) and brings it
# back, and a file replaced in the source shows through at once. Never leaves a mount behind.
# Usage: slow_share_test.sh SLOW_SHARE_BINARY
set -euo pipefail
export LC_ALL=C
share_binary=$1

. "$(dirname "$(readlink -f "$0")")/share.sh"
skip_without_fuse

work=$(mktemp -d)
source_dir=$work/source
mount_dir=$work/mount
mkdir "$source_dir" "$mount_dir"

cleanup() { unmount_share; }
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

now_us() { echo "${EPOCHREALTIME//[.,]/}"; }

# Runs the command given, sets elapsed_ms to how long it took and returns its status.
timed() {
  local start status=0
  start=$(now_us)
  "$@" || status=$?
  elapsed_ms=$((($(now_us) - start) / 1000))
  return "$status"
}

head -c 2000000 /dev/urandom >"$source_dir/big.bin"

# auto_unmount: should the file system die, the mount goes with it.
"$share_binary" "$source_dir" "$mount_dir" -f -o auto_unmount --latency-ms 2 --rate-kbps 10000 &
share_pid=$!
for _ in $(seq 100); do
  mounted && break
  kill -0 "$share_pid" 2>/dev/null || fail "slow_share exited before mounting"
  sleep 0.1
done
mounted || fail "slow_share did not mount within 10 s"

# 2 MB at 10 MB/s take 0.2 s; generous bounds, but a read from the page cache would take a few
# ms. The second read of the same file must be slow again.
for pass in first second; do
  timed timeout 20 cat "$mount_dir/big.bin" >"$work/copy" || fail "the $pass read failed"
  cmp "$source_dir/big.bin" "$work/copy" || fail "the $pass read differs from the source"
  echo "$pass read of 2 MB: $elapsed_ms ms"
  [ "$elapsed_ms" -ge 150 ] || fail "the $pass read took $elapsed_ms ms, not throttled"
  [ "$elapsed_ms" -le 10000 ] || fail "the $pass read took $elapsed_ms ms"
done

# Two readers at once share the 10 MB/s: 4 MB together take 0.4 s.
read_in_background() { timeout 20 cat "$mount_dir/big.bin" >/dev/null; }
parallel_reads() {
  read_in_background &
  local first=$!
  read_in_background || return 1
  wait "$first"
}
timed parallel_reads || fail "the parallel reads failed"
echo "two parallel reads of 2 MB: $elapsed_ms ms"
[ "$elapsed_ms" -ge 300 ] || fail "two parallel reads took $elapsed_ms ms, the bandwidth is not shared"

# The share goes away under a reader that has already read the first part of the file.
exec 3<"$mount_dir/big.bin"
timeout 20 dd bs=65536 count=1 status=none <&3 >/dev/null || fail "the first part could not be read"
touch "$source_dir/.offline"
if timeout 20 dd bs=65536 status=none <&3 >/dev/null 2>"$work/error"; then
  fail "reading on after .offline appeared succeeded"
fi
grep -q "Input/output error" "$work/error" || fail "reading on failed with: $(cat "$work/error")"
exec 3<&-
if timeout 20 cat "$mount_dir/big.bin" >/dev/null 2>"$work/error"; then
  fail "opening a file while offline succeeded"
fi
grep -q "Input/output error" "$work/error" || fail "opening while offline failed with: $(cat "$work/error")"
[ ! -e "$mount_dir/.offline" ] || fail ".offline shows through the mount"
echo "offline: reads fail with an I/O error"

rm "$source_dir/.offline"
timeout 20 cmp "$source_dir/big.bin" "$mount_dir/big.bin" || fail "the share did not come back"
echo "back online: the file reads whole"

# A catalog replaced in the source, with another size, and a file that did not exist a moment ago.
head -c 300000 /dev/urandom >"$source_dir/replacement"
mv "$source_dir/replacement" "$source_dir/big.bin"
timeout 20 cmp "$source_dir/big.bin" "$mount_dir/big.bin" ||
  fail "the replaced file does not show its new content"
[ ! -e "$mount_dir/later.csv" ] || fail "later.csv exists before it was made"
echo "made later" >"$source_dir/later.csv"
timeout 20 cmp "$source_dir/later.csv" "$mount_dir/later.csv" ||
  fail "a file made in the source does not show through at once"
echo "changes in the source show through at once"

timeout 10 fusermount3 -u "$mount_dir" || fail "fusermount3 -u failed"
wait "$share_pid" || fail "slow_share exited with status $?"
share_pid=
echo "PASS"

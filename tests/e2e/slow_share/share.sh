# The slow share for the tests that mount it, sourced by them: the skip where FUSE cannot mount,
# and an unmount that never leaves a mount behind. They set $work (a scratch folder),
# $mount_dir (the mount point inside it) and $share_pid (slow_share's process, once started).

# Exits with 77, which the tests' runner counts as skipped, where FUSE cannot mount.
skip_without_fuse() {
  if [ ! -c /dev/fuse ] || [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
    echo "skipped: no /dev/fuse"
    exit 77
  fi
  if ! command -v fusermount3 >/dev/null; then
    echo "skipped: no fusermount3"
    exit 77
  fi
}

# From the mount table, without touching the mount, which may be hung or gone.
mounted() { awk -v m="$mount_dir" '$5 == m { found = 1 } END { exit !found }' /proc/self/mountinfo; }

# Unmounts the share, stops slow_share and removes $work; where the mount stays, it leaves $work
# in place and fails: removing the folder would walk into the share and empty its source.
unmount_share() {
  if mounted; then
    timeout 10 fusermount3 -u "$mount_dir" 2>/dev/null || fusermount3 -u -z "$mount_dir" || true
  fi
  if [ -n "${share_pid:-}" ]; then
    kill "$share_pid" 2>/dev/null || true
    wait "$share_pid" 2>/dev/null || true
  fi
  if mounted; then
    echo "FAIL: $mount_dir is still mounted; $work is left in place" >&2
    exit 1
  fi
  rm -rf "$work"
}

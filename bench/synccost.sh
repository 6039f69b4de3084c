#!/bin/sh
# The syncs' cost on tmpfs, ext4 and XFS, each a file system of its own
# (loop-mounted files for ext4 and XFS, so that no other work shares their
# logs). Needs root, mkfs.ext4 and mkfs.xfs.
#
#   bench/synccost.sh BUILD_DIR [RUNS]
set -eu
build=$1
runs=${2:-7}
work=$(mktemp -d)
cleanup() {
  for m in tmpfs ext4 xfs; do umount "$work/$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/tmpfs" "$work/ext4" "$work/xfs"
mount -t tmpfs -o size=1g tmpfs "$work/tmpfs"
truncate -s 2G "$work/ext4.img" "$work/xfs.img"
mkfs.ext4 -q "$work/ext4.img"
mkfs.xfs -q "$work/xfs.img"
mount -o loop "$work/ext4.img" "$work/ext4"
mount -o loop "$work/xfs.img" "$work/xfs"
"$build/bench/synccost" "$build/bin/pixmono" "$build/bin/pixeltriad" \
  "$build/bench/floor" "$runs" \
  "tmpfs=$work/tmpfs/b" "ext4=$work/ext4/b" "xfs=$work/xfs/b"

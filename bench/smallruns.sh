#!/bin/sh
# Small runs against the durable floor on ext4 and XFS, each a file system
# of its own (loop-mounted files, so that no other work shares their logs).
# Needs root, mkfs.ext4 and mkfs.xfs.
#
#   bench/smallruns.sh BUILD_DIR [ROUNDS]
set -eu
build=$1
rounds=${2:-5}
work=$(mktemp -d)
cleanup() {
  for m in ext4 xfs; do umount "$work/$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/ext4" "$work/xfs"
truncate -s 2G "$work/ext4.img" "$work/xfs.img"
mkfs.ext4 -q "$work/ext4.img"
mkfs.xfs -q "$work/xfs.img"
mount -o loop "$work/ext4.img" "$work/ext4"
mount -o loop "$work/xfs.img" "$work/xfs"
"$build/bench/smallruns" "$build/bin/pixmono" "$build/bin/pixeltriad" \
  "$build/bin/pixraw" "$build/bin/pixmem" "$build/bench/floor" "$rounds" \
  "ext4=$work/ext4/b" "xfs=$work/xfs/b"

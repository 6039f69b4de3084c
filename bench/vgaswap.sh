#!/usr/bin/env bash
# A new picture on an iCE40 board: swap.sh into a swappable build against
# the whole flow, for each board and mode at the largest size of the fit
# table, on random-noise pictures. Prints the medians of RUNS runs of the
# plain flow, of the swappable build and of the swap, one after another so
# that no run shares the machine with another.
#
#   PIXROM_BIN=build/default/bin bench/vgaswap.sh [RUNS]
set -euo pipefail
runs=${1:-3}
src=$(cd "$(dirname "$0")/.." && pwd)
vga=$src/examples/vga
[ -z "${PIXROM_BIN:-}" ] || PIXROM_BIN=$(cd "$PIXROM_BIN" && pwd)
export PIXROM_BIN
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

noise() {  # MODE COLUMNS ROWS FILE
  local magic=P5 planes=1
  [ "$1" = color ] && magic=P6 planes=3
  { printf '%s\n%d %d\n255\n' $magic "$2" "$3"
    head -c $(($2 * $3 * planes)) /dev/urandom; } >"$4"
}
# seconds COMMAND...: the wall time of one run, which must succeed.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >run.log 2>&1 || { cat run.log; exit 1; }
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "| board | mode | size | flow | swappable build | swap | flow / swap |"
echo "|---|---|---|---:|---:|---:|---:|"
for design in "icebreaker mono 480x256" "hx8k mono 512x256" \
  "icebreaker color 116x88" "hx8k color 116x88"; do
  read -r board mode size <<<"$design"
  noise "$mode" "${size%x*}" "${size#*x}" a.pnm
  flow=$(for ((i = 0; i < runs; i++)); do
    seconds "$vga/flow.sh" "$board" "$mode" a.pnm --tamano "$size" \
      --carpeta plain
  done | median)
  build=$(for ((i = 0; i < runs; i++)); do
    seconds "$vga/flow.sh" --intercambiable "$board" "$mode" a.pnm \
      --tamano "$size" --carpeta swap
  done | median)
  swap=$(for ((i = 0; i < 2 * runs + 1; i++)); do
    noise "$mode" "${size%x*}" "${size#*x}" b.pnm
    seconds "$vga/swap.sh" swap b.pnm
  done | median)
  ratio=$(awk -v f="$flow" -v s="$swap" 'BEGIN { printf "%.0f", f / s }')
  echo "| $board | $mode | $size | $flow s | $build s | $swap s | $ratio |"
done

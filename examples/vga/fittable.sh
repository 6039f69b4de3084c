#!/usr/bin/env bash
# Measures the README's fit table with the flow itself: for each row, the
# largest size that fit.sh allows, on a random-noise picture (the worst
# case: no constant bit columns for Yosys to drop), through flow.sh to a
# bitstream (iCE40) or to Yosys's mapping (Basys 3). Prints one table row
# a design, with the blocks used, Fmax and Yosys's time.
#
#   PIXROM_BIN=build/default/bin examples/vga/fittable.sh [FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=${1:-fittable}
mkdir -p "$top"
cd "$top"

rows=(
  "hx8k mono 512x256" "icebreaker mono 480x256" "basys3 mono 640x480"
  "hx8k mono 256x480" "icebreaker mono 240x480"
  "hx8k color 116x87" "icebreaker color 116x87" "basys3 color 449x337"
)
noise() {  # VARIANT COLUMNS ROWS FILE
  local magic=P5 planes=1
  [ "$1" = color ] && magic=P6 planes=3
  { printf '%s\n%d %d\n255\n' $magic "$2" "$3"
    head -c $(($2 * $3 * planes)) /dev/urandom; } >"$4"
}
for row in "${rows[@]}"; do
  read -r board variant size <<<"$row"
  name=$board-$variant-$size
  noise "$variant" "${size%x*}" "${size#*x}" "$name.pnm"
  (
    if "$here/flow.sh" "$board" "$variant" "$name.pnm" "$size" "$name" \
      >"$name.txt" 2>&1; then
      blocks=$(sed -n 's/^Bloques de RAM[^:]*: //p' "$name.txt")
      fmax=$(sed -n 's/^Fmax: \([0-9.]*\).*/\1 MHz/p' "$name.txt")
      yosys=$(sed -n 's/^Yosys: //p' "$name.txt")
      echo "| $board | $variant | $size | $blocks | ${fmax:--} | $yosys |"
    else
      echo "| $board | $variant | $size | no cabe: $(tail -1 "$name.txt") |"
    fi
  ) &
  # A few at a time, so that the times stay those of one run alone.
  while [ "$(jobs -r | wc -l)" -ge 3 ]; do wait -n; done
done
wait

#!/usr/bin/env bash
# Measures the README's fit table with the flow itself: for each row, the
# largest size that fit.sh allows, on a random-noise picture (the worst
# case: no constant bit columns for Yosys to drop), through flow.sh to a
# bitstream (iCE40) or to Yosys's mapping (Basys 3). Prints one table row
# a design, with the blocks used, Fmax and Yosys's time; a design the flow
# refuses as too large says "no cabe", any other failure "fallo".
#
#   PIXROM_BIN=build/default/bin examples/vga/fittable.sh [FOLDER [ROW...]]
#
# A ROW, "BOARD MODE COLxFIL", measures that design instead of the table's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The runs work in FOLDER: a relative PIXROM_BIN is made absolute first.
if [ -n "${PIXROM_BIN:-}" ]; then
  PIXROM_BIN=$(cd "$PIXROM_BIN" && pwd) || {
    echo "Error: PIXROM_BIN no es una carpeta: $PIXROM_BIN"
    exit 1
  }
  export PIXROM_BIN
fi
top=${1:-fittable}
mkdir -p "$top"
cd "$top"

rows=("${@:2}")
((${#rows[@]} > 0)) || rows=(
  "hx8k mono 512x256" "icebreaker mono 480x256" "basys3 mono 640x480"
  "hx8k mono 256x480" "icebreaker mono 240x480"
  "hx8k color 116x88" "icebreaker color 116x88" "basys3 color 425x318"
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
    if "$here/flow.sh" "$board" "$variant" "$name.pnm" --tamano "$size" \
      --carpeta "$name" \
      >"$name.txt" 2>&1; then
      blocks=$(sed -n 's/^Bloques de RAM[^:]*: //p' "$name.txt" |
        paste -sd /)
      fmax=$(sed -n 's/^Fmax: \([0-9.]*\).*/\1 MHz/p' "$name.txt")
      yosys=$(sed -n 's/^Yosys: //p' "$name.txt")
      echo "| $board | $variant | $size | $blocks | ${fmax:--} | $yosys |"
    elif grep -q 'no cabe' "$name.txt"; then
      echo "| $board | $variant | $size | no cabe: $(tail -1 "$name.txt") |"
    else
      echo "| $board | $variant | $size | fallo: $(tail -1 "$name.txt") |"
    fi
  ) &
  # A few at a time, so that the times stay those of one run alone.
  while [ "$(jobs -r | wc -l)" -ge 3 ]; do wait -n; done
done
wait

#!/usr/bin/env bash
# Measures doc/vga.md's fit table with the flow itself: for each row, the
# largest size that fit.sh allows, on a random-noise picture (the worst
# case: no constant bit columns for Yosys to drop), through flow.sh to a
# bitstream (iCE40) or to Yosys's mapping (Basys 3). Prints one table row
# a design, with the blocks used, Fmax and Yosys's time; a design the flow
# refuses as too large says "no cabe", any other failure "fallo". A palette
# row names its colours; its picture is colour noise, which pixraw --paleta
# quantises to them.
#
#   PIXROM_BIN=build/default/bin examples/vga/fittable.sh [FOLDER [ROW...]]
#
# A ROW, "BOARD MODE COLxFIL [COLORS]", measures that design instead of the
# table's.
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
  "hx8k paleta 295x222 4" "icebreaker paleta 287x214 4"
  "basys3 paleta 640x480 4"
  "hx8k paleta 210x156 16" "icebreaker paleta 202x152 16"
  "basys3 paleta 640x480 16"
  "hx8k paleta 147x111 256" "icebreaker paleta 142x108 256"
  "basys3 paleta 522x392 256"
)
noise() {  # VARIANT COLUMNS ROWS FILE
  local magic=P5 planes=1
  [ "$1" != mono ] && magic=P6 planes=3
  { printf '%s\n%d %d\n255\n' $magic "$2" "$3"
    head -c $(($2 * $3 * planes)) /dev/urandom; } >"$4"
}
for row in "${rows[@]}"; do
  read -r board variant size colors <<<"$row"
  name=$board-$variant-$size${colors:+-$colors}
  noise "$variant" "${size%x*}" "${size#*x}" "$name.pnm"
  (
    if "$here/flow.sh" "$board" "$variant" "$name.pnm" --tamano "$size" \
      --carpeta "$name" ${colors:+--colores "$colors"} \
      >"$name.txt" 2>&1; then
      blocks=$(sed -n 's/^Bloques de RAM[^:]*: //p' "$name.txt" |
        paste -sd /)
      fmax=$(sed -n 's/^Fmax: \([0-9.]*\).*/\1 MHz/p' "$name.txt")
      yosys=$(sed -n 's/^Yosys: //p' "$name.txt")
      echo "| $board | $variant${colors:+ $colors} | $size | $blocks |" \
        "${fmax:--} | $yosys |"
    elif grep -q 'no cabe' "$name.txt"; then
      echo "| $board | $variant${colors:+ $colors} | $size | no cabe: $(tail -1 "$name.txt") |"
    else
      echo "| $board | $variant${colors:+ $colors} | $size | fallo: $(tail -1 "$name.txt") |"
    fi
  ) &
  # A few at a time, so that the times stay those of one run alone.
  while [ "$(jobs -r | wc -l)" -ge 3 ]; do wait -n; done
done
wait

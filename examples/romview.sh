#!/usr/bin/env bash
# Shows what a generated ROM holds, read back through a GHDL simulation of the
# ROM itself: every word is fetched by address and the image is rebuilt from
# the words alone.
#
#   romview.sh OUT.pgm ROM.vhd                 one ROM: greyscale or one plane
#   romview.sh OUT.ppm RED.vhd GREEN.vhd BLUE.vhd   the three planes of a run
#
# One-bit ROMs come out black and white (0 and 255). The images are plain
# (ASCII) PGM and PPM, which every image viewer and ImageMagick read.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 2 ] && [ $# -ne 4 ]; then
  echo "Uso: $0 SALIDA.pgm ROM.vhd | SALIDA.ppm ROJO.vhd VERDE.vhd AZUL.vhd"
  exit 2
fi
if ! command -v ghdl >/dev/null; then
  echo "Falta ghdl: instala el paquete ghdl"
  exit 2
fi
out=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Reads the geometry a generated file declares: its header and its ports.
field() { sed -n "$2" "$1" | head -n 1; }

plane=0
for source in "$@"; do
  # The Windows tools end every line in CR LF; a copy with LF alone reads
  # the same in GHDL and lets the patterns below match either kind.
  mkdir -p "$work/$plane"
  rom=$work/$plane/rom.vhd
  tr -d '\r' <"$source" >"$rom"
  entity=$(field "$rom" 's/^entity \(.*\) is$/\1/p')
  rows=$(field "$rom" 's/^--- Filas    : \(-*[0-9]*\) $/\1/p')
  columns=$(field "$rom" 's/^--- Columnas : \(-*[0-9]*\) $/\1/p')
  awidth=$(field "$rom" 's/^    Addr : in  std_logic_vector(\(-*[0-9]*\)-1 downto 0);$/\1/p')
  if grep -q '^  constant FilaImg' "$rom"; then
    kind=row words=$rows dwidth=$columns
  else
    kind=pixel words=$((rows * columns)) dwidth=8
  fi
  sed "s/@ENTITY@/$entity/" "$here/romsim_tb.vhd" >"$work/$plane/tb.vhd"
  (cd "$work/$plane" &&
    ghdl -a --std=08 rom.vhd tb.vhd &&
    ghdl --elab-run --std=08 romsim_tb -gawidth="$awidth" -gdwidth="$dwidth" \
      -gwords="$words" -gdumpfile=words.txt)
  # One sample per line, in pixel order.
  awk -v kind="$kind" '
    kind == "row" { for (i = 1; i <= length($0); i++)
                      print (substr($0, i, 1) == "1" ? 255 : 0); next }
    { v = 0; for (i = 1; i <= 8; i++) v = 2 * v + substr($0, i, 1); print v }
  ' "$work/$plane/words.txt" >"$work/plane$plane.txt"
  plane=$((plane + 1))
done

if [ "$plane" -eq 1 ]; then
  { printf 'P2\n%s %s\n255\n' "$columns" "$rows"; cat "$work/plane0.txt"; } >"$out"
else
  { printf 'P3\n%s %s\n255\n' "$columns" "$rows"
    paste -d ' ' "$work/plane0.txt" "$work/plane1.txt" "$work/plane2.txt"; } >"$out"
fi
echo "$out: $columns x $rows"

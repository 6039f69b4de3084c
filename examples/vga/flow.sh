#!/usr/bin/env bash
# From a picture to a bitstream: pixraw, pixmono or pixeltriad, GHDL to
# Verilog, Yosys, and for the iCE40 boards nextpnr and icepack.
#
#   flow.sh BOARD VARIANT IMAGE [COLxFIL] [FOLDER]
#
# BOARD is icebreaker (UP5K), hx8k or basys3 (Yosys mapping only: Vivado
# does the rest); VARIANT is mono (one-bit row ROM, dithered) or color (three
# 8-bit pixel ROMs, RGB444); COLxFIL resizes the picture first. The work
# goes into FOLDER (default vga-BOARD-VARIANT). The tools are taken from
# PATH, or from PIXROM_BIN.
set -euo pipefail

usage() {
  echo "Uso: $0 icebreaker|hx8k|basys3 mono|color IMAGEN [COLxFIL] [CARPETA]"
  exit 1
}
[ $# -ge 3 ] || usage
board=$1 variant=$2 image=$(realpath "$3") size=${4:-} out=${5:-vga-$1-$2}
here=$(cd "$(dirname "$0")" && pwd)
bin=${PIXROM_BIN:+$PIXROM_BIN/}
case $board in
  icebreaker) device=(--up5k --package sg48) pins=icebreaker.pcf blocks=30 pad=true ;;
  hx8k) device=(--hx8k --package ct256) pins=hx8k.pcf blocks=32 pad=false ;;
  basys3) ;;
  *) usage ;;
esac
case $variant in
  mono) rawflags=(--difuminado) ;;
  color) rawflags=(-c) ;;
  *) usage ;;
esac
[ -n "$size" ] && rawflags+=(--tamano "$size")
mkdir -p "$out"
cd "$out"

# The ROMs always take the base name "imagen", which the top levels name.
next=$("${bin}pixraw" "${rawflags[@]}" -o imagen "$image" | grep -A1 '^Siguiente' | tail -1)
read -r _ _ columns rows _ <<<"$next"
if [ "$variant" = mono ]; then
  "${bin}pixmono" 1 "$columns" "$rows" imagen >/dev/null
  roms=(rom1b_imagen.vhd)
else
  "${bin}pixeltriad" 8 "$columns" "$rows" imagen >/dev/null
  roms=(romred8b_imagen.vhd romgreen8b_imagen.vhd romblue8b_imagen.vhd)
fi

if [ "$board" = basys3 ]; then
  top=basys3_board wrapper=$here/basys3.vhd generics=()
else
  top=ice40_board wrapper=$here/ice40_pll.vhd generics=(-gPAD=$pad)
fi
ghdl -a --std=08 "${roms[@]}" "$here/vga_timing.vhd" "$here/vga_scan.vhd" \
  "$here/vga_$variant.vhd" "$wrapper"
ghdl --synth --std=08 -gCOLUMNS="$columns" -gROWS="$rows" "${generics[@]}" \
  --out=verilog "$top" 2>ghdl.log |
  # GHDL writes an empty module for each primitive it leaves to Yosys.
  sed '/^module SB_PLL40_/,/^endmodule/d' >top.v

if [ "$board" = basys3 ]; then
  # As for the iCE40 below; Vivado reads the same wish from a rom_style
  # attribute, which GHDL does not pass on.
  yosys -q -l yosys.log -p "read_verilog -sv top.v;
    synth_xilinx -flatten -family xc7 -top $top -run begin:map_memory;
    setattr -set rom_style \"block\" t:\$mem_v2;
    synth_xilinx -flatten -family xc7 -top $top -run map_memory:;
    tee -o stat.txt stat" >/dev/null 2>&1
  rams=$(awk '/RAMB18E1/ {n += $2} /RAMB36E1/ {n += 2 * $2} END {print n + 0}' stat.txt)
  luts=$(awk '/LUT[1-6] / {n += $2} END {print n + 0}' stat.txt)
  echo "Imagen: $columns x $rows, $variant, Basys 3 (xc7a35t)"
  echo "Bloques de RAM (RAMB18E1, o medio RAMB36E1): $rams de 100"
  echo "LUTs: $luts"
  echo "Sintesis en: $PWD/top.v (constraints: $here/basys3.xdc)"
  exit 0
fi

# Yosys keeps small ROMs in logic by its own cost model; the ROMs are
# marked for block RAM between the steps that find and map memories.
yosys -q -l yosys.log -p "read_verilog -sv top.v;
  synth_ice40 -top $top -run begin:map_ram;
  setattr -set rom_style \"block\" t:\$mem_v2;
  synth_ice40 -top $top -run map_ram: -json top.json" >/dev/null 2>&1
nextpnr-ice40 "${device[@]}" --pcf "$here/$pins" --json top.json \
  --asc top.asc --freq 25.175 --log nextpnr.log 2>/dev/null
icepack top.asc top.bin
used=$(sed -n 's/.*ICESTORM_RAM: *\([0-9]*\)\/ *\([0-9]*\).*/\1/p' nextpnr.log | tail -1)
luts=$(sed -n 's/.*ICESTORM_LC: *\([0-9]*\)\/ *\([0-9]*\).*/\1 de \2/p' nextpnr.log | tail -1)
fmax=$(sed -n 's/.*Max frequency for clock .*: \([0-9.]*\) MHz.*/\1/p' nextpnr.log | tail -1)
echo "Imagen: $columns x $rows, $variant, $board"
echo "Bloques de RAM: $used de $blocks"
echo "Celdas logicas (LUT): $luts"
echo "Fmax: $fmax MHz (reloj de pixel 25.175 MHz)"
echo "Bitstream: $PWD/top.bin"

#!/usr/bin/env bash
# The flash design's flow: a bitstream that holds no picture (vga_flash.vhd
# on the board) and imagen.bin, the picture as pixmem bin lays it out for
# the board's flash at 1 MiB, with the two iceprog commands that put them
# there. flow.sh --flash runs this script.
#
#   flash.sh [OPTIONS] BOARD MODE IMAGE
#
# BOARD is icebreaker (quad read, 4 bits a pixel clock) or hx8k (dual
# read, 2 bits); MODE is mono (1 bit a pixel), paleta (--colores 4, 2 bits,
# or 16, 4 bits; 16 on the iCEBreaker alone) or color (RGB444, up to
# 320 x 240 shown twice as large; the iCEBreaker alone).
# Options, each also as --name=VALUE:
#   --tamano COLxFIL   resize the picture first; without it a picture
#                      larger than the mode shows is fitted by itself
#   --carpeta FOLDER   the work folder (default vga-flash-BOARD-MODE)
#   --umbral N         mono: white from sample N up, no dithering
#   --invertir         mono: black and white swapped
#   --colores N        paleta: 4 or 16 (default 16 on the iCEBreaker, 4 on
#                      the HX8K)
# The work goes into FOLDER, replaced as a whole only when every step
# succeeds. pixrom-vga-flash (flashpicture.sh) makes the next picture's
# imagen.bin for the same folder without any synthesis. The tools come
# from PATH, or from the folder PIXROM_BIN names.
set -euo pipefail

usage() {
  echo "Uso: $0 [opciones] icebreaker|hx8k mono|paleta|color IMAGEN"
  echo "Opciones: --tamano COLxFIL, --carpeta CARPETA, --umbral N," \
    "--invertir, --colores 4|16"
  exit 1
}

here=$(dirname "$(realpath "$0")")
# shellcheck source=examples/vga/common.sh
source "$here/common.sh"

invert=false size="" out="" threshold="" colors="" given=()
named() {
  once "$1"
  case $1 in
    --tamano) size=$2 ;;
    --carpeta)
      [ -n "$2" ] || wrong "--carpeta sin nombre"
      out=$2
      ;;
    --umbral)
      [[ $2 =~ ^[1-9][0-9]{0,2}$ ]] && (($2 <= 255)) ||
        wrong "umbral no valido: $2 (se espera de 1 a 255)"
      threshold=$2
      ;;
    --colores)
      [[ $2 == 4 || $2 == 16 ]] ||
        wrong "numero de colores no valido: $2 (la flash lleva 4 o 16)"
      colors=$2
      ;;
  esac
}
words=()
while (($# > 0)); do
  case $1 in
    --invertir) invert=true ;;
    --tamano | --carpeta | --umbral | --colores)
      (($# >= 2)) || wrong "falta el valor de $1"
      named "$1" "$2"
      shift
      ;;
    --tamano=* | --carpeta=* | --umbral=* | --colores=*)
      named "${1%%=*}" "${1#*=}"
      ;;
    --)
      shift
      words+=("$@")
      break
      ;;
    -?*) wrong "opcion desconocida: $1" ;;
    *) words+=("$1") ;;
  esac
  shift
done
((${#words[@]} >= 3)) || wrong "faltan la placa, el modo o la imagen"
((${#words[@]} == 3)) || wrong "sobra: ${words[*]:3}"
board=${words[0]} mode=${words[1]} imagearg=${words[2]}

# The boards: the flash's read, its bits a pixel clock, the top level and
# the pins.
case $board in
  icebreaker)
    device=(--up5k --package sg48) pins=icebreaker.pcf top=icebreaker_flash
    read="lectura quad, 0xEB"
    ;;
  hx8k)
    device=(--hx8k --package ct256) pins=hx8k.pcf top=hx8k_flash
    read="lectura dual, 0x3B; sus IO2 e IO3 no llegan a la FPGA"
    ;;
  *) wrong "placa desconocida: $board (se espera icebreaker o hx8k)" ;;
esac
[ -n "$colors" ] || { [ "$board" = icebreaker ] && colors=16 || colors=4; }
# shellcheck source=examples/vga/flashpicture.sh
source "$here/flashpicture.sh"
flashbits=$(flashreadbits "$board")
[[ " ${given[*]} " != *" --colores "* ]] || [ "$mode" = paleta ] ||
  wrong "--colores es del modo paleta, no de $mode"
[ -z "$threshold" ] && ! $invert || [ "$mode" = mono ] ||
  wrong "--umbral y --invertir son del modo mono"
flashmode "$mode" "$colors" "$threshold" "$invert" ||
  wrong "modo desconocido: $mode (se espera mono, paleta o color)"
[ -n "$out" ] || out=vga-flash-$board-$mode
if ((pixelbits > flashbits)); then
  fail "la placa $board lee su flash a $flashbits bits por reloj de pixel" \
    "($read) y $what necesita $pixelbits: usa mono o paleta con --colores 4"
fi

tool pixraw pixraw
tool pixmem pixmem
programs ghdl yosys nextpnr-ice40 icepack
[ -f "$imagearg" ] || fail "no existe la imagen: $imagearg"
image=$(realpath "$imagearg")
if [ -n "$size" ]; then
  [[ $size =~ ^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$ ]] ||
    fail "tamano no valido: $size (se espera COLxFIL, por ejemplo 320x240)"
  ((BASH_REMATCH[1] <= maxc && BASH_REMATCH[2] <= maxr)) ||
    fail "$size no cabe en el modo $mode de la flash, que muestra hasta" \
      "$maxc x $maxr"
fi

workfolder "$out"
cd "$work" || fail "no se puede entrar en $work"

# The picture, and the image for the flash.
flashpicture "$image" "$size"

# The bitstream: GHDL's synthesis of the board's top level (the empty
# modules it writes for the primitives it leaves to Yosys removed), Yosys,
# nextpnr at the pixel clock with the board's pins and its flash's, and
# icepack.
synth() {
  ghdl -a --std=08 "$here/vga_pkg.vhd" "$here/vga_timing.vhd" \
    "$here/vga_flash.vhd" "$here/vga_flash_boards.vhd" &&
    ghdl --synth --std=08 --out=verilog "$top" >ghdl.v &&
    sed -e '/^module SB_PLL40_/,/^endmodule/d' \
      -e '/^module SB_IO$/,/^endmodule/d' ghdl.v >top.v
}
step ghdl synth
rm -f ghdl.v ./*.cf
step yosys yosys -p "read_verilog -sv top.v; synth_ice40 -top $top -json top.json"
cat "$here/$pins" "$here/${pins%.pcf}_flash.pcf" >pins.pcf
pixelclock=25.125
step nextpnr nextpnr-ice40 "${device[@]}" --pcf pins.pcf --json top.json \
  --asc top.asc --freq "$pixelclock"
step icepack icepack top.asc top.bin
fmax=$(sed -n 's/.*Max frequency for clock .*: \([0-9.]*\) MHz.*/\1/p' \
  nextpnr.log | tail -1)
# used / available as "used de available".
cells() {
  sed -n "s/.*$1: *\([0-9]*\) *\/ *\([0-9]*\).*/\1 de \2/p" nextpnr.log |
    tail -1
}
luts=$(cells ICESTORM_LC) blocks=$(cells ICESTORM_RAM)

# What pixrom-vga-flash needs to make the next picture the same way.
{
  echo "placa=$board"
  echo "modo=$mode"
  echo "colores=$colors"
  echo "umbral=$threshold"
  echo "invertir=$invert"
} >flash.txt

putinplace pixraw pixmem ghdl yosys nextpnr icepack

echo "Imagen: $columns x $rows, $what, $board; se lee de la flash en 1 MiB"
echo "Bits por reloj de pixel: $pixelbits necesarios, $flashbits de la flash ($read)"
echo "Celdas logicas (LUT): $luts"
echo "Bloques de RAM: $blocks (el bufer de lineas)"
echo "Fmax: $fmax MHz (reloj de pixel y de la flash $pixelclock MHz)"
echo "Yosys: ${took[yosys]} s"
echo "Grabarlo (el bitstream una vez, luego cada imagen):"
echo "  iceprog $folder/top.bin"
echo "  iceprog -o 1M $folder/imagen.bin"

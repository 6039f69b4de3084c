#!/usr/bin/env bash
# From a picture to a bitstream: pixraw, pixmono or pixeltriad, GHDL to
# Verilog, Yosys, and for the iCE40 boards nextpnr and icepack; for the
# Basys 3, Yosys's mapping and the ROMs and script for Vivado.
#
#   flow.sh [--simular] BOARD VARIANT IMAGE [COLxFIL] [FOLDER] [--colores N]
#
# BOARD is icebreaker (UP5K), hx8k or basys3; VARIANT is mono (one-bit row
# ROM, dithered), color (three 8-bit pixel ROMs, RGB444) or paleta (a ROM
# of one index a pixel and a palette of N colours, 2 to 256, 16 by
# default, in three ROMs); COLxFIL resizes the picture first, and a
# picture larger than the screen is fitted to it.
# Before any synthesis the flow checks that the ROM bits fit the board's
# block RAM. --simular simulates one frame of the design instead and
# writes what the monitor will show to frame.png. The work goes into FOLDER
# (default vga-BOARD-VARIANT), replaced as a whole only when every step
# succeeds. The tools come from PATH, or from the folder PIXROM_BIN names.
set -euo pipefail

usage() {
  echo "Uso: $0 [--simular] icebreaker|hx8k|basys3 mono|color|paleta" \
    "IMAGEN [COLxFIL] [CARPETA] [--colores N]"
  exit 1
}
fail() {
  echo "Error: $*"
  exit 1
}

simulate=false
args=()
colors=16 colorsgiven=false takecolors=false
for arg in "$@"; do
  if $takecolors; then
    colors=$arg takecolors=false
    continue
  fi
  case $arg in
    --simular) simulate=true ;;
    --colores) colorsgiven=true takecolors=true ;;
    --colores=*) colorsgiven=true colors=${arg#--colores=} ;;
    -*) usage ;;
    *) args+=("$arg") ;;
  esac
done
$takecolors && fail "falta el numero de colores tras --colores"
[ ${#args[@]} -ge 3 ] && [ ${#args[@]} -le 5 ] || usage
board=${args[0]} variant=${args[1]} image=${args[2]} size=${args[3]:-}
out=${args[4]:-vga-$board-$variant}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fit.sh"

case $board in
  icebreaker) device=(--up5k --package sg48) pins=icebreaker.pcf pllcore=() ;;
  hx8k)
    device=(--hx8k --package ct256) pins=hx8k.pcf
    pllcore=(-e 's/^  SB_PLL40_PAD #($/  SB_PLL40_CORE #(/'
      -e 's/^    \.PACKAGEPIN(/    .REFERENCECLK(/')
    ;;
  basys3) pllcore=() ;;
  *) usage ;;
esac
case $variant in
  mono) rawflags=(--difuminado) ;;
  color) rawflags=(-c) ;;
  paleta)
    [[ $colors =~ ^[1-9][0-9]{0,2}$ ]] && ((colors >= 2 && colors <= 256)) ||
      fail "numero de colores no valido: $colors (de 2 a 256)"
    rawflags=(--paleta "$colors")
    ;;
  *) usage ;;
esac
if $colorsgiven && [ "$variant" != paleta ]; then
  fail "--colores es para la variante paleta, no para $variant"
fi

# The tools, as absolute paths: the steps run in the work folder.
if [ -n "${PIXROM_BIN:-}" ]; then
  bin=$(cd "$PIXROM_BIN" 2>/dev/null && pwd) ||
    fail "PIXROM_BIN no es una carpeta: $PIXROM_BIN"
fi
tool() {
  local path
  if [ -n "${PIXROM_BIN:-}" ]; then
    path=$bin/$2
    [ -f "$path" ] && [ -x "$path" ] ||
      fail "no hay $2 en la carpeta de PIXROM_BIN ($bin)"
  else
    path=$(command -v "$2") ||
      fail "$2 no esta en el PATH (o nombra su carpeta con PIXROM_BIN)"
  fi
  printf -v "$1" %s "$path"
}
tool pixraw pixraw
if [ "$variant" != color ]; then
  tool romtool pixmono
else
  tool romtool pixeltriad
fi
[ "$variant" != paleta ] || tool palettetool pixeltriad
for program in ghdl yosys; do
  command -v $program >/dev/null || fail "$program no esta en el PATH"
done
if [ "$board" != basys3 ] && ! $simulate; then
  for program in nextpnr-ice40 icepack; do
    command -v $program >/dev/null || fail "$program no esta en el PATH"
  done
fi

[ -f "$image" ] || fail "no existe la imagen: $image"
image=$(realpath "$image")
if [ -n "$size" ]; then
  [[ $size =~ ^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$ ]] ||
    fail "tamano no valido: $size (se espera COLxFIL, por ejemplo 320x240)"
  if ((BASH_REMATCH[1] > 640 || BASH_REMATCH[2] > 480)); then
    fail "$size no cabe en la pantalla de 640 x 480"
  fi
  rawflags+=(--tamano "$size")
fi

# Every step works in a fresh folder beside FOLDER, which takes its place
# only at the end: a failed run leaves the previous result as it was.
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
work=$(mktemp -d "$out.trabajo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# step NAME COMMAND...: one line as it starts, its time when it ends; when
# it fails, its tool's own words and status 1. The output goes to NAME.log.
now() { echo "${EPOCHREALTIME/,/.}"; }
step() {
  local name=$1 start
  shift
  echo "Paso: $name"
  start=$(now)
  if ! "$@" >"$name.log" 2>&1; then
    echo "Error en el paso $name:"
    errors "$name.log"
    exit 1
  fi
  seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
  echo "  $seconds s"
}
# A failed tool's error lines, or the end of its output when it marks none.
errors() {
  local marked='^(ERROR|Error|error)|[: ](error|Error):'
  if grep -q -E "$marked" "$1"; then
    grep -E -A3 "$marked" "$1" | head -n 20
  else
    tail -n 20 "$1"
  fi
}

# The ROMs always take the base name "imagen", which the top levels name.
keys() { sed -n "s/^$1=//p" pixraw.log; }
step pixraw "$pixraw" "${rawflags[@]}" --formato=clave -o imagen "$image"
columns=$(keys columnas) rows=$(keys filas)
if [ -z "$size" ] && ((columns > 640 || rows > 480)); then
  # The largest size of the same aspect that the screen holds.
  if ((640 * rows >= 480 * columns)); then
    fitted="$((columns * 480 / rows > 0 ? columns * 480 / rows : 1))x480"
  else
    fitted="640x$((rows * 640 / columns > 0 ? rows * 640 / columns : 1))"
  fi
  echo "La imagen de $columns x $rows no cabe en la pantalla de 640 x 480:" \
    "se reduce a ${fitted/x/ x } (la misma proporcion)."
  step pixraw "$pixraw" "${rawflags[@]}" --formato=clave --tamano "$fitted" \
    -o imagen "$image"
  columns=$(keys columnas) rows=$(keys filas)
fi

need=$(blocks "$board" "$variant" "$columns" "$rows" "$colors")
have=$(boardblocks "$board")
what=$variant again=
if [ "$variant" = paleta ]; then
  what="paleta de $colors colores" again=" --colores $colors"
fi
echo "Imagen: $columns x $rows, $what; bloques de RAM necesarios:" \
  "$need de $have ($(blockname "$board"))"
if ((need > have)); then
  largest=$(largestfit "$board" "$variant" "$columns" "$rows" "$colors")
  fail "la imagen no cabe en la RAM de bloques de la placa $board." \
    "El mayor tamano con la misma proporcion que cabe es $largest:" \
    "$0 $board $variant IMAGEN $largest$again"
fi

# The palette design: the index ROM, and the palette as a picture of one
# row of COLORS pixels. pixraw's files are checked first, since the ROM
# tools read a sample a file lacks as 255, a colour no palette asked for.
palettesteps() {
  [ "$(keys colores)" = "$colors" ] &&
    [ "$(stat -c %s imagen.raw 2>/dev/null)" = $((columns * rows)) ] &&
    [ "$(stat -c %s imagen_paleta.raw 2>/dev/null)" = $((3 * colors)) ] ||
    fail "pixraw no ha escrito una paleta de $colors colores para" \
      "$columns x $rows pixeles"
  step rom "$romtool" 8 "$columns" "$rows" imagen
  step paleta "$palettetool" 8 "$colors" 1 imagen_paleta
  roms=(rom8b_imagen.vhd romred8b_imagen_paleta.vhd
    romgreen8b_imagen_paleta.vhd romblue8b_imagen_paleta.vhd)
  architecture=vga_indexed.vhd
}

architecture=vga_$variant.vhd
if [ "$variant" = mono ]; then
  step rom "$romtool" 1 "$columns" "$rows" imagen
  roms=(rom1b_imagen.vhd)
elif [ "$variant" = paleta ]; then
  palettesteps
else
  step rom "$romtool" 8 "$columns" "$rows" imagen
  roms=(romred8b_imagen.vhd romgreen8b_imagen.vhd romblue8b_imagen.vhd)
fi
design=("${roms[@]}" "$here/vga_pkg.vhd" "$here/vga_timing.vhd"
  "$here/vga_scan.vhd" "$here/$architecture")

finish() {
  [ ! -e "$out" ] || mv "$out" "$work.antes"
  mv "$work" "$out"
  rm -rf "$work.antes"
  trap - EXIT
}

if $simulate; then
  sim() {
    ghdl -a --std=08 "${design[@]}" "$here/basys3.vhd" \
      "$here/vga_capture_tb.vhd" &&
      ghdl -e --std=08 vga_capture_tb &&
      ghdl -r --std=08 vga_capture_tb -gCOLUMNS="$columns" -gROWS="$rows" \
        -gCOLORS="$colors" -gOUTFILE=frame.ppm --ieee-asserts=disable-at-0
  }
  # Levels 0 to 15 as 0 to 255, as the monitor shows them.
  png() {
    awk 'NR == 3 { print 255; next }
      NR > 3 { for (i = 1; i <= NF; i++) $i *= 17 } { print }' frame.ppm \
      >frame255.ppm &&
      python3 "$here/../pnm2png.py" frame255.ppm frame.png 1 &&
      rm frame255.ppm
  }
  step ghdl-sim sim
  step png png
  finish
  echo "Cuadro simulado: $out/frame.png"
  exit 0
fi

if [ "$board" = basys3 ]; then
  top=basys3_board wrapper=$here/basys3.vhd
else
  top=ice40_board wrapper=$here/ice40_pll.vhd
fi
synth() {
  ghdl -a --std=08 "${design[@]}" "$wrapper" &&
    ghdl --synth --std=08 -gCOLUMNS="$columns" -gROWS="$rows" \
      -gCOLORS="$colors" --out=verilog "$top" >ghdl.v &&
    # GHDL writes an empty module for each primitive it leaves to Yosys;
    # the PLL takes its reference from the fabric where the clock pin is
    # not its pad (ice40_pll.vhd); the ROMs' contents go to $readmemb
    # files, each colour plane as two 4-bit halves of which the design
    # reads only the upper, an index ROM as lanes of the index's width.
    sed -e '/^module SB_PLL40_/,/^endmodule/d' "${pllcore[@]}" ghdl.v |
    awk -v lane="$(romlane "$variant" "$colors")" \
      -f "$here/readmem.awk" >top.v
}
step ghdl synth
rm -f ghdl.v

# Yosys keeps small ROMs in logic by its own cost model; the ROMs are
# marked for block RAM between the steps that find and map memories. A
# palette stays in logic, where its few words cost no block.
style="setattr -set rom_style \"block\" t:\$mem_v2;"
if [ "$variant" = paleta ]; then
  style+=" setattr -set rom_style \"logic\" c:image.romr.* c:image.romg.*"
  style+=" c:image.romb.*;"
fi
if [ "$board" = basys3 ]; then
  step yosys yosys -p "read_verilog -sv top.v;
    synth_xilinx -flatten -family xc7 -top $top -run begin:map_memory;
    $style
    synth_xilinx -flatten -family xc7 -top $top -run map_memory:;
    tee -q -o stat.txt stat"
  used=$(awk '/RAMB18E1/ {n += $2} /RAMB36E1/ {n += 2 * $2}
    END {print n + 0}' stat.txt)
  luts=$(awk '/LUT[1-6] / {n += $2} END {print n + 0}' stat.txt)
  ((used <= have)) ||
    fail "Yosys usa $used bloques de RAM de $have: la imagen no cabe."
  finish
  echo "Imagen: $columns x $rows, $what, Basys 3 (xc7a35t)"
  echo "Bloques de RAM (RAMB18E1, o medio RAMB36E1): $used de $have"
  echo "LUTs: $luts"
  echo "Yosys: $seconds s"
  echo "Bitstream con Vivado: cd $out &&" \
    "vivado -mode batch -source $here/basys3_build.tcl -tclargs $columns" \
    "$rows${again:+ $colors}"
  echo "Programar la placa: vivado -mode batch -source" \
    "$here/basys3_program.tcl -tclargs $out/top.bit"
  exit 0
fi

step yosys yosys -p "read_verilog -sv top.v;
  synth_ice40 -top $top -run begin:map_ram;
  $style
  synth_ice40 -top $top -run map_ram: -json top.json"
yosystime=$seconds
step nextpnr nextpnr-ice40 "${device[@]}" --pcf "$here/$pins" \
  --json top.json --asc top.asc --freq 25.175
step icepack icepack top.asc top.bin
used=$(sed -n 's/.*ICESTORM_RAM: *\([0-9]*\)\/ *\([0-9]*\).*/\1/p' \
  nextpnr.log | tail -1)
luts=$(sed -n 's/.*ICESTORM_LC: *\([0-9]*\)\/ *\([0-9]*\).*/\1 de \2/p' \
  nextpnr.log | tail -1)
fmax=$(sed -n 's/.*Max frequency for clock .*: \([0-9.]*\) MHz.*/\1/p' \
  nextpnr.log | tail -1)
finish
echo "Imagen: $columns x $rows, $what, $board"
echo "Bloques de RAM: $used de $have"
echo "Celdas logicas (LUT): $luts"
echo "Fmax: $fmax MHz (reloj de pixel 25.175 MHz)"
echo "Yosys: $yosystime s"
echo "Bitstream: $out/top.bin (cargarlo: iceprog $out/top.bin)"

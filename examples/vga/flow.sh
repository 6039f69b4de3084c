#!/usr/bin/env bash
# From a picture to a bitstream: pixraw, pixmono or pixeltriad, GHDL to
# Verilog, Yosys, and for the iCE40 boards nextpnr and icepack; for the
# Basys 3, Yosys's mapping and the files and scripts for Vivado.
#
#   flow.sh [OPTIONS] BOARD MODE IMAGE [COLxFIL] [FOLDER]
#
# BOARD is icebreaker (UP5K), hx8k or basys3; MODE is mono (one-bit row
# ROM, dithered unless --umbral), color (three 8-bit pixel ROMs, RGB444) or
# paleta (a ROM of one index a pixel and a palette of N colours in three
# ROMs).
# Options, each also as --name=VALUE:
#   --tamano COLxFIL   resize the picture first (the same as the 4th word);
#                      without it the flow picks the largest size of the
#                      picture's aspect that fits the screen and the board
#   --carpeta FOLDER   the work folder (the same as the 5th word; default
#                      vga-BOARD-MODE)
#   --umbral N         mono: white from sample N up, no dithering
#   --invertir         mono: black and white swapped
#   --colores N        paleta: the palette's size, 2 to 256 (default 16)
#   --simular          simulate one frame instead, written to frame.png
#   --intercambiable   iCE40: ROMs with a random placeholder that swap.sh
#                      later replaces in the routed design, in a second
# Before any synthesis the flow checks that the ROM bits fit the board's
# block RAM. The work goes into FOLDER, replaced as a whole only when every
# step succeeds. The tools come from PATH, or from the folder PIXROM_BIN
# names.
set -euo pipefail

# The flash design (vga_flash.vhd) has a flow of its own: flow.sh --flash
# BOARD MODE IMAGE [options].
if [ "${1:-}" = --flash ]; then
  shift
  exec "$(dirname "$(realpath "$0")")/flash.sh" "$@"
fi

usage() {
  echo "Uso: $0 [opciones] icebreaker|hx8k|basys3 mono|color|paleta IMAGEN" \
    "[COLxFIL] [CARPETA]"
  echo "Opciones: --tamano COLxFIL, --carpeta CARPETA, --umbral N," \
    "--invertir, --colores N, --simular, --intercambiable"
  exit 1
}
fail() {
  echo "Error: $*"
  exit 1
}
now() { echo "${EPOCHREALTIME/,/.}"; }
# A wrong command line: what was wrong, then the usage.
wrong() {
  echo "Error: $*"
  usage
}

# The scripts and designs beside this one, also when it is run through a
# link (the package's pixrom-vga).
here=$(dirname "$(realpath "$0")")
source "$here/fit.sh"
source "$here/swapwords.sh"

simulate=false swappable=false invert=false
size="" out="" threshold="" colors=16 colorsgiven=false
given=()
# named NAME VALUE: an option with a value, given once.
named() {
  local seen
  for seen in "${given[@]}"; do
    [ "$seen" != "$1" ] || wrong "$1 se da dos veces"
  done
  given+=("$1")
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
      [[ $2 =~ ^[1-9][0-9]{0,2}$ ]] && (($2 >= 2 && $2 <= 256)) ||
        wrong "numero de colores no valido: $2 (se espera de 2 a 256)"
      colors=$2 colorsgiven=true
      ;;
  esac
}
words=()
while (($# > 0)); do
  case $1 in
    --simular) simulate=true ;;
    --intercambiable) swappable=true ;;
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
((${#words[@]} <= 5)) || wrong "sobra: ${words[*]:5}"
board=${words[0]} mode=${words[1]} imagearg=${words[2]}
# The words after the picture are the size and the folder, in that order,
# less the ones given by name: after --tamano a lone word is the folder,
# unless it is a size too.
rest=("${words[@]:3}")
if ((${#rest[@]} == 1)) && [ -n "$size" ] && [ -z "$out" ] &&
  ! [[ ${rest[0]} =~ ^[0-9]+x[0-9]+$ ]]; then
  rest=("" "${rest[0]}")
fi
if [ -n "${rest[0]:-}" ]; then
  [ -z "$size" ] || wrong "el tamano se da dos veces: ${rest[0]} y --tamano"
  size=${rest[0]}
fi
if [ -n "${rest[1]:-}" ]; then
  [ -z "$out" ] || wrong "la carpeta se da dos veces: ${rest[1]} y --carpeta"
  out=${rest[1]}
fi
[ -n "$out" ] || out=vga-$board-$mode
! { $simulate && $swappable; } ||
  wrong "--simular y --intercambiable no van juntas"

# The boards and the modes: one row each.
case $board in
  icebreaker) device=(--up5k --package sg48) pins=icebreaker.pcf pllcore=() ;;
  hx8k)
    device=(--hx8k --package ct256) pins=hx8k.pcf
    pllcore=(-e 's/^  SB_PLL40_PAD #($/  SB_PLL40_CORE #(/'
      -e 's/^    \.PACKAGEPIN(/    .REFERENCECLK(/')
    ;;
  basys3) pllcore=() ;;
  *) wrong "placa desconocida: $board (se espera icebreaker, hx8k o basys3)" ;;
esac
# A mode gives the options it takes, pixraw's flags, the ROM tool and its
# files, the design's architecture and the width of the lanes readmem.awk
# splits the ROMs' words into (0 for none). The palette design's palette
# is a picture of one row of COLORS pixels, made by pixeltriad, and stays
# in logic, where its few words cost no block.
case $mode in
  mono)
    ! $colorsgiven || wrong "--colores es de un diseno de paleta, no de mono"
    if [ -n "$threshold" ]; then
      rawflags=(--umbral "$threshold")
    else
      rawflags=(--difuminado)
    fi
    ! $invert || rawflags+=(--invertir)
    romtool=pixmono rombits=1 lane=0
    roms=(rom1b_imagen.vhd) architecture=vga_mono.vhd
    ;;
  color)
    ! $colorsgiven || wrong "--colores es de un diseno de paleta, no de color"
    [ -z "$threshold" ] && ! $invert ||
      wrong "--umbral y --invertir son del modo mono"
    rawflags=(-c)
    romtool=pixeltriad rombits=8 lane=4
    roms=(romred8b_imagen.vhd romgreen8b_imagen.vhd romblue8b_imagen.vhd)
    architecture=vga_color.vhd
    ;;
  paleta)
    [ -z "$threshold" ] && ! $invert ||
      wrong "--umbral y --invertir son del modo mono"
    ! $swappable ||
      wrong "--intercambiable no es del modo paleta: su paleta esta en" \
        "logica, que icebram no puede cambiar, y otra imagen trae otra paleta"
    rawflags=(--paleta "$colors")
    romtool=pixmono rombits=8
    romlane paleta "$colors"
    lane=$lanebits
    roms=(rom8b_imagen.vhd romred8b_imagen_paleta.vhd
      romgreen8b_imagen_paleta.vhd romblue8b_imagen_paleta.vhd)
    architecture=vga_indexed.vhd
    ;;
  *) wrong "modo desconocido: $mode (se espera mono, color o paleta)" ;;
esac
what=$mode
[ "$mode" != paleta ] || what="paleta de $colors colores"
if $swappable && [ "$board" = basys3 ]; then
  wrong "--intercambiable es de las placas iCE40; la Basys 3 escribe" \
    "siempre el mapa de memoria para updatemem (basys3_update.tcl)"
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
tool romtool "$romtool"
[ "$mode" != paleta ] || tool palettetool pixeltriad
# What each kind of run needs of the PATH, all checked before the first
# step.
if $simulate; then
  programs=(ghdl python3)
elif [ "$board" = basys3 ]; then
  programs=(ghdl yosys)
else
  programs=(ghdl yosys nextpnr-ice40 icepack)
  ! $swappable || programs+=(icebram)
fi
for program in "${programs[@]}"; do
  command -v "$program" >/dev/null || fail "$program no esta en el PATH"
done

[ -f "$imagearg" ] || fail "no existe la imagen: $imagearg"
image=$(realpath "$imagearg")
if [ -n "$size" ]; then
  [[ $size =~ ^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$ ]] ||
    fail "tamano no valido: $size (se espera COLxFIL, por ejemplo 320x240)"
  if ((BASH_REMATCH[1] > 640 || BASH_REMATCH[2] > 480)); then
    fail "$size no cabe en la pantalla de 640 x 480"
  fi
fi

# again SIZE: this run's command with SIZE as its size, for the user to
# run; the picture as the user named it.
again() {
  local command=("$(scriptname flow.sh pixrom-vga)") word
  ! $simulate || command+=(--simular)
  ! $swappable || command+=(--intercambiable)
  [ -z "$threshold" ] || command+=(--umbral "$threshold")
  [ "$mode" != paleta ] || command+=(--colores "$colors")
  ! $invert || command+=(--invertir)
  command+=("$board" "$mode" "$imagearg" --tamano "$1")
  [ "$out" = "vga-$board-$mode" ] || command+=(--carpeta "$out")
  for word in "${command[@]}"; do printf '%q ' "$word"; done | sed 's/ $//'
}

# Every step works in a fresh folder beside FOLDER, which takes its place
# only at the end: a failed run leaves the previous result as it was, and
# makes no folder, not even FOLDER's parent.
parent=$(dirname "$out")
[ -d "$parent" ] ||
  fail "no existe la carpeta $parent, donde iria el resultado $out"
folder=$(cd "$parent" && pwd)/$(basename "$out")
work=$(mktemp -d "$folder.trabajo.XXXXXX" 2>&1) ||
  fail "no se puede crear la carpeta de trabajo junto a $out: ${work##*: }"
trap 'rm -rf "$work"' EXIT
# mktemp makes the folder for its owner alone; the result is a folder like
# any other the user makes.
chmod "$(printf %o $((0777 & ~8#$(umask))))" "$work" ||
  fail "no se pueden dar a $work los permisos de la umask"
cd "$work"

# step NAME COMMAND...: one line as it starts, its time when it ends; when
# it fails, its tool's own words and status 1. The output goes to NAME.log.
step() {
  local name=$1 start
  shift
  echo "Paso: $name"
  start=$(now)
  if ! "$@" >"$name.log" 2>&1; then
    echo "Error en el paso $name:"
    errors "$name.log"
    keeplog "$name"
    exit 1
  fi
  seconds=$(since "$start")
  echo "  $seconds s"
}
# since START: the seconds from START to now, to the tenth.
since() {
  awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'
}
# keeplog NAME: a failed step's whole log kept beside FOLDER, which the
# failed run leaves as it was, as FOLDER.NAME.log; the line that names it.
keeplog() {
  if cp "$1.log" "$folder.$1.log" 2>/dev/null; then
    echo "El registro entero del paso $1: $folder.$1.log"
  else
    echo "Error: no se puede guardar el registro del paso $1 en $folder.$1.log"
  fi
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
rawsize=()
[ -z "$size" ] || rawsize=(--tamano "$size")
# vista.png shows what the screen will show, before any synthesis.
step pixraw "$pixraw" "${rawflags[@]}" "${rawsize[@]}" --formato=clave \
  --vista vista.png -o imagen "$image"
columns=$(keys columnas) rows=$(keys filas)
have=$(boardblocks "$board")
# An interchangeable row ROM is a whole number of icebram's 4-bit digits
# wide.
step=1
[ "$mode" != mono ] || ! $swappable || step=4

if [ -z "$size" ]; then
  # The picture as it is when it fits; otherwise the largest size of its
  # aspect that fits both the screen and the board, in one line.
  blocks "$board" "$mode" "$columns" "$rows"
  why=()
  ((columns <= 640 && rows <= 480)) || why+=("la pantalla de 640 x 480")
  ((need <= have)) || why+=("la RAM de bloques de la placa $board")
  ((columns % step == 0)) || why+=("un diseno mono intercambiable")
  if ((${#why[@]} > 0)); then
    largestfit "$board" "$mode" "$columns" "$rows" 640 480 "$step"
    [ -n "$fitted" ] || fail "la imagen no cabe en la placa $board"
    echo "La imagen de $columns x $rows no cabe en" \
      "${why[0]}${why[1]:+ ni en ${why[1]}}: se reduce a ${fitted/x/ x }," \
      "el mayor tamano con la misma proporcion que cabe."
    step pixraw "$pixraw" "${rawflags[@]}" --formato=clave \
      --tamano "$fitted" --vista vista.png -o imagen "$image"
    columns=$(keys columnas) rows=$(keys filas)
  fi
fi

blocks "$board" "$mode" "$columns" "$rows"
echo "Imagen: $columns x $rows, $what; bloques de RAM necesarios:" \
  "$need de $have ($(blockname "$board"))"
if ((need > have)); then
  largestfit "$board" "$mode" "$columns" "$rows" 640 480 "$step"
  fail "la imagen no cabe en la RAM de bloques de la placa $board." \
    "El mayor tamano con la misma proporcion que cabe es $fitted:" \
    "$(again "$fitted")"
fi
if ((columns % step != 0)); then
  largestfit "$board" "$mode" "$columns" "$rows" 640 480 "$step"
  fail "un diseno mono intercambiable tiene un numero de columnas multiplo" \
    "de 4 (icebram lee cifras de 4 bits). El mayor tamano con la misma" \
    "proporcion que vale es $fitted: $(again "$fitted")"
fi
if $swappable && ((need == 0)); then
  fail "la imagen de $columns x $rows es tan pequena que GHDL escribe su" \
    "ROM como logica: no queda memoria que intercambiar"
fi

# pixraw's palette files are checked first, since the ROM tools read a
# sample a file lacks as 255, a colour no palette asked for.
if [ "$mode" = paleta ]; then
  [ "$(keys colores)" = "$colors" ] &&
    [ "$(stat -c %s imagen.raw 2>/dev/null)" = $((columns * rows)) ] &&
    [ "$(stat -c %s imagen_paleta.raw 2>/dev/null)" = $((3 * colors)) ] ||
    fail "pixraw no ha escrito una paleta de $colors colores para" \
      "$columns x $rows pixeles"
fi
step rom "$romtool" "$rombits" "$columns" "$rows" imagen
[ "$mode" != paleta ] ||
  step paleta "$palettetool" 8 "$colors" 1 imagen_paleta
design=("${roms[@]}" "$here/vga_pkg.vhd" "$here/vga_timing.vhd"
  "$here/vga_scan.vhd" "$here/$architecture")

finish() {
  [ ! -e "$folder" ] || mv "$folder" "$work.antes" ||
    fail "no se puede apartar el resultado anterior $folder"
  mv "$work" "$folder" || {
    [ ! -e "$work.antes" ] || mv "$work.antes" "$folder"
    fail "no se puede poner el resultado en $folder"
  }
  rm -rf "$work.antes"
  trap - EXIT
  # A failed run's logs speak of a result that this one replaces.
  local name
  for name in pixraw rom paleta ghdl palabras relleno yosys nextpnr icebram \
    icepack ghdl-sim png; do
    rm -f "$folder.$name.log"
  done
  echo "Vista de la pantalla: $folder/vista.png"
}

# The pixel clock that the sources make: the iCE40 PLL's 12 MHz x
# (DIVF + 1) / (2^DIVQ x (DIVR + 1)), the Basys 3's 100 MHz over the
# clocks of its enable.
divide=$(sed -n 's/^ *constant DIVIDE : positive := \([0-9]*\);.*/\1/p' \
  "$here/basys3.vhd")
[[ $divide =~ ^[1-9][0-9]*$ ]] ||
  fail "no se lee el divisor DIVIDE del reloj en $here/basys3.vhd"
# pllbits NAME VARIABLE: the PLL's parameter NAME as a number, in
# VARIABLE.
pllbits() {
  local bits
  bits=$(sed -n "s/.*$1 => \"\([01]*\)\".*/\1/p" "$here/ice40_pll.vhd")
  [[ $bits =~ ^[01]{1,7}$ ]] ||
    fail "no se lee el parametro $1 del PLL en $here/ice40_pll.vhd"
  printf -v "$2" %d $((2#$bits))
}
# mhz NUMERATOR DENOMINATOR: the quotient to the kHz, 25.000 as 25.0.
mhz() {
  awk -v n="$1" -v d="$2" 'BEGIN { s = sprintf("%.3f", n / d)
    sub(/0+$/, "", s); sub(/\.$/, ".0", s); print s }'
}
if [ "$board" = basys3 ]; then
  pixelclock=$(mhz 100 "$divide")
else
  pllbits DIVF divf
  pllbits DIVQ divq
  pllbits DIVR divr
  pixelclock=$(mhz $((12 * (divf + 1))) $(((1 << divq) * (divr + 1))))
fi

if $simulate; then
  # The Basys 3 as its board design, basys3_board with its clock enable,
  # looked at once a pixel; the iCE40 design on the pixel clock.
  clocks=1
  [ "$board" != basys3 ] || clocks=$divide
  sim() {
    ghdl -a --std=08 "${design[@]}" "$here/basys3.vhd" \
      "$here/vga_capture_tb.vhd" &&
      ghdl -e --std=08 vga_capture_tb &&
      ghdl -r --std=08 vga_capture_tb -gCOLUMNS="$columns" -gROWS="$rows" \
        -gCLOCKS="$clocks" -gCOLORS="$colors" -gOUTFILE=frame.ppm \
        --ieee-asserts=disable-at-0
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
  if [ "$board" = basys3 ]; then
    echo "Diseno simulado: basys3_board, reloj de 100 MHz y un pixel cada" \
      "$divide relojes"
  else
    echo "Diseno simulado: vga_image, reloj de pixel de $pixelclock MHz"
  fi
  echo "Cuadro simulado: $folder/frame.png"
  exit 0
fi

if [ "$board" = basys3 ]; then
  top=basys3_board wrapper=$here/basys3.vhd
else
  top=ice40_board wrapper=$here/ice40_pll.vhd
fi
# An interchangeable design's memories are a whole number of icebram's
# 256 words deep.
pad=0
! $swappable || pad=256
synth() {
  ghdl -a --std=08 "${design[@]}" "$wrapper" &&
    ghdl --synth --std=08 -gCOLUMNS="$columns" -gROWS="$rows" \
      -gCOLORS="$colors" --out=verilog "$top" >ghdl.v &&
    # GHDL writes an empty module for each primitive it leaves to Yosys;
    # the PLL takes its reference from the fabric where the clock pin is
    # not its pad (ice40_pll.vhd); the ROMs' contents go to $readmemb
    # files, each colour plane as two 4-bit halves of which the design
    # reads only the upper, an index ROM as lanes of the index's width of
    # which it reads the lowest. A palette's memories are marked for
    # Vivado's LUTs (Yosys's own marks come in its script).
    sed -e '/^module SB_PLL40_/,/^endmodule/d' "${pllcore[@]}" ghdl.v |
    awk -v lane="$lane" -v pad="$pad" -f "$here/readmem.awk" |
    sed -e '/^module rom\(rojo\|verde\|azul\)8b_imagen_paleta/,/^endmodule/{
      s|^\(  reg .* // memory\)$|  (* rom_style = "distributed" *)\n\1|; }' \
      >top.v
}
step ghdl synth
rm -f ghdl.v
# The memories Yosys keeps, as file:width:depth, and what swap.sh needs
# to know of the build.
keptmemories "$mode" "$columns" "$rows" "$pad"
writeswapkeys
# The words a later picture brings must be put where GHDL put the
# picture's: checked on the picture itself.
if $swappable || [ "$board" = basys3 ]; then
  step palabras checkwords "$mode" "$columns" imagen.raw
fi

# Yosys keeps small ROMs in logic by its own cost model; the ROMs are
# marked for block RAM between the steps that find and map memories, a
# palette's for logic.
style="setattr -set rom_style \"block\" t:\$mem_v2;"
if [ "$mode" = paleta ]; then
  style+=" setattr -set rom_style \"logic\" c:image.romr.* c:image.romg.*"
  style+=" c:image.romb.*;"
fi
if [ "$board" = basys3 ]; then
  step yosys yosys -p "read_verilog -sv top.v;
    synth_xilinx -flatten -family xc7 -top $top -run begin:map_memory;
    $style
    synth_xilinx -flatten -family xc7 -top $top -run map_memory:;
    tee -q -o stat.txt stat"
  yosystime=$seconds
  used=$(awk '/RAMB18E1/ {n += $2} /RAMB36E1/ {n += 2 * $2}
    END {print n + 0}' stat.txt)
  luts=$(awk '/LUT[1-6] / {n += $2} END {print n + 0}' stat.txt)
  ((used <= have)) ||
    fail "Yosys usa $used bloques de RAM de $have: la imagen no cabe."
  finish
  echo "Imagen: $columns x $rows, $what, Basys 3 (xc7a35t)"
  echo "Bloques de RAM por las reglas de la serie 7 (RAMB18, o medio" \
    "RAMB36), los que pide Vivado: $need de $have"
  echo "Bloques de RAM en el mapeo de Yosys (RAMB18E1, o medio RAMB36E1):" \
    "$used de $have"
  echo "LUTs: $luts"
  echo "Reloj de pixel: $pixelclock MHz (100 MHz / $divide)"
  echo "Yosys: $yosystime s"
  echo "Bitstream con Vivado: cd $folder &&" \
    "vivado -mode batch -source $here/basys3_build.tcl"
  if [ "$mode" != paleta ]; then
    echo "Otra imagen del mismo tamano sin sintetizar: cd $folder &&" \
      "vivado -mode batch -source $here/basys3_update.tcl -tclargs" \
      "OTRA_IMAGEN.raw"
  fi
  echo "Programar la placa: vivado -mode batch -source" \
    "$here/basys3_program.tcl -tclargs $folder/top.bit"
  exit 0
fi

# The placer's seeds, in the order they are tried. nextpnr places at
# random from its seed, and where one placement misses the pixel clock
# another often meets it; a fault of any other kind fails at once.
seeds=(1 2 3 4)
# route ASC: nextpnr's placement and routing into ASC, at the pixel clock,
# as the step nextpnr; its log nextpnr.log, that of each seed that missed
# the clock nextpnr-semillaN.log.
route() {
  local seed start tried=() missed
  echo "Paso: nextpnr"
  start=$(now)
  for seed in "${seeds[@]}"; do
    tried+=("$seed")
    if nextpnr-ice40 "${device[@]}" --pcf "$here/$pins" --json top.json \
      --asc "$1" --freq "$pixelclock" --seed "$seed" >nextpnr.log 2>&1; then
      seconds=$(since "$start")
      echo "  $seconds s (semilla $seed)"
      return 0
    fi
    missed=$(sed -n "s/.*Max frequency for clock .*: \([0-9.]*\) MHz (FAIL.*/\1/p" \
      nextpnr.log | tail -1)
    [ -n "$missed" ] || break
    cp nextpnr.log "nextpnr-semilla$seed.log"
    echo "  semilla $seed: Fmax $missed MHz, por debajo del reloj de pixel" \
      "de $pixelclock MHz"
  done
  echo "Error en el paso nextpnr:"
  errors nextpnr.log
  if [ -n "$missed" ]; then
    echo "Error: el diseno no llega al reloj de pixel de $pixelclock MHz" \
      "con ninguna de las semillas probadas: $(echo "${tried[*]}" | sed "s/ /, /g")"
  fi
  keeplog nextpnr
  exit 1
}

# An interchangeable design is built on random contents of the shape of
# each memory Yosys keeps, which icebram can find bit for bit; the
# picture then goes in as any later one does.
if $swappable; then
  step relleno placeholder
fi
step yosys yosys -p "read_verilog -sv top.v;
  synth_ice40 -top $top -run begin:map_ram;
  $style
  synth_ice40 -top $top -run map_ram: -json top.json"
yosystime=$seconds
if $swappable; then
  route relleno.asc
  step icebram swapin relleno.asc imagen.raw top.asc
else
  route top.asc
fi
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
echo "Fmax: $fmax MHz (reloj de pixel $pixelclock MHz)"
echo "Yosys: $yosystime s"
echo "Bitstream: $folder/top.bin (cargarlo: iceprog $folder/top.bin)"
if $swappable; then
  echo "Otra imagen de $columns x $rows en segundos:" \
    "$(scriptname swap.sh pixrom-vga-swap) $(printf %q "$folder")" \
    "OTRA_IMAGEN"
fi

# shellcheck shell=bash disable=SC2154,SC2034
# (A part of a script, checked alone: its variables are set and read
# by the scripts beside it.)
# flow.sh's command line, sourced by it: the options in the associative
# array opt, the board and the mode in build (swapwords.sh's array), and
# each board's and mode's row: the device and pins of nextpnr, the PLL's
# edits (pllcore), pixraw's flags (rawflags), the ROM tool and its files,
# the design's architecture.

usage() {
  echo "Uso: $0 [opciones] icebreaker|hx8k|basys3 mono|color|paleta IMAGEN" \
    "[COLxFIL] [CARPETA]"
  echo "Opciones: --tamano COLxFIL, --carpeta CARPETA, --umbral N," \
    "--invertir, --colores N, --simular, --intercambiable"
  exit 1
}

declare -A opt=([simulate]=false [swappable]=false [invert]=false [size]=""
  [out]="" [threshold]="" [colorsgiven]=false)
declare -A build=([colors]=16 [pad]=0 [lane]=0)
given=()
# named NAME VALUE: an option with a value, given once.
named() {
  once "$1"
  case $1 in
    --tamano) opt[size]=$2 ;;
    --carpeta)
      [ -n "$2" ] || wrong "--carpeta sin nombre"
      opt[out]=$2
      ;;
    --umbral)
      [[ $2 =~ ^[1-9][0-9]{0,2}$ ]] && (($2 <= 255)) ||
        wrong "umbral no valido: $2 (se espera de 1 a 255)"
      opt[threshold]=$2
      ;;
    --colores)
      [[ $2 =~ ^[1-9][0-9]{0,2}$ ]] && (($2 >= 2 && $2 <= 256)) ||
        wrong "numero de colores no valido: $2 (se espera de 2 a 256)"
      build[colors]=$2 opt[colorsgiven]=true
      ;;
  esac
}
words=()
while (($# > 0)); do
  case $1 in
    --simular) opt[simulate]=true ;;
    --intercambiable) opt[swappable]=true ;;
    --invertir) opt[invert]=true ;;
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
build[board]=${words[0]} build[mode]=${words[1]} opt[image]=${words[2]}
# The words after the picture are the size and the folder, in that order,
# less the ones given by name: after --tamano a lone word is the folder,
# unless it is a size too.
rest=("${words[@]:3}")
if ((${#rest[@]} == 1)) && [ -n "${opt[size]}" ] && [ -z "${opt[out]}" ] &&
  ! [[ ${rest[0]} =~ ^[0-9]+x[0-9]+$ ]]; then
  rest=("" "${rest[0]}")
fi
if [ -n "${rest[0]:-}" ]; then
  [ -z "${opt[size]}" ] ||
    wrong "el tamano se da dos veces: ${rest[0]} y --tamano"
  opt[size]=${rest[0]}
fi
if [ -n "${rest[1]:-}" ]; then
  [ -z "${opt[out]}" ] ||
    wrong "la carpeta se da dos veces: ${rest[1]} y --carpeta"
  opt[out]=${rest[1]}
fi
[ -n "${opt[out]}" ] || opt[out]=vga-${build[board]}-${build[mode]}
! { ${opt[simulate]} && ${opt[swappable]}; } ||
  wrong "--simular y --intercambiable no van juntas"

# The boards and the modes: one row each.
case ${build[board]} in
  icebreaker) device=(--up5k --package sg48) pins=icebreaker.pcf pllcore=() ;;
  hx8k)
    device=(--hx8k --package ct256) pins=hx8k.pcf
    pllcore=(-e 's/^  SB_PLL40_PAD #($/  SB_PLL40_CORE #(/'
      -e 's/^    \.PACKAGEPIN(/    .REFERENCECLK(/')
    ;;
  basys3) pllcore=() ;;
  *)
    wrong "placa desconocida: ${build[board]} (se espera icebreaker, hx8k" \
      "o basys3)"
    ;;
esac
# A mode gives the options it takes, pixraw's flags, the ROM tool and its
# files, the design's architecture and the width of the lanes readmem.awk
# splits the ROMs' words into (0 for none; fit.sh's romlane). The palette
# design's palette is a picture of one row of COLORS pixels, made by
# pixeltriad, and stays in logic, where its few words cost no block.
case ${build[mode]} in
  mono)
    ! ${opt[colorsgiven]} ||
      wrong "--colores es de un diseno de paleta, no de mono"
    if [ -n "${opt[threshold]}" ]; then
      rawflags=(--umbral "${opt[threshold]}")
    else
      rawflags=(--difuminado)
    fi
    ! ${opt[invert]} || rawflags+=(--invertir)
    romtool=pixmono rombits=1
    roms=(rom1b_imagen.vhd) architecture=vga_mono.vhd
    ;;
  color)
    ! ${opt[colorsgiven]} ||
      wrong "--colores es de un diseno de paleta, no de color"
    [ -z "${opt[threshold]}" ] && ! ${opt[invert]} ||
      wrong "--umbral y --invertir son del modo mono"
    rawflags=(-c)
    romtool=pixeltriad rombits=8
    roms=(romred8b_imagen.vhd romgreen8b_imagen.vhd romblue8b_imagen.vhd)
    architecture=vga_color.vhd
    ;;
  paleta)
    [ -z "${opt[threshold]}" ] && ! ${opt[invert]} ||
      wrong "--umbral y --invertir son del modo mono"
    ! ${opt[swappable]} ||
      wrong "--intercambiable no es del modo paleta: su paleta esta en" \
        "logica, que icebram no puede cambiar, y otra imagen trae otra paleta"
    rawflags=(--paleta "${build[colors]}")
    romtool=pixmono rombits=8
    roms=(rom8b_imagen.vhd romred8b_imagen_paleta.vhd
      romgreen8b_imagen_paleta.vhd romblue8b_imagen_paleta.vhd)
    architecture=vga_indexed.vhd
    ;;
  *)
    wrong "modo desconocido: ${build[mode]} (se espera mono, color o" \
      "paleta)"
    ;;
esac
romlane "${build[mode]}" "${build[colors]}"
build[lane]=${fit[lane]}
what=${build[mode]}
[ "${build[mode]}" != paleta ] || what="paleta de ${build[colors]} colores"
if ${opt[swappable]} && [ "${build[board]}" = basys3 ]; then
  wrong "--intercambiable es de las placas iCE40; la Basys 3 escribe" \
    "siempre el mapa de memoria para updatemem (basys3_update.tcl)"
fi

#!/usr/bin/env bash
# Another picture in a routed iCE40 design, without synthesis or routing:
#
#   swap.sh [--estirar] FOLDER PICTURE
#
# FOLDER is a build of flow.sh --intercambiable, whose memories hold a
# random placeholder (relleno.asc, relleno_*.hex). The picture goes
# through pixraw as the build's did, at the build's size: resized when it
# has the build's aspect, or fitted inside it, centred on black, when it
# has another (--estirar stretches it instead). Its words replace the
# placeholder's with icebram, and icepack makes top.bin. FOLDER's
# top.asc, top.bin and imagen.raw are replaced only when every step has
# succeeded: a failed swap leaves the earlier ones as they were. The tools
# come from PATH, or pixraw and pixmem from the folder PIXROM_BIN names.
set -euo pipefail

# The scripts and designs beside this one, also when it is run through a
# link (the package's pixrom-vga).
here=$(dirname "$(realpath "$0")")
# shellcheck source=examples/vga/common.sh
source "$here/common.sh"
# shellcheck source=examples/vga/fit.sh
source "$here/fit.sh"
# shellcheck source=examples/vga/swapwords.sh
source "$here/swapwords.sh"
stretch=false
[ "${1:-}" != --estirar ] || {
  stretch=true
  shift
}
(($# == 2)) || {
  echo "Uso: $0 [--estirar] CARPETA IMAGEN"
  echo "CARPETA es una compilacion de flow.sh --intercambiable; IMAGEN," \
    "cualquier imagen: va al tamano de la compilacion, centrada sobre" \
    "negro si su proporcion es otra, o estirada con --estirar."
  exit 1
}
folderarg=$1 imagearg=$2
[ -d "$folderarg" ] || fail "no existe la carpeta: $folderarg"
[ -f "$imagearg" ] || fail "no existe la imagen: $imagearg"
folder=$(cd "$folderarg" && pwd)
image=$(realpath "$imagearg")

key() { keyof "$folder/intercambio.txt" "$1"; }
[ -f "$folder/intercambio.txt" ] ||
  fail "$folderarg no es una compilacion de flow.sh para una placa iCE40"
# The build, as swapwords.sh's functions read it.
declare -A build=([board]=$(key placa) [mode]=$(key modo)
  [columns]=$(key columnas) [rows]=$(key filas) [memories]=$(key memorias))
board=${build[board]} mode=${build[mode]}
columns=${build[columns]} rows=${build[rows]}
# A palette design's palette is in logic, which icebram and updatemem
# cannot change, and another picture brings another palette.
if [ "$mode" = paleta ]; then
  fail "un diseno de paleta no se intercambia: su paleta esta en logica," \
    "que icebram y updatemem no pueden cambiar, y otra imagen trae otra" \
    "paleta. Haz otra compilacion con $(scriptname flow.sh pixrom-vga)"
fi
if [ "$board" = basys3 ]; then
  fail "en la Basys 3 la imagen se cambia con Vivado:" \
    "vivado -mode batch -source $(printf %q "$here/basys3_update.tcl")" \
    "-tclargs IMAGEN.raw"
fi
[ -f "$folder/relleno.asc" ] ||
  fail "la compilacion de $folderarg no tiene relleno que intercambiar:" \
    "se hizo sin --intercambiable. Hazla con:" \
    "$(again --intercambiable "$board" "$mode" "$imagearg" --tamano \
      "${columns}x$rows" --carpeta "$folderarg")"
read -r -a rawflags <<<"$(key pixraw)"
read -r -a kept <<<"${build[memories]}"
for memory in "${kept[@]}"; do
  [ -f "$folder/relleno_${memory%%:*}.hex" ] ||
    fail "falta relleno_${memory%%:*}.hex en $folderarg"
done

pixraw="" pixmem=""
tool pixraw pixraw
tool pixmem pixmem
programs icebram icepack od

# The new files are made in a folder inside FOLDER and renamed into place.
work=$(mktemp -d "$folder/cambio.XXXXXX" 2>&1) ||
  fail "no se puede crear una carpeta de trabajo en $folderarg: ${work##*: }"
trap 'rm -rf "$work"' EXIT
cd "$work"
# run NAME COMMAND...: COMMAND's output kept in NAME.log, and its end
# shown when it fails. The log itself may be what could not be written:
# then that is said.
run() {
  local name=$1
  shift
  "$@" >"$name.log" 2>&1 && return 0
  echo "Error en el paso $name:"
  if [ -s "$name.log" ]; then
    tail -n 20 "$name.log"
    exit 1
  fi
  fail "el paso $name no ha terminado y no deja registro: la carpeta" \
    "$folderarg esta llena o no se puede escribir"
}

# centre RAW C R COLUMNS ROWS SAMPLES: the C x R picture in RAW, SAMPLES
# bytes a pixel, in the middle of a black COLUMNS x ROWS one, as
# centrado.raw.
centre() {
  od -An -v -tu1 -w$(($2 * $6)) "$1" | LC_ALL=C awk -v c="$2" -v r="$3" \
    -v C="$4" -v R="$5" -v n="$6" '
    function black(k,   i) { for (i = 0; i < k; i++) printf "%c", 0 }
    BEGIN { top = int((R - r) / 2); left = int((C - c) / 2) * n
      right = C * n - c * n - left; black(top * C * n) }
    { black(left); for (i = 1; i <= NF; i++) printf "%c", $i; black(right) }
    END { black((R - r - top) * C * n) }' >centrado.raw &&
    [ "$(stat -c %s centrado.raw)" = $(($4 * $5 * $6)) ]
}
# commit FILE...: the new FILEs here moved into FOLDER together. The
# earlier ones are kept aside as hard links; if any new one cannot take
# its place, those already moved are put back.
commit() {
  local file back done=()
  for file in "$@"; do
    if [ -e "$folder/$file" ]; then
      ln -f "$folder/$file" "antes.$file" ||
        fail "no se puede apartar $folder/$file"
    fi
  done
  for file in "$@"; do
    if mv -f "$file" "$folder/$file"; then
      done+=("$file")
    else
      for back in "${done[@]}"; do
        if [ -e "antes.$back" ]; then
          mv -f "antes.$back" "$folder/$back"
        else
          rm -f "$folder/$back"
        fi
      done
      fail "no se pueden poner los ficheros nuevos en $folder: quedan" \
        "los de antes"
    fi
  done
}

# The picture's own size, as pixraw reads it.
run pixraw "$pixraw" --formato=clave -o medida "$image"
pc=$(keyof pixraw.log columnas) pr=$(keyof pixraw.log filas)
rm -f medida.raw
[[ $pc =~ ^[1-9][0-9]*$ && $pr =~ ^[1-9][0-9]*$ ]] ||
  fail "pixraw no dice el tamano de $imagearg"
size=(--tamano "${columns}x$rows")
pad=false
if ((pc == columns && pr == rows)); then
  size=()
elif ! $stretch && ! sameaspect "$pc" "$pr" "$columns" "$rows"; then
  inside "$pc" "$pr" "$columns" "$rows"
  fitted=${fit[size]}
  size=(--tamano "$fitted")
  pad=true
  echo "La imagen de $pc x $pr no tiene la proporcion de la compilacion" \
    "($columns x $rows): queda en ${fitted/x/ x }, centrada sobre negro" \
    "(--estirar la estira a $columns x $rows)."
fi
run pixraw "$pixraw" "${rawflags[@]}" "${size[@]}" --formato=clave \
  -o imagen "$image"
got=$(keyof pixraw.log columnas)x$(keyof pixraw.log filas)
want=${columns}x$rows
! $pad || want=$fitted
[ "$got" = "$want" ] ||
  fail "pixraw ha escrito una imagen de ${got/x/ x }, no de ${want/x/ x }"
# A colour pixel is three samples, a grey one one.
samples=1
[ "$mode" != color ] || samples=3
if $pad; then
  run centrado centre imagen.raw "${fitted%x*}" "${fitted#*x}" "$columns" \
    "$rows" "$samples"
  mv -f centrado.raw imagen.raw || fail "no se puede renombrar centrado.raw"
fi
if ! out=$(swapin "$folder/relleno.asc" imagen.raw top.asc "$folder" 2>&1)
then
  echo "$out"
  fail "no se ha podido poner la imagen en el diseno de $folderarg"
fi
run icepack icepack top.asc top.bin
# The three files go in together: the earlier ones are kept aside as
# links, and put back if any of the new ones cannot take its place.
commit top.asc imagen.raw top.bin
echo "Imagen: $columns x $rows, $mode, $board"
echo "Bitstream: $folder/top.bin (cargarlo: iceprog $folder/top.bin)"

#!/usr/bin/env bash
# Another picture in a routed iCE40 design, without synthesis or routing:
#
#   swap.sh FOLDER PICTURE
#
# FOLDER is a build of flow.sh --intercambiable, whose memories hold a
# random placeholder (relleno.asc, relleno_*.hex). The picture, of the
# build's size, goes through pixraw as the build's did; its words replace
# the placeholder's with icebram, and icepack makes top.bin. FOLDER's
# top.asc, top.bin and imagen.raw are replaced only when every step has
# succeeded: a failed swap leaves the earlier ones as they were. The tools
# come from PATH, or pixraw from the folder PIXROM_BIN names.
set -euo pipefail

# The scripts and designs beside this one, also when it is run through a
# link (the package's pixrom-vga).
here=$(dirname "$(realpath "$0")")
source "$here/swapwords.sh"

fail() {
  echo "Error: $*"
  exit 1
}
(($# == 2)) || {
  echo "Uso: $0 CARPETA IMAGEN"
  echo "CARPETA es una compilacion de flow.sh --intercambiable; IMAGEN," \
    "una imagen de su tamano."
  exit 1
}
folderarg=$1 imagearg=$2
[ -d "$folderarg" ] || fail "no existe la carpeta: $folderarg"
[ -f "$imagearg" ] || fail "no existe la imagen: $imagearg"
folder=$(cd "$folderarg" && pwd)
image=$(realpath "$imagearg")

# again BOARD MODE SIZE: the flow's command that makes the build this
# picture needs, with the user's own names.
again() {
  local word
  for word in "$here/flow.sh" --intercambiable "$1" "$2" "$imagearg" \
    --tamano "$3" --carpeta "$folderarg"; do
    printf '%q ' "$word"
  done | sed 's/ $//'
}
key() { sed -n "s/^$1=//p" "$folder/intercambio.txt"; }
[ -f "$folder/intercambio.txt" ] ||
  fail "$folderarg no es una compilacion de flow.sh para una placa iCE40"
board=$(key placa) mode=$(key modo) columns=$(key columnas) rows=$(key filas)
# A palette design's palette is in logic, which icebram and updatemem
# cannot change, and another picture brings another palette.
if [ "$mode" = paleta ]; then
  fail "un diseno de paleta no se intercambia: su paleta esta en logica," \
    "que icebram y updatemem no pueden cambiar, y otra imagen trae otra" \
    "paleta. Haz otra compilacion con $here/flow.sh"
fi
if [ "$board" = basys3 ]; then
  fail "en la Basys 3 la imagen se cambia con Vivado:" \
    "vivado -mode batch -source $here/basys3_update.tcl -tclargs IMAGEN.raw"
fi
[ -f "$folder/relleno.asc" ] ||
  fail "la compilacion de $folderarg no tiene relleno que intercambiar:" \
    "se hizo sin --intercambiable. Hazla con:" \
    "$(again "$board" "$mode" "${columns}x$rows")"
read -r -a rawflags <<<"$(key pixraw)"
read -r -a kept <<<"$(key memorias)"
for memory in "${kept[@]}"; do
  [ -f "$folder/relleno_${memory%%:*}.hex" ] ||
    fail "falta relleno_${memory%%:*}.hex en $folderarg"
done

if [ -n "${PIXROM_BIN:-}" ]; then
  bin=$(cd "$PIXROM_BIN" 2>/dev/null && pwd) ||
    fail "PIXROM_BIN no es una carpeta: $PIXROM_BIN"
  pixraw=$bin/pixraw
  [ -f "$pixraw" ] && [ -x "$pixraw" ] ||
    fail "no hay pixraw en la carpeta de PIXROM_BIN ($bin)"
else
  pixraw=$(command -v pixraw) ||
    fail "pixraw no esta en el PATH (o nombra su carpeta con PIXROM_BIN)"
fi
for program in icebram icepack od; do
  command -v $program >/dev/null || fail "$program no esta en el PATH"
done

# The new files are made in a folder inside FOLDER and renamed into place.
work=$(mktemp -d "$folder/cambio.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
if ! "$pixraw" "${rawflags[@]}" --formato=clave -o imagen "$image" \
  >pixraw.log 2>&1; then
  echo "Error en el paso pixraw:"
  tail -n 20 pixraw.log
  exit 1
fi
got=$(sed -n 's/^columnas=//p' pixraw.log)x$(sed -n 's/^filas=//p' pixraw.log)
if [ "$got" != "${columns}x$rows" ]; then
  fail "la imagen es de ${got/x/ x } y la compilacion de $folderarg, de" \
    "$columns x $rows: cambia la imagen a ${columns}x$rows (pixraw" \
    "--tamano ${columns}x$rows) o haz una compilacion de su tamano:" \
    "$(again "$board" "$mode" "$got")"
fi
swapin "$folder/relleno.asc" imagen.raw top.asc "$folder" >swap.log 2>&1 || {
  cat swap.log
  exit 1
}
icepack top.asc top.bin >icepack.log 2>&1 || {
  echo "Error en el paso icepack:"
  tail -n 20 icepack.log
  exit 1
}
mv -f top.asc imagen.raw "$folder/"
mv -f top.bin "$folder/top.bin"
echo "Imagen: $columns x $rows, $mode, $board"
echo "Bitstream: $folder/top.bin (cargarlo: iceprog $folder/top.bin)"

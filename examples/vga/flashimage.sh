#!/usr/bin/env bash
# The next picture for a flash build, without any synthesis: pixraw with
# the build's options and pixmem bin write FOLDER/imagen.bin, which
# iceprog -o 1M puts in the board's flash; the bitstream stays as it is.
#
#   flashimage.sh IMAGE FOLDER
#
# FOLDER is one that flow.sh --flash made (its flash.txt says the board
# and the mode). imagen.bin and the raw files are replaced only when every
# step succeeds. Installed, this is pixrom-vga-flash.
set -euo pipefail

fail() {
  echo "Error: $*"
  exit 1
}
(($# == 2)) || {
  echo "Uso: $0 IMAGEN CARPETA"
  exit 1
}
here=$(dirname "$(realpath "$0")")
source "$here/flashpicture.sh"
imagearg=$1 folderarg=$2
[ -f "$imagearg" ] || fail "no existe la imagen: $imagearg"
[ -d "$folderarg" ] || fail "no existe la carpeta: $folderarg"
folder=$(cd "$folderarg" && pwd)
[ -f "$folder/flash.txt" ] && [ ! -L "$folder/flash.txt" ] ||
  fail "$folderarg no es una carpeta de flow.sh --flash (le falta" \
    "flash.txt): hazla con flow.sh --flash PLACA MODO IMAGEN --carpeta" \
    "$folderarg"
key() { sed -n "s/^$1=//p" "$folder/flash.txt"; }
mode=$(key modo)
flashmode "$mode" "$(key colores)" "$(key umbral)" "$(key invertir)" ||
  fail "$folder/flash.txt no dice un modo de la flash: $mode"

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
tool pixmem pixmem
image=$(realpath "$imagearg")

step() {
  local name=$1
  shift
  if ! "$@" >"$name.log" 2>&1; then
    echo "Error en el paso $name:"
    tail -n 20 "$name.log"
    exit 1
  fi
}
work=$(mktemp -d "$folder/.imagen.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
flashpicture "$image" ""
# Each file replaces its earlier one by a rename, imagen.bin last: until
# then the folder holds the earlier picture's image.
mv -f imagen.raw "$folder/imagen.raw"
[ "$mode" != paleta ] || mv -f imagen_paleta.raw "$folder/imagen_paleta.raw"
mv -f imagen.bin "$folder/imagen.bin"
echo "Imagen: $columns x $rows, $what; $folder/imagen.bin"
echo "Grabarla: iceprog -o 1M $folder/imagen.bin"

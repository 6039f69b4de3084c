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

(($# == 2)) || {
  echo "Uso: $0 IMAGEN CARPETA"
  exit 1
}
here=$(dirname "$(realpath "$0")")
# shellcheck source=examples/vga/common.sh
source "$here/common.sh"
# shellcheck source=examples/vga/flashpicture.sh
source "$here/flashpicture.sh"
imagearg=$1 folderarg=$2
[ -f "$imagearg" ] || fail "no existe la imagen: $imagearg"
[ -d "$folderarg" ] || fail "no existe la carpeta: $folderarg"
folder=$(cd "$folderarg" && pwd)
[ -f "$folder/flash.txt" ] && [ ! -L "$folder/flash.txt" ] ||
  fail "$folderarg no es una carpeta de flow.sh --flash (le falta" \
    "flash.txt): hazla con flow.sh --flash PLACA MODO IMAGEN --carpeta" \
    "$folderarg"
key() { keyof "$folder/flash.txt" "$1"; }
mode=$(key modo)
flashmode "$mode" "$(key colores)" "$(key umbral)" "$(key invertir)" ||
  fail "$folder/flash.txt no dice un modo de la flash: $mode"

tool pixraw pixraw
tool pixmem pixmem
image=$(realpath "$imagearg")

# The next picture's steps say nothing unless they fail: a step of its
# own in place of common.sh's.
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

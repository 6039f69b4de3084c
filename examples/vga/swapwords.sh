# shellcheck shell=bash
# The ROM contents of a design as the memories Yosys keeps hold them.
# Sourced by flow.sh, which builds an interchangeable iCE40 design on a
# random placeholder, and by swap.sh, which puts a picture in its place.
# The words themselves are pixmem's (pixmem vga), in the shape each tool
# reads; these functions only name the memories and move the files.
#
# icebram finds a memory in a routed .asc by its contents, one bit of 256
# words at a time, so the placeholder must have the shape of each memory
# that Yosys keeps, bit for bit: the row ROM whole, of a colour plane the
# 4-bit upper half the design reads (readmem.awk's lane 1), of an index
# ROM the lowest lane, of the index's width (lane 0, or the whole 8-bit
# word at 256 colours). Each is declared a whole number of 256 words deep,
# its words in the order GHDL wrote the table (memorias.txt says which).
# Its hex files hold one word a line, 4 bits a digit, so for icebram a
# width is a multiple of 4.
#
# The build these functions work on is the associative array build, which
# the caller declares: its board, mode, columns, rows, lane (a palette
# design's index width), pad (the depth the memories are a multiple of)
# and, from keptmemories, memories; pixmem is the path of pixmem.
declare -gA build

# keptmemories: build[memories], the memories Yosys keeps, as
# NAME:WIDTH:DEPTH:WORDS:ORDER separated by blanks, from memorias.txt:
# NAME.mem is the file readmem.awk wrote, WORDS the picture's words, DEPTH
# those padded to a multiple of build[pad], ORDER directo or inverso.
keptmemories() {
  local words depth names name order width kept=()
  case ${build[mode]} in
    mono)
      words=${build[rows]} width=${build[columns]} names=(rom1b_imagen)
      ;;
    color)
      words=$((build[columns] * build[rows])) width=4
      names=(romrojo8b_imagen_1 romverde8b_imagen_1 romazul8b_imagen_1)
      ;;
    paleta)
      words=$((build[columns] * build[rows])) width=${build[lane]}
      names=(rom8b_imagen_0)
      ((width < 8)) || names=(rom8b_imagen)
      ;;
  esac
  depth=$words
  ((build[pad] == 0)) ||
    depth=$(((words + build[pad] - 1) / build[pad] * build[pad]))
  for name in "${names[@]}"; do
    order=$(awk -v n="$name" '$1 == n { print $3 }' memorias.txt)
    kept+=("$name:$width:$depth:$words:$order")
  done
  build[memories]=${kept[*]}
}

# memorywords SHAPE RAW: pixmem's words of the picture in RAW for each
# kept memory, in pixmem vga's SHAPE, as NAME and the shape's extension.
memorywords() {
  local kept
  read -r -a kept <<<"${build[memories]}"
  local said
  # shellcheck disable=SC2154 # pixmem is the sourcing script's
  said=$("$pixmem" vga "$1" "${build[mode]}" "${build[columns]}" \
    "${build[rows]}" "$2" "${kept[@]}") || {
    echo "$said"
    return 1
  }
}

# placeholder: each kept memory's file replaced by random words, which
# stay beside the design as relleno_NAME.hex: the words of a picture of
# noise as deep as the memory, so that none of them is zero padding.
placeholder() {
  local memory name width depth noise=${build[columns]} rows samples=1
  local kept fake=()
  read -r -a kept <<<"${build[memories]}"
  [ "${build[mode]}" != color ] || samples=3
  for memory in "${kept[@]}"; do
    IFS=: read -r name width depth _ <<<"$memory"
    [ -f "$name.mem" ] || {
      echo "Error: readmem.awk no escribio $name.mem"
      return 1
    }
  done
  IFS=: read -r _ _ depth _ <<<"${kept[0]}"
  # A row ROM's word is a row; the other memories' a pixel, here of a
  # picture one pixel wide.
  rows=$depth
  [ "${build[mode]}" = mono ] || noise=1
  head -c $((noise * rows * samples)) /dev/urandom >relleno.raw || return 1
  for memory in "${kept[@]}"; do
    IFS=: read -r name width depth _ <<<"$memory"
    fake+=("$name:$width:$depth:$depth:directo")
  done
  "$pixmem" vga icebram "${build[mode]}" "$noise" "$rows" relleno.raw \
    "${fake[@]}" &&
    "$pixmem" vga readmemb "${build[mode]}" "$noise" "$rows" relleno.raw \
      "${fake[@]}" || return 1
  for memory in "${kept[@]}"; do
    name=${memory%%:*}
    mv -f "$name.hex" "relleno_$name.hex" && mv -f "$name.memb" "$name.mem" ||
      return 1
  done
  rm -f relleno.raw
}

# checkwords RAW: true when the words pixmem makes of the picture are,
# bit for bit, those GHDL wrote for each kept memory: the shape and the
# order are the design's.
checkwords() {
  local memory name kept
  read -r -a kept <<<"${build[memories]}"
  memorywords readmemb "$1" || return 1
  for memory in "${kept[@]}"; do
    name=${memory%%:*}
    cmp -s "$name.memb" "$name.mem" || {
      echo "Error: las palabras de $name.mem no son las de la imagen"
      return 1
    }
    rm "$name.memb"
  done
}

# swapin FROM.asc RAW TO.asc [FOLDER]: the routed placeholder design FROM
# with the picture in RAW in its memories, as TO; the placeholder's hex
# files are in FOLDER (default here). Each memory must be found once.
swapin() {
  local from=$1 placeholders=${4:-.} memory name n=0 kept
  read -r -a kept <<<"${build[memories]}"
  memorywords icebram "$2" || return 1
  cp "$from" swap0.asc || {
    echo "Error: no se puede copiar $from en $PWD"
    return 1
  }
  for memory in "${kept[@]}"; do
    name=${memory%%:*}
    icebram "$placeholders/relleno_$name.hex" "$name.hex" \
      <"swap$n.asc" >"swap$((n + 1)).asc" || {
      echo "Error: icebram no encuentra la memoria $name en $from, o no" \
        "puede escribir el diseno nuevo en $PWD"
      return 1
    }
    rm "swap$n.asc" "$name.hex"
    n=$((n + 1))
  done
  mv "swap$n.asc" "$3" || {
    echo "Error: no se puede renombrar swap$n.asc a $3"
    return 1
  }
}

# writeswapkeys PIXRAWFLAGS...: what swap.sh and the Basys 3 scripts need
# to know of the build, as key=value.
writeswapkeys() {
  {
    echo "placa=${build[board]}"
    echo "modo=${build[mode]}"
    echo "columnas=${build[columns]}"
    echo "filas=${build[rows]}"
    echo "pixraw=$*"
    echo "memorias=${build[memories]}"
  } >intercambio.txt
}

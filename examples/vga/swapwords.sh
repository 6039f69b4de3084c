# The ROM contents of a design as the memories Yosys keeps hold them.
# Sourced by flow.sh, which builds an interchangeable iCE40 design on a
# random placeholder, and by swap.sh, which puts a picture in its place.
#
# icebram finds a memory in a routed .asc by its contents, one bit of 256
# words at a time, so the placeholder must have the shape of each memory
# that Yosys keeps, bit for bit: the row ROM whole, of a colour plane the
# 4-bit upper half the design reads (readmem.awk's lane 1), of an index
# ROM the lowest lane, of the index's width (lane 0, or the whole 8-bit
# word at 256 colours), each declared
# a whole number of 256 words deep, its words in the order GHDL wrote the
# table (memorias.txt says which). Its hex files hold one word a line,
# 4 bits a digit, so for icebram a width is a multiple of 4.

# keptmemories MODE COLUMNS ROWS PAD [LANE]: the memories, in kept, as
# NAME:WIDTH:DEPTH:WORDS:ORDER, from memorias.txt: NAME.mem is the file
# readmem.awk wrote, WORDS the picture's words, DEPTH those padded to a
# multiple of PAD, ORDER directo or inverso; LANE is a palette design's
# index width (flow.sh's lane when not given).
keptmemories() {
  local words depth names name order width
  case $1 in
    mono) words=$3 names=(rom1b_imagen) width=$2 ;;
    color)
      words=$(($2 * $3)) width=4
      names=(romrojo8b_imagen_1 romverde8b_imagen_1 romazul8b_imagen_1)
      ;;
    paleta)
      words=$(($2 * $3)) width=${5:-$lane} names=(rom8b_imagen_0)
      ((width < 8)) || names=(rom8b_imagen)
      ;;
  esac
  depth=$words
  (($4 == 0)) || depth=$(((words + $4 - 1) / $4 * $4))
  kept=()
  for name in "${names[@]}"; do
    order=$(awk -v n="$name" '$1 == n { print $3 }' memorias.txt)
    kept+=("$name:$width:$depth:$words:$order")
  done
}

# Hex digits to bits, one word a line, the leading bits past WIDTH off.
hex2bin='BEGIN {
    for (i = 0; i < 16; i++) {
      b = ""
      for (k = 8; k >= 1; k = k / 2) b = b (int(i / k) % 2)
      bits[sprintf("%x", i)] = b
    }
  }
  { s = ""; w = tolower($0)
    for (i = 1; i <= length(w); i++) s = s bits[substr(w, i, 1)]
    print substr(s, length(s) - width + 1) }'

# placeholder: each kept memory's file replaced by random words, which
# stay beside the design as relleno_NAME.hex.
placeholder() {
  local memory name width depth
  for memory in "${kept[@]}"; do
    IFS=: read -r name width depth _ <<<"$memory"
    [ -f "$name.mem" ] || {
      echo "Error: readmem.awk no escribio $name.mem"
      return 1
    }
    icebram -g "$width" "$depth" >"relleno_$name.hex" &&
      awk -v width="$width" "$hex2bin" "relleno_$name.hex" >"$name.mem" ||
      return 1
  done
}

# romwords MODE COLUMNS RAW: the picture's words for each kept memory, as
# NAME.hex: a row's pixels, the leftmost the most significant bit, 1 from
# sample 128 up, as pixmono 1 makes them; a pixel's upper 4 bits of each
# plane, as the colour design reads them; a pixel's index, of which the
# palette design reads the WIDTH lowest bits (all of them, since pixraw
# writes every index below the palette's size). In the memory's order, and the
# words past the picture zero.
romwords() {
  local memory name width depth words order plane=0
  for memory in "${kept[@]}"; do
    IFS=: read -r name width depth words order <<<"$memory"
    case $1 in
      mono)
        od -An -v -tu1 -w"$2" "$3" | awk '
          { s = ""
            for (i = 1; i <= NF; i++) s = s ($i >= 128 ? 1 : 0)
            while (length(s) % 4) s = "0" s
            h = ""
            for (i = 1; i <= length(s); i += 4) {
              d = substr(s, i, 1) * 8 + substr(s, i + 1, 1) * 4
              h = h sprintf("%x", d + substr(s, i + 2, 1) * 2 + substr(s, i + 3, 1))
            }
            print h }'
        ;;
      color)
        od -An -v -tu1 -w3 "$3" |
          awk -v p=$((plane + 1)) '{ printf "%x\n", int($p / 16) }'
        ;;
      paleta)
        od -An -v -tu1 -w1 "$3" | awk -v width="$width" '
          { printf (width > 4 ? "%02x\n" : "%x\n"), $1 % 2 ^ width }'
        ;;
    esac >"$name.words" || {
      echo "Error: no se pueden escribir las palabras de $name en $PWD"
      return 1
    }
    plane=$((plane + 1))
    [ "$(wc -l <"$name.words")" -eq "$words" ] || {
      echo "Error: la imagen no tiene las $words palabras de $name"
      return 1
    }
    # The order is checked here, outside the pipeline, whose subshells
    # would take a failure with them.
    [ "$order" = directo ] || [ "$order" = inverso ] || {
      echo "Error: no se sabe en que orden lee el diseno la memoria $name"
      return 1
    }
    if [ "$order" = directo ]; then
      cat "$name.words"
    else
      tac "$name.words"
    fi | awk -v depth="$depth" '{ print; z = $0 } END {
      gsub(/./, "0", z); for (; NR < depth; NR++) print z }' >"$name.hex" || {
      echo "Error: no se puede escribir $name.hex en $PWD"
      return 1
    }
    rm "$name.words"
  done
}

# checkwords MODE COLUMNS RAW: true when the words romwords makes of the
# picture are, bit for bit, those GHDL wrote for each kept memory: the
# shape and the order are the design's.
checkwords() {
  local memory name width
  romwords "$@" || return 1
  for memory in "${kept[@]}"; do
    IFS=: read -r name width _ <<<"$memory"
    awk -v width="$width" "$hex2bin" "$name.hex" | cmp -s - "$name.mem" || {
      echo "Error: las palabras de $name.mem no son las de la imagen"
      return 1
    }
    rm "$name.hex"
  done
}

# swapin FROM.asc RAW TO.asc [FOLDER]: the routed placeholder design FROM
# with the picture in RAW in its memories, as TO; the placeholder's hex
# files are in FOLDER (default here). Each memory must be found once.
swapin() {
  local from=$1 placeholders=${4:-.} memory name n=0
  romwords "$mode" "$columns" "$2" || return 1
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

# writeswapkeys: what swap.sh and the Basys 3 scripts need to know of the
# build, as key=value.
writeswapkeys() {
  {
    echo "placa=$board"
    echo "modo=$mode"
    echo "columnas=$columns"
    echo "filas=$rows"
    echo "pixraw=${rawflags[*]}"
    echo "memorias=${kept[*]}"
  } >intercambio.txt
}

# scriptname SCRIPT COMMAND: how a hint names the script SCRIPT beside
# this one: COMMAND, the name the package puts on the PATH, when that is
# this very script, so that the hint works when pasted as it is; the
# script's own path otherwise.
scriptname() {
  local found
  found=$(command -v "$2" 2>/dev/null) &&
    [ "$(realpath "$found" 2>/dev/null)" = "$here/$1" ] && {
    echo "$2"
    return
  }
  printf '%q\n' "$here/$1"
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
  local file done=()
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
      for file in "${done[@]}"; do
        if [ -e "antes.$file" ]; then
          mv -f "antes.$file" "$folder/$file"
        else
          rm -f "$folder/$file"
        fi
      done
      fail "no se pueden poner los ficheros nuevos en $folder: quedan" \
        "los de antes"
    fi
  done
}

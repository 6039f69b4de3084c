# The ROM contents of an interchangeable iCE40 design as icebram reads
# them. Sourced by flow.sh, which builds the design on a random
# placeholder, and by swap.sh, which puts a picture in its place.
#
# icebram finds a memory in a routed .asc by its contents, one bit of 256
# words at a time, so the placeholder must have the shape of each memory
# that Yosys keeps, bit for bit: the row ROM whole, of a colour plane the
# 4-bit upper half the design reads (readmem.awk's lane 1), each declared
# a whole number of 256 words deep. Its hex files hold one word a line,
# 4 bits a digit, so a width is a multiple of 4.

# keptmemories MODE COLUMNS ROWS PAD: the memories, as NAME:WIDTH:DEPTH
# in kept; NAME.mem is the file readmem.awk writes for it.
keptmemories() {
  local words
  case $1 in
    mono) words=$3 ;;
    color) words=$(($2 * $3)) ;;
  esac
  (($4 == 0)) || words=$(((words + $4 - 1) / $4 * $4))
  case $1 in
    mono) kept=("rom1b_imagen:$2:$words") ;;
    color)
      kept=("romrojo8b_imagen_1:4:$words" "romverde8b_imagen_1:4:$words"
        "romazul8b_imagen_1:4:$words")
      ;;
  esac
}

# Hex digits to bits, one word a line.
hex2bin='BEGIN {
    for (i = 0; i < 16; i++) {
      b = ""
      for (k = 8; k >= 1; k = k / 2) b = b (int(i / k) % 2)
      bits[sprintf("%x", i)] = b
    }
  }
  { s = ""; w = tolower($0)
    for (i = 1; i <= length(w); i++) s = s bits[substr(w, i, 1)]
    print s }'

# placeholder: each kept memory's file replaced by random words, which
# stay beside the design as relleno_NAME.hex.
placeholder() {
  local memory name width depth
  for memory in "${kept[@]}"; do
    IFS=: read -r name width depth <<<"$memory"
    [ -f "$name.mem" ] || {
      echo "Error: readmem.awk no escribio $name.mem"
      return 1
    }
    icebram -g "$width" "$depth" >"relleno_$name.hex" &&
      awk "$hex2bin" "relleno_$name.hex" >"$name.mem" || return 1
  done
}

# romwords MODE COLUMNS ROWS RAW: the picture's words for each kept
# memory, as NAME.hex: a row's pixels, the leftmost the most significant
# bit, 1 from sample 128 up, as pixmono 1 makes them; a pixel's upper 4
# bits of each plane, as the colour design reads them. The words past the
# picture are zero.
romwords() {
  local name width depth
  IFS=: read -r name width depth <<<"${kept[0]}"
  case $1 in
    mono)
      od -An -v -tu1 -w"$2" "$4" | awk -v out="$name.hex" -v depth="$depth" '
        { s = ""
          for (i = 1; i <= NF; i += 4)
            s = s sprintf("%x", ($i >= 128) * 8 + ($(i + 1) >= 128) * 4 +
                                ($(i + 2) >= 128) * 2 + ($(i + 3) >= 128))
          print s > out; n++; zero = s; gsub(/./, "0", zero) }
        END { for (; n < depth; n++) print zero > out }'
      ;;
    color)
      od -An -v -tu1 -w3 "$4" | awk -v depth="$depth" \
        -v r="${kept[0]%%:*}.hex" -v g="${kept[1]%%:*}.hex" \
        -v b="${kept[2]%%:*}.hex" '
        { printf "%x\n", int($1 / 16) > r
          printf "%x\n", int($2 / 16) > g
          printf "%x\n", int($3 / 16) > b; n++ }
        END { for (; n < depth; n++) { print 0 > r; print 0 > g; print 0 > b } }'
      ;;
  esac
}

# swapin FROM.asc RAW TO.asc [FOLDER]: the routed placeholder design FROM
# with the picture in RAW in its memories, as TO; the placeholder's hex
# files are in FOLDER (default here). Each memory must be found once.
swapin() {
  local from=$1 placeholders=${4:-.} memory name n=0
  romwords "$mode" "$columns" "$rows" "$2" || return 1
  cp "$from" swap0.asc
  for memory in "${kept[@]}"; do
    name=${memory%%:*}
    icebram "$placeholders/relleno_$name.hex" "$name.hex" \
      <"swap$n.asc" >"swap$((n + 1)).asc" || {
      echo "Error: icebram no encuentra la memoria $name en $from"
      return 1
    }
    rm "swap$n.asc"
    n=$((n + 1))
  done
  mv "swap$n.asc" "$3"
}

# writeswapkeys: what swap.sh needs to know of the build, as key=value.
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

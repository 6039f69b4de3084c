# What a design needs of a board's block RAM, from the picture's size alone.
# Sourced by flow.sh; the functions set variables rather than print, so
# that the search for the largest size forks nothing.
#
# A ROM of DEPTH words of WIDTH bits takes, in a block shape of d words of
# w bits, ceil(WIDTH / w) x ceil(DEPTH / d) blocks; the cheapest shape is
# the count. A one-bit design is one row ROM, COLUMNS bits wide and ROWS
# deep; a colour design three pixel ROMs of COLUMNS x ROWS words, of which
# the design reads, and Yosys and Vivado are given, the top 4 bits; a
# palette design one index ROM of COLUMNS x ROWS words, of which the
# design reads, and Yosys and Vivado are given, the lane of the index's
# width (romlane), its palette in logic, where its few words cost no block.
#
# Where the numbers come from:
# - iCE40: the shapes of the SB_RAM40_4K are the ones Yosys maps ROMs onto,
#   and its count is what nextpnr places (the flow's tests compare them).
# - Artix-7: the RAMB18E1 and RAMB36E1 aspect ratios of the 7-series
#   memory guide, the count Vivado needs for a memory of that shape. Yosys
#   packs narrow words tighter (4-bit words into the parity bits of the
#   9- and 18-bit shapes), so its own count, which the flow also reports,
#   can be lower; the rules' count is the one that must fit.
# - Small ROMs: GHDL writes a ROM of one word, or of 32 bits or fewer, as
#   logic, so that no memory reaches Yosys and no block is used (for a
#   colour plane or an index ROM the bits are those of GHDL's 8-bit words).
# - The palette design on the Artix-7: the count is the rules' for the
#   index lane, as for a colour plane (4096 words of 4 bits, or 8192 of 2,
#   to a RAMB18). Yosys packs the index ROM tighter still, over the parity
#   bits of the RAMB36's 4096 x 9 shape (68 RAMB18 for a 640 x 480 picture
#   of 16 colours, where the rules give 75); the flow reports both.

# The boards' block RAM, from blockram.txt beside this file: the blocks
# of each board in boardcount, a block's bits in boardbits, its shapes as
# words:bits:cost (the cost in the unit the board counts) in the array
# shapes_BOARD.
# iCE40: the 4 Kbit SB_RAM40_4K, whose narrowest shape, 2048 x 2, Yosys
# also fills with a one-bit ROM of 4096 words (a palette of two colours'
# index). Artix-7: the RAMB18E1 (18 Kbit) and the RAMB36E1, which counts
# as two.
declare -A boardcount boardbits
while read -r name count bits shapes; do
  case $name in '' | '#'*) continue ;; esac
  boardcount[$name]=$count boardbits[$name]=$bits
  read -r -a "shapes_$name" <<<"$shapes"
done <"$(dirname "${BASH_SOURCE[0]}")/blockram.txt"

# romblocks BOARD DEPTH WIDTH: the fewest blocks that hold the ROM, in
# romcount.
romblocks() {
  local shape d w c n
  local -n shapes=shapes_$1
  romcount=-1
  for shape in "${shapes[@]}"; do
    d=${shape%%:*} c=${shape##*:}
    w=${shape#*:} w=${w%:*}
    n=$(((($3 + w - 1) / w) * (($2 + d - 1) / d) * c))
    ((romcount >= 0 && romcount <= n)) || romcount=$n
  done
}

# logicrom WORDS BITS: true when GHDL writes that ROM as logic.
logicrom() {
  (($1 == 1 || $1 * $2 <= 32))
}

# blocks BOARD MODE COLUMNS ROWS: the blocks the design needs, in need. A
# palette design's colours are those of the caller's colors (16 when it
# has none).
blocks() {
  case $2 in
    mono)
      need=0
      logicrom "$4" "$3" || { romblocks "$1" "$4" "$3" && need=$romcount; }
      ;;
    color)
      need=0
      logicrom $(($3 * $4)) 8 ||
        { romblocks "$1" $(($3 * $4)) 4 && need=$((3 * romcount)); }
      ;;
    paleta)
      need=0
      romlane paleta "${colors:-16}"
      logicrom $(($3 * $4)) 8 ||
        { romblocks "$1" $(($3 * $4)) "$lanebits" && need=$romcount; }
      ;;
  esac
}

# boardblocks BOARD: the blocks the board has; blockname BOARD: their kind.
boardblocks() {
  echo "${boardcount[$1]}"
}
blockname() {
  [ "$1" = basys3 ] && echo "RAMB18, 18 Kbit" || echo "SB_RAM40_4K, 4 Kbit"
}

# largestfit BOARD MODE COLUMNS ROWS [MAXCOLUMNS MAXROWS [STEP]]: the
# largest size (by pixels) of the picture's aspect, no larger than the
# picture or the maxima, its columns a multiple of STEP, whose design fits
# the board, as COLxFIL in fitted (empty when none does). A size is of the aspect of C x R when one scale s gives both
# within a pixel: |c - s C| < 1 and |r - s R| < 1, so 512 x 256 is of the
# aspect of 512 x 257. The count only grows with the size, so for each
# column count the first row count that fits is its largest.
largestfit() {
  local C=$3 R=$4 maxc=${5:-$3} maxr=${6:-$4} step=${7:-1} have best=0
  local c r lo hi
  have=$(boardblocks "$1")
  fitted=
  ((maxc <= C)) || maxc=$C
  ((maxr <= R)) || maxr=$R
  for ((c = maxc; c >= 1; c--)); do
    # (r - 1) / R < (c + 1) / C and (c - 1) / C < (r + 1) / R.
    hi=$((((c + 1) * R + C - 1) / C))
    ((hi <= maxr)) || hi=$maxr
    ((c * hi > best)) || break
    ((c % step == 0)) || continue
    lo=$(((c - 1) * R - C))
    ((lo < 0)) && lo=1 || lo=$((lo / C + 1))
    for ((r = hi; r >= lo; r--)); do
      blocks "$1" "$2" "$c" "$r"
      if ((need <= have)); then
        if ((c * r > best)); then
          best=$((c * r))
          fitted=${c}x$r
        fi
        break
      fi
    done
  done
}

# romlane MODE COLORS: the width of the lanes that flow.sh stores a
# design's ROMs in (readmem.awk), 0 for whole words, in lanebits. An index
# of COLORS colours needs the bits of COLORS - 1; it is stored in the
# narrowest lane of 1, 2, 4 or 8 bits that holds them, which divides the
# ROM's 8 bits.
romlane() {
  case $1 in
    mono) lanebits=0 ;;
    color) lanebits=4 ;;
    paleta)
      lanebits=1
      while (((1 << lanebits) < $2)); do lanebits=$((lanebits * 2)); done
      ;;
  esac
}

# sameaspect C R COLUMNS ROWS: true when COLUMNS x ROWS is of the aspect
# of C x R, by largestfit's rule: one scale s gives both within a pixel,
# (COLUMNS - 1) / C < (ROWS + 1) / R and (ROWS - 1) / R < (COLUMNS + 1) / C.
sameaspect() {
  ((($3 - 1) * $2 < ($4 + 1) * $1 && ($4 - 1) * $1 < ($3 + 1) * $2))
}

# inside C R COLUMNS ROWS: the largest size of the aspect of C x R inside
# COLUMNS x ROWS, the side that limits it whole and the other rounded to
# the nearest pixel, as COLxFIL in fitted.
inside() {
  local c r
  if (($1 * $4 >= $2 * $3)); then
    c=$3 r=$(((2 * $3 * $2 + $1) / (2 * $1)))
  else
    r=$4 c=$(((2 * $4 * $1 + $2) / (2 * $2)))
  fi
  ((c >= 1)) || c=1
  ((r >= 1)) || r=1
  ((c <= $3)) || c=$3
  ((r <= $4)) || r=$4
  fitted=${c}x$r
}

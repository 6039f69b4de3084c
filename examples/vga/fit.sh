# shellcheck shell=bash
# What a design needs of a board's block RAM, from the picture's size alone.
# Sourced by flow.sh and swap.sh. The functions leave their results in the
# associative array fit rather than print them, so that the search for
# the largest size forks nothing: fit[blocks] (blocks), fit[romblocks]
# (romblocks), fit[size] (largestfit, inside) and fit[lane] (romlane).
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
# of each board in boardcount, its shapes as words:bits:cost (the cost in
# the unit the board counts) in the array shapes_BOARD. A block's bits,
# the third word, are for pixraw's table, not for the count here.
# iCE40: the 4 Kbit SB_RAM40_4K, whose narrowest shape, 2048 x 2, Yosys
# also fills with a one-bit ROM of 4096 words (a palette of two colours'
# index). Artix-7: the RAMB18E1 (18 Kbit) and the RAMB36E1, which counts
# as two.
declare -gA fit=() boardcount=()
while read -r name count _ shapes; do
  case $name in '' | '#'*) continue ;; esac
  boardcount[$name]=$count
  read -r -a "shapes_$name" <<<"$shapes"
done <"$(dirname "${BASH_SOURCE[0]}")/blockram.txt"

# romblocks BOARD DEPTH WIDTH: the fewest blocks that hold the ROM, in
# fit[romblocks].
romblocks() {
  local shape d w c n least=-1
  local -n shapes=shapes_$1
  for shape in "${shapes[@]}"; do
    d=${shape%%:*} c=${shape##*:}
    w=${shape#*:} w=${w%:*}
    n=$(((($3 + w - 1) / w) * (($2 + d - 1) / d) * c))
    ((least >= 0 && least <= n)) || least=$n
  done
  fit[romblocks]=$least
}

# logicrom WORDS BITS: true when GHDL writes that ROM as logic.
logicrom() {
  (($1 == 1 || $1 * $2 <= 32))
}

# blocks BOARD MODE COLUMNS ROWS [COLORS]: the blocks the design needs,
# in fit[blocks]; a palette design's of COLORS colours (default 16).
blocks() {
  fit[blocks]=0
  case $2 in
    mono)
      logicrom "$4" "$3" ||
        { romblocks "$1" "$4" "$3" && fit[blocks]=${fit[romblocks]}; }
      ;;
    color)
      logicrom $(($3 * $4)) 8 || {
        romblocks "$1" $(($3 * $4)) 4 &&
          fit[blocks]=$((3 * fit[romblocks]))
      }
      ;;
    paleta)
      romlane paleta "${5:-16}"
      logicrom $(($3 * $4)) 8 || {
        romblocks "$1" $(($3 * $4)) "${fit[lane]}" &&
          fit[blocks]=${fit[romblocks]}
      }
      ;;
  esac
}

# blockname BOARD: the kind of the board's blocks (boardcount[BOARD] is
# how many it has).
blockname() {
  [ "$1" = basys3 ] && echo "RAMB18, 18 Kbit" || echo "SB_RAM40_4K, 4 Kbit"
}

# largestfit BOARD MODE COLUMNS ROWS [MAXCOLUMNS MAXROWS [STEP [COLORS]]]:
# the largest size (by pixels) of the picture's aspect, no larger than
# the picture or the maxima, its columns a multiple of STEP, whose design
# (of COLORS colours, for a palette) fits the board, as COLxFIL in
# fit[size] (empty when none does).
#
# A size is of the aspect of C x R when one scale s gives both within a
# pixel: |c - s C| < 1 and |r - s R| < 1, so 512 x 256 is of the aspect
# of 512 x 257. The count only grows with the size, so for each column
# count the first row count that fits is its largest.
largestfit() {
  local C=$3 R=$4 maxc=${5:-$3} maxr=${6:-$4} step=${7:-1} colors=${8:-16}
  local have=${boardcount[$1]} best=0 c r lo hi
  fit[size]=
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
      blocks "$1" "$2" "$c" "$r" "$colors"
      if ((fit[blocks] <= have)); then
        if ((c * r > best)); then
          best=$((c * r))
          fit[size]=${c}x$r
        fi
        break
      fi
    done
  done
}

# indexbits COLORS: the bits of an index of COLORS colours, those of
# COLORS - 1 and at least one, in fit[index]: the flow's one count of
# them (vga_indexed.vhd's K is the same count, width(COLORS)).
indexbits() {
  fit[index]=1
  while (((1 << fit[index]) < $1)); do fit[index]=$((fit[index] + 1)); done
}

# romlane MODE COLORS: the width of the lanes that flow.sh stores a
# design's ROMs in (readmem.awk), 0 for whole words, in fit[lane]. An
# index is stored in the narrowest lane of 1, 2, 4 or 8 bits that holds
# its indexbits, which divides the ROM's 8 bits.
romlane() {
  case $1 in
    mono) fit[lane]=0 ;;
    color) fit[lane]=4 ;;
    paleta)
      indexbits "$2"
      fit[lane]=1
      while ((fit[lane] < fit[index])); do fit[lane]=$((fit[lane] * 2)); done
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
# the nearest pixel, as COLxFIL in fit[size].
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
  fit[size]=${c}x$r
}

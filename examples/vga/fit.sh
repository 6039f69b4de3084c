# What a design needs of a board's block RAM, from the picture's size alone,
# with the block shapes that Yosys maps ROMs onto. Sourced by flow.sh.
#
# A ROM of DEPTH words of WIDTH bits takes, in a block shape of d words of
# w bits, ceil(WIDTH / w) x ceil(DEPTH / d) blocks; Yosys picks the
# cheapest shape. A one-bit design is one row ROM, COLUMNS bits wide and
# ROWS deep; a colour design three pixel ROMs of COLUMNS x ROWS words, of
# which the design reads and Yosys keeps the top 4 bits (a ROM of a word
# or two becomes logic and takes none). On the Artix-7, Yosys packs such
# narrow words into the RAMB18's 9- and 18-bit shapes, parity bits
# included, so that a plane takes its bits over 18 Kbit a block.

# Shapes as words:bits:cost, the cost in the unit the board counts.
# iCE40: the 4 Kbit SB_RAM40_4K, whose narrowest shape, 2048 x 2, Yosys
# also fills with a one-bit ROM of 4096 words. Artix-7: the RAMB18E1 (18
# Kbit) and the RAMB36E1, which counts as two.
ice40shapes="256:16:1 512:8:1 1024:4:1 2048:2:1 4096:1:1"
xc7shapes="16384:1:1 8192:2:1 4096:4:1 2048:9:1 1024:18:1 512:36:1
  32768:1:2 16384:2:2 8192:4:2 4096:9:2 2048:18:2 1024:36:2 512:72:2"

# romblocks BOARD DEPTH WIDTH: the fewest blocks that hold the ROM.
romblocks() {
  local shapes best=-1 shape d w c n
  [ "$1" = basys3 ] && shapes=$xc7shapes || shapes=$ice40shapes
  for shape in $shapes; do
    IFS=: read -r d w c <<<"$shape"
    n=$(((($3 + w - 1) / w) * (($2 + d - 1) / d) * c))
    ((best >= 0 && best <= n)) || best=$n
  done
  echo "$best"
}

# blocks BOARD VARIANT COLUMNS ROWS [COLORS]: the blocks the design needs.
blocks() {
  local plane packed
  if [ "$2" = paleta ]; then
    paletteblocks "$1" "$3" "$4" "$5"
    return
  fi
  if [ "$2" = mono ]; then
    romblocks "$1" "$4" "$3"
    return
  fi
  plane=$(romblocks "$1" $(($3 * $4)) 4)
  if [ "$1" = basys3 ]; then
    packed=$(((4 * $3 * $4 + 18431) / 18432))
    ((packed >= plane)) || plane=$packed
  fi
  echo $((3 * plane))
}

# boardblocks BOARD: the blocks the board has; blockname BOARD: their kind.
boardblocks() {
  case $1 in
    icebreaker) echo 30 ;;
    hx8k) echo 32 ;;
    basys3) echo 100 ;;
  esac
}
blockname() {
  [ "$1" = basys3 ] && echo "RAMB18, 18 Kbit" || echo "SB_RAM40_4K, 4 Kbit"
}

# largestfit BOARD VARIANT COLUMNS ROWS [COLORS]: the largest COLxFIL of
# about the same aspect whose design fits the board.
largestfit() {
  local c r have=$(boardblocks "$1")
  for ((c = $3; c >= 1; c--)); do
    r=$(((c * $4 + $3 / 2) / $3))
    ((r >= 1)) || r=1
    if (($(blocks "$1" "$2" "$c" "$r" "${5:-}") <= have)); then
      echo "${c}x$r"
      return
    fi
  done
  echo 1x1
}

# paletteblocks BOARD COLUMNS ROWS COLORS: the blocks of the palette
# design, its index ROM alone (the palette stays in logic): COLUMNS x ROWS
# words of the index's stored width. On the Artix-7 Yosys packs such a ROM
# over the parity bits too, in one RAMB18 when it fits there, and
# otherwise, from a few blocks on, mostly in RAMB36 of 4096 rows of 9 bits,
# the ROM's words laid out 4096 to a column of their width: the count
# below. Where Yosys finds a layout in RAMB18 that is cheaper still, it
# takes a block or two fewer.
paletteblocks() {
  local bits depth
  bits=$(romlane paleta "$4") depth=$(($2 * $3))
  if [ "$1" != basys3 ]; then
    romblocks "$1" "$depth" "$bits"
  elif ((bits * depth <= 18432)); then
    echo 1
  else
    echo $((2 * ((bits * ((depth + 4095) / 4096) + 8) / 9)))
  fi
}

# romlane VARIANT COLORS: the width of the lanes that flow.sh stores a
# design's ROMs in (readmem.awk), 0 for whole words. An index of COLORS
# colours needs the bits of COLORS - 1; it is stored in the narrowest lane
# of 1, 2, 4 or 8 bits that holds them, which divides the ROM's 8 bits.
romlane() {
  local bits=1
  case $1 in
    mono) echo 0 ;;
    color) echo 4 ;;
    paleta)
      while (((1 << bits) < $2)); do bits=$((bits * 2)); done
      echo "$bits"
      ;;
  esac
}

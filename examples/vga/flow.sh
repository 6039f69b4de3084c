#!/usr/bin/env bash
# From a picture to a bitstream: pixraw, pixmono or pixeltriad, GHDL to
# Verilog, Yosys, and for the iCE40 boards nextpnr and icepack; for the
# Basys 3, Yosys's mapping and the files and scripts for Vivado.
#
#   flow.sh [OPTIONS] BOARD MODE IMAGE [COLxFIL] [FOLDER]
#
# BOARD is icebreaker (UP5K), hx8k or basys3; MODE is mono (one-bit row
# ROM, dithered unless --umbral), color (three 8-bit pixel ROMs, RGB444) or
# paleta (a ROM of one index a pixel and a palette of N colours in three
# ROMs).
# Options, each also as --name=VALUE:
#   --tamano COLxFIL   resize the picture first (the same as the 4th word);
#                      without it the flow picks the largest size of the
#                      picture's aspect that fits the screen and the board
#   --carpeta FOLDER   the work folder (the same as the 5th word; default
#                      vga-BOARD-MODE)
#   --umbral N         mono: white from sample N up, no dithering
#   --invertir         mono: black and white swapped
#   --colores N        paleta: the palette's size, 2 to 256 (default 16)
#   --simular          simulate one frame instead, written to frame.png
#   --intercambiable   iCE40: ROMs with a random placeholder that swap.sh
#                      later replaces in the routed design, in a second
#
# Before any synthesis the flow checks that the ROM bits fit the board's
# block RAM. The work goes into FOLDER, replaced as a whole only when
# every step succeeds. The tools come from PATH, or from the folder
# PIXROM_BIN names.
#
# This script is the flow's outline; each part is a script of its own
# beside it: flowargs.sh reads the command line, flowfit.sh fits the
# picture and writes its ROMs, flowsim.sh simulates a frame, flowsynth.sh
# synthesises for a board, flowbasys3.sh and flowice40.sh build for it;
# common.sh holds what every script of the flow shares.
set -euo pipefail

# The flash design (vga_flash.vhd) has a flow of its own: flow.sh --flash
# BOARD MODE IMAGE [options].
if [ "${1:-}" = --flash ]; then
  shift
  exec "$(dirname "$(realpath "$0")")/flash.sh" "$@"
fi

# The scripts and designs beside this one, also when it is run through a
# link (the package's pixrom-vga).
here=$(dirname "$(realpath "$0")")
# shellcheck source=examples/vga/common.sh
source "$here/common.sh"
# shellcheck source=examples/vga/fit.sh
source "$here/fit.sh"
# shellcheck source=examples/vga/swapwords.sh
source "$here/swapwords.sh"
# shellcheck source=examples/vga/flashpicture.sh
source "$here/flashpicture.sh"
# The steps whose logs a failed run keeps beside the result, and a good
# one removes.
steps=(pixraw rom paleta ghdl palabras relleno yosys nextpnr icebram icepack
  ghdl-sim png)

# shellcheck source=examples/vga/flowargs.sh
source "$here/flowargs.sh"
# shellcheck source=examples/vga/flowfit.sh
source "$here/flowfit.sh"

# The pixel clock that the sources make: the iCE40 PLL's 12 MHz x
# (DIVF + 1) / (2^DIVQ x (DIVR + 1)), the Basys 3's 100 MHz over the
# clocks of its enable.
divide=$(sed -n 's/^ *constant DIVIDE : positive := \([0-9]*\);.*/\1/p' \
  "$here/basys3.vhd")
[[ $divide =~ ^[1-9][0-9]*$ ]] ||
  fail "no se lee el divisor DIVIDE del reloj en $here/basys3.vhd"
# pllbits NAME: the PLL's parameter NAME as a number; false when the
# source does not give it.
pllbits() {
  local bits
  bits=$(sed -n "s/.*$1 => \"\([01]*\)\".*/\1/p" "$here/ice40_pll.vhd")
  [[ $bits =~ ^[01]{1,7}$ ]] && echo $((2#$bits))
}
# mhz NUMERATOR DENOMINATOR: the quotient to the kHz, 25.000 as 25.0.
mhz() {
  awk -v n="$1" -v d="$2" 'BEGIN { s = sprintf("%.3f", n / d)
    sub(/0+$/, "", s); sub(/\.$/, ".0", s); print s }'
}
declare -A pll=()
if [ "${build[board]}" = basys3 ]; then
  pixelclock=$(mhz 100 "$divide")
else
  for name in DIVF DIVQ DIVR; do
    pll[$name]=$(pllbits $name) ||
      fail "no se lee el parametro $name del PLL en $here/ice40_pll.vhd"
  done
  pixelclock=$(mhz $((12 * (pll[DIVF] + 1))) \
    $(((1 << pll[DIVQ]) * (pll[DIVR] + 1))))
fi

if ${opt[simulate]}; then
  # shellcheck source=examples/vga/flowsim.sh
  source "$here/flowsim.sh"
  exit 0
fi
# shellcheck source=examples/vga/flowsynth.sh
source "$here/flowsynth.sh"
if [ "${build[board]}" = basys3 ]; then
  # shellcheck source=examples/vga/flowbasys3.sh
  source "$here/flowbasys3.sh"
else
  # shellcheck source=examples/vga/flowice40.sh
  source "$here/flowice40.sh"
fi

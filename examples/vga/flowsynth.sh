# shellcheck shell=bash disable=SC2154,SC2034
# (A part of a script, checked alone: its variables are set and read
# by the scripts beside it.)
# flow.sh's synthesis for a board, sourced by it: GHDL's Verilog of the
# design in its board's wrapper, the ROMs' words to $readmemb files
# (readmem.awk), what a later picture needs to know of the build
# (intercambio.txt) and Yosys's marks for the ROMs.

if [ "${build[board]}" = basys3 ]; then
  top=basys3_board wrapper=$here/basys3.vhd
else
  top=ice40_board wrapper=$here/ice40_pll.vhd
fi
# An interchangeable design's memories are a whole number of icebram's
# 256 words deep.
! ${opt[swappable]} || build[pad]=256
synth() {
  ghdl -a --std=08 "${design[@]}" "$wrapper" &&
    ghdl --synth --std=08 -gCOLUMNS="${build[columns]}" \
      -gROWS="${build[rows]}" -gCOLORS="${build[colors]}" --out=verilog \
      "$top" >ghdl.v &&
    # GHDL writes an empty module for each primitive it leaves to Yosys;
    # the PLL takes its reference from the fabric where the clock pin is
    # not its pad (ice40_pll.vhd); the ROMs' contents go to $readmemb
    # files, each colour plane as two 4-bit halves of which the design
    # reads only the upper, an index ROM as lanes of the index's width of
    # which it reads the lowest. A palette's memories are marked for
    # Vivado's LUTs (Yosys's own marks come in its script).
    sed -e '/^module SB_PLL40_/,/^endmodule/d' "${pllcore[@]}" ghdl.v |
    awk -v lane="${build[lane]}" -v pad="${build[pad]}" \
      -f "$here/readmem.awk" |
    sed -e '/^module rom\(rojo\|verde\|azul\)8b_imagen_paleta/,/^endmodule/{
      s|^\(  reg .* // memory\)$|  (* rom_style = "distributed" *)\n\1|; }' \
      >top.v
}
step ghdl synth
rm -f ghdl.v
# The memories Yosys keeps, and what swap.sh needs to know of the build.
keptmemories
writeswapkeys "${rawflags[@]}"
# The words a later picture brings must be put where GHDL put the
# picture's: checked on the picture itself.
if ${opt[swappable]} || [ "${build[board]}" = basys3 ]; then
  step palabras checkwords imagen.raw
fi

# Yosys keeps small ROMs in logic by its own cost model; the ROMs are
# marked for block RAM between the steps that find and map memories, a
# palette's for logic.
style="setattr -set rom_style \"block\" t:\$mem_v2;"
if [ "${build[mode]}" = paleta ]; then
  style+=" setattr -set rom_style \"logic\" c:image.romr.* c:image.romg.*"
  style+=" c:image.romb.*;"
fi

# The Basys 3 design from sources to bitstream, in the folder where flow.sh
# left it (the current folder):
#   vivado -mode batch -source basys3_build.tcl
# Vivado reads top.v, the Verilog that Yosys mapped: GHDL's synthesis of
# the design at the picture's size, each ROM's words in a .mem file and a
# colour plane as two 4-bit halves of which the design reads the upper,
# an index ROM as lanes of the index's width of which it reads the lowest,
# so that Vivado keeps memories of the shape the flow's fit check counts by
# the 7-series RAMB18 rules; a palette's memories carry rom_style
# "distributed", so that they stay in LUTs as the fit check counts them. Writes top.bit, the timing and
# utilisation reports, and top.mmi, the map of the picture's memories in
# the block RAM that basys3_update.tcl gives updatemem.
if {[llength $argv] != 0} {
  error "uso: vivado -mode batch -source basys3_build.tcl (en la carpeta\
    de flow.sh)"
}
set here [file dirname [file normalize [info script]]]
source $here/basys3_memories.tcl

read_verilog top.v
# The ROMs' words, not the files basys3_update.tcl writes for updatemem.
read_mem [lsearch -all -inline -not -glob [glob *.mem] *.update.mem]
read_xdc $here/basys3.xdc

synth_design -top basys3_board -part xc7a35tcpg236-1
opt_design
place_design
route_design
report_utilization -file utilization.txt
report_timing_summary -file timing.txt
write_bitstream -force top.bit
writemmi top.mmi xc7a35tcpg236-1

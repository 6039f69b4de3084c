# The Basys 3 design from sources to bitstream, in the folder where flow.sh
# left the ROMs (the current folder):
#   vivado -mode batch -source basys3_build.tcl -tclargs COLUMNS ROWS
# Writes top.bit and the timing and utilisation reports beside the ROMs.
if {[llength $argv] != 2} {
  error "uso: vivado -mode batch -source basys3_build.tcl\
    -tclargs COLUMNAS FILAS"
}
lassign $argv columns rows
set here [file dirname [file normalize [info script]]]

read_vhdl -vhdl2008 [concat [glob rom*_imagen.vhd] [list \
  $here/vga_pkg.vhd $here/vga_timing.vhd $here/vga_scan.vhd]]
if {[file exists rom1b_imagen.vhd]} {
  read_vhdl -vhdl2008 $here/vga_mono.vhd
} else {
  read_vhdl -vhdl2008 $here/vga_color.vhd
}
read_vhdl -vhdl2008 $here/basys3.vhd
read_xdc $here/basys3.xdc

synth_design -top basys3_board -part xc7a35tcpg236-1 \
  -generic COLUMNS=$columns -generic ROWS=$rows
opt_design
place_design
route_design
report_utilization -file utilization.txt
report_timing_summary -file timing.txt
write_bitstream -force top.bit

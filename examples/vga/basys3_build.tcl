# The Basys 3 design from sources to bitstream, in the folder where flow.sh
# left the ROMs (the current folder):
#   vivado -mode batch -source basys3_build.tcl -tclargs COLUMNS ROWS [COLORS]
# COLORS is the palette's size, for the palette design's ROMs (those of
# the base name imagen_paleta beside the index ROM). Writes top.bit and the
# timing and utilisation reports beside the ROMs.
if {[llength $argv] < 2 || [llength $argv] > 3} {
  error "uso: vivado -mode batch -source basys3_build.tcl\
    -tclargs COLUMNAS FILAS \[COLORES\]"
}
lassign $argv columns rows colors
set here [file dirname [file normalize [info script]]]

read_vhdl -vhdl2008 [concat [glob rom*_imagen.vhd] \
  [glob -nocomplain rom*_imagen_paleta.vhd] [list \
  $here/vga_pkg.vhd $here/vga_timing.vhd $here/vga_scan.vhd]]
set generics [list -generic COLUMNS=$columns -generic ROWS=$rows]
if {[file exists rom1b_imagen.vhd]} {
  read_vhdl -vhdl2008 $here/vga_mono.vhd
} elseif {[file exists romred8b_imagen_paleta.vhd]} {
  if {$colors eq ""} {
    error "falta COLORES, el numero de colores de la paleta"
  }
  read_vhdl -vhdl2008 $here/vga_indexed.vhd
  lappend generics -generic COLORS=$colors
} else {
  read_vhdl -vhdl2008 $here/vga_color.vhd
}
read_vhdl -vhdl2008 $here/basys3.vhd
read_xdc $here/basys3.xdc

synth_design -top basys3_board -part xc7a35tcpg236-1 {*}$generics
opt_design
place_design
route_design
report_utilization -file utilization.txt
report_timing_summary -file timing.txt
write_bitstream -force top.bit

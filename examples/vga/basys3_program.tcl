# Loads a bitstream into the Basys 3 over its USB cable (until power-off):
#   vivado -mode batch -source basys3_program.tcl -tclargs top.bit
if {[llength $argv] != 1} {
  error "uso: vivado -mode batch -source basys3_program.tcl\
    -tclargs FICHERO.bit"
}
set bitstream [lindex $argv 0]

open_hw_manager
connect_hw_server
open_hw_target
set device [lindex [get_hw_devices xc7a35t_0] 0]
current_hw_device $device
set_property PROGRAM.FILE $bitstream $device
program_hw_devices $device
close_hw_target
disconnect_hw_server
close_hw_manager

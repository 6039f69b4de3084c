# Another picture of the build's size into the Basys 3 bitstream, without
# synthesis or routing, in the folder of flow.sh and basys3_build.tcl:
#   vivado -mode batch -source basys3_update.tcl -tclargs OTRA.raw
# (or tclsh, with Vivado's updatemem on the PATH). OTRA.raw is pixraw's,
# made with the build's options and size; a raw file of another size is
# refused with the command that makes the right one. The picture's words,
# in the shape of the memories the build kept, go to one .mem file each;
# updatemem puts them where top.mmi says, and top.bit is replaced only
# when it has succeeded.
if {[llength $argv] != 1} {
  error "uso: vivado -mode batch -source basys3_update.tcl -tclargs\
    IMAGEN.raw"
}
set raw [lindex $argv 0]
set here [file dirname [file normalize [info script]]]
source $here/basys3_memories.tcl
foreach need {top.bit top.mmi} {
  if {![file exists $need]} {
    error "no hay $need: haz antes el bitstream con basys3_build.tcl"
  }
}

set mode [buildkey modo]
# A palette design's palette is in LUTs, which updatemem cannot change, and
# another picture brings another palette.
if {$mode eq "paleta"} {
  error "el diseno de paleta no se cambia con updatemem: su paleta esta en\
    logica y otra imagen trae otra paleta. Haz el bitstream de nuevo con\
    flow.sh y basys3_build.tcl"
}
set columns [buildkey columnas]
set rows [buildkey filas]
set planes [expr {$mode eq "color" ? 3 : 1}]
set f [open $raw r]
fconfigure $f -translation binary
set bytes [read $f]
close $f
set want [expr {$columns * $rows * $planes}]
if {[string length $bytes] != $want} {
  error "$raw tiene [string length $bytes] bytes y la compilacion es de\
    $columns x $rows ($want bytes). Hazlo con: pixraw [buildkey pixraw]\
    --tamano ${columns}x$rows -o NOMBRE IMAGEN"
}
binary scan $bytes cu* samples

# hexword BITS: a string of 0 and 1 as hex digits, the first bit the most
# significant.
proc hexword {bits} {
  set pad [expr {(4 - [string length $bits] % 4) % 4}]
  set bits [string repeat 0 $pad]$bits
  set hex ""
  for {set i 0} {$i < [string length $bits]} {incr i 4} {
    append hex [format %x [expr 0b[string range $bits $i [expr {$i + 3}]]]]
  }
  return $hex
}

# The words of each kept memory: a row's pixels, the leftmost the most
# significant bit, 1 from sample 128 up; a pixel's upper 4 bits of each
# plane, red, green, blue in the order the build lists them. The memory
# holds them in the order GHDL wrote its table (intercambio.txt says
# which).
set data {}
set plane 0
foreach memory [buildkey memorias] {
  lassign [split $memory :] name width depth words order
  set list {}
  if {$mode eq "mono"} {
    for {set y 0} {$y < $rows} {incr y} {
      set bits ""
      foreach v [lrange $samples [expr {$y * $columns}] \
                   [expr {($y + 1) * $columns - 1}]] {
        append bits [expr {$v >= 128}]
      }
      lappend list [hexword $bits]
    }
  } else {
    for {set i $plane} {$i < [llength $samples]} {incr i 3} {
      lappend list [format %x [expr {[lindex $samples $i] >> 4}]]
    }
    incr plane
  }
  switch -- $order {
    directo {}
    inverso { set list [lreverse $list] }
    default { error "no se sabe en que orden lee el diseno la memoria $name" }
  }
  set file $name.update.mem
  set out [open $file w]
  puts $out "@0"
  puts $out [join $list "\n"]
  close $out
  lappend data -data $file -proc $name
}

exec updatemem -force -meminfo top.mmi -bit top.bit {*}$data \
  -out top.update.bit
file rename -force top.update.bit top.bit
puts "top.bit con la imagen de $raw"

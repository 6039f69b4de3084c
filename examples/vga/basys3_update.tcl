# Another picture of the build's size into the Basys 3 bitstream, without
# synthesis or routing, in the folder of flow.sh and basys3_build.tcl:
#   vivado -mode batch -source basys3_update.tcl -tclargs OTRA.raw
# (or tclsh, with Vivado's updatemem on the PATH). OTRA.raw is pixraw's,
# made with the build's options and size; a raw file of another size is
# refused with the command that makes the right one. The picture's words,
# in the shape of the memories the build kept, go to one .mem file each
# (pixmem writes them);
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
if {![file isfile $raw]} {
  error "no existe el fichero $raw"
}
set have [file size $raw]
set want [expr {$columns * $rows * $planes}]
if {$have != $want} {
  error "$raw tiene $have bytes y la compilacion es de\
    $columns x $rows ($want bytes). Hazlo con: pixraw [buildkey pixraw]\
    --tamano ${columns}x$rows -o NOMBRE IMAGEN"
}
# The words of each kept memory, in the shape updatemem reads, are
# pixmem's (pixmem vga updatemem), as they are for every other tool of
# the flow: from the folder PIXROM_BIN names, or else from the PATH.
if {[info exists env(PIXROM_BIN)] && $env(PIXROM_BIN) ne ""} {
  set pixmem [file join $env(PIXROM_BIN) pixmem]
} else {
  set pixmem [auto_execok pixmem]
  if {$pixmem eq ""} {
    error "pixmem no esta en el PATH (o nombra su carpeta con PIXROM_BIN)"
  }
}
set memories [buildkey memorias]
if {[catch {exec {*}$pixmem vga updatemem $mode $columns $rows $raw \
              {*}$memories} said]} {
  error $said
}
set data {}
foreach memory $memories {
  set name [lindex [split $memory :] 0]
  lappend data -data $name.update.mem -proc $name
}

exec updatemem -force -meminfo top.mmi -bit top.bit {*}$data \
  -out top.update.bit
file rename -force top.update.bit top.bit
puts "top.bit con la imagen de $raw"

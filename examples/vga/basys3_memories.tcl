# What the Basys 3 scripts share: the picture's memories as flow.sh
# recorded them in the current folder. intercambio.txt names the memories
# the design keeps (FILE:WIDTH:DEPTH) and the picture's size; memorias.txt
# pairs each FILE with the memory's name in top.v, which Vivado's block
# RAM cells carry.

# The value of KEY in intercambio.txt.
proc buildkey {key} {
  set f [open intercambio.txt r]
  set text [read $f]
  close $f
  foreach line [split $text "\n"] {
    if {[string match "$key=*" $line]} {
      return [string range $line [string length "$key="] end]
    }
  }
  error "intercambio.txt no dice $key: no es una carpeta de flow.sh"
}

# FILE -> its memory's name in top.v. readmem.awk writes the order of
# the memory's words after the two.
proc memorynames {} {
  set f [open memorias.txt r]
  set names [dict create]
  foreach line [split [read $f] "\n"] {
    if {[llength $line] >= 2} {
      dict set names [lindex $line 0] [lindex $line 1]
    }
  }
  close $f
  return $names
}

# writemmi FILE PART: each kept memory as a processor of updatemem's memory
# map, named after its file, its address space counted in bytes as the
# memory guide's maps count it; a bus block for each range of addresses,
# a bit lane for each block RAM in it, where place_design put it and with
# the slice of the word and the word addresses that Vivado gave it.
proc writemmi {file part} {
  set names [memorynames]
  set f [open $file w]
  puts $f {<?xml version="1.0" encoding="UTF-8"?>}
  puts $f {<MemInfo Version="1" Minor="0">}
  foreach memory [buildkey memorias] {
    lassign [split $memory :] name width depth
    set reg [dict get $names $name]
    set cells [get_cells -hierarchical -filter \
      "PRIMITIVE_TYPE =~ BMEM.bram.* && NAME =~ *${reg}_reg*"]
    if {[llength $cells] == 0} {
      error "no hay bloques de RAM de la memoria $reg ($name)"
    }
    set ranges [dict create]
    foreach cell $cells {
      set first [get_property ram_addr_begin $cell]
      dict lappend ranges $first $cell
    }
    puts $f "  <Processor Endianness=\"Little\" InstPath=\"$name\">"
    puts $f "    <AddressSpace Name=\"$name\" Begin=\"0\"\
      End=\"[expr {($depth * $width + 7) / 8 - 1}]\">"
    foreach first [lsort -integer [dict keys $ranges]] {
      puts $f "      <BusBlock>"
      foreach cell [lsort [dict get $ranges $first]] {
        set type RAMB18
        if {[string match *RAMB36* [get_property PRIMITIVE_TYPE $cell]]} {
          set type RAMB36
        }
        regsub {^RAMB(18|36)_} [get_property LOC $cell] {} placement
        puts $f "        <BitLane MemType=\"$type\" Placement=\"$placement\">"
        puts $f "          <DataWidth\
          MSB=\"[get_property ram_slice_end $cell]\"\
          LSB=\"[get_property ram_slice_begin $cell]\"/>"
        puts $f "          <AddressRange Begin=\"$first\"\
          End=\"[get_property ram_addr_end $cell]\"/>"
        puts $f {          <Parity ON="false" NumBits="0"/>}
        puts $f "        </BitLane>"
      }
      puts $f "      </BusBlock>"
    }
    puts $f "    </AddressSpace>"
    puts $f "  </Processor>"
  }
  puts $f "  <Config>"
  puts $f "    <Option Name=\"Part\" Val=\"$part\"/>"
  puts $f "  </Config>"
  puts $f "</MemInfo>"
  close $f
}

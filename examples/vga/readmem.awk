# Rewrites the Verilog that GHDL writes so that Yosys reads ROMs fast and
# keeps only what a design reads of them.
#
# GHDL writes a memory's contents as one initial assignment a word, which
# Yosys reads in time that grows faster than the memory; the same words in
# a $readmemb file are read in linear time. Each memory's words go to
# NAME.mem, lowest address first, and its initial block becomes one line.
#
# With -v lane=N, a memory of a multiple of N bits a word is stored as
# N-bit memories side by side, NAME_0 holding the lowest bits, read
# together wherever the memory was read: the same word at every address.
# A lane that the design never reads then drives nothing, and Yosys
# removes it instead of keeping it in block RAM.
#
# The files take the name of the module that holds the memory (the ROM's
# entity), MODULE.mem or MODULE_LANE.mem, so that the flow knows which is
# which; a second memory in a module adds its own name.
#
# Each file's name, its memory's and the order of its words go to
# memorias.txt, a line each, for the scripts that find the memory in a
# netlist and put other words in it: "directo" when the design reads word
# A at address A, "inverso" when GHDL wrote the table the other way round
# and reads it at LAST - A (as it does for a table indexed upwards), and
# "desconocido" for any other reading.
#
# With -v pad=N, each memory is declared a whole number of N words deep,
# the words past the last one zero: icebram finds memories in 256-word
# pieces. The design's addresses never reach those words.
function emit(   l, i, file, bits, zero) {
  for (l = 0; l < lanes; l++) {
    file = base (lanes > 1 ? "_" l : "") ".mem"
    for (i = 0; i <= hi; i++) {
      bits = word[i]
      print substr(bits, length(bits) - (l + 1) * lw + 1, lw) > file
    }
    zero = sprintf("%0" lw "d", 0)
    for (; i < depth; i++) print zero > file
    close(file)
  }
}
function declare(   l) {
  for (l = 0; l < lanes; l++) {
    files++
    filebase[files] = base (lanes > 1 ? "_" l : "")
    filereg[files] = mem (lanes > 1 ? "_" l : "")
    filemem[files] = mem
  }
  lastword[mem] = hi
  if (lanes == 1) {
    printf "  reg [%d:0] %s[%d:0] ; // memory\n", width - 1, mem, depth - 1
    printf "  initial $readmemb(\"%s.mem\", %s);\n", base, mem
    return
  }
  for (l = 0; l < lanes; l++) {
    printf "  reg [%d:0] %s_%d[%d:0] ; // memory\n", lw - 1, mem, l, depth - 1
    printf "  initial $readmemb(\"%s_%d.mem\", %s_%d);\n", base, l, mem, l
  }
  lanesof[mem] = lanes
}
# The order of a read of memory NAME at ADDR; a memory read in two ways
# has none that the scripts can use.
function readorder(name, addr,   this) {
  if (addr in minus) {
    this = minus[addr] == lastword[name] ? "inverso" : "desconocido"
  } else {
    this = addr ~ /^[A-Za-z_][A-Za-z_0-9]*$/ ? "directo" : "desconocido"
  }
  if (name in order && order[name] != this) this = "desconocido"
  order[name] = this
}
# MEM[ADDR] of a memory stored in lanes, as the lanes side by side.
function joinlanes(text,   out, name, at, rest, addr, l, parts) {
  out = ""
  while (match(text, /[A-Za-z_][A-Za-z_0-9]*\[[^]]*\]/)) {
    name = substr(text, RSTART, RLENGTH)
    at = index(name, "[")
    addr = substr(name, at + 1, length(name) - at - 1)
    name = substr(name, 1, at - 1)
    if (name in lastword) readorder(name, addr)
    out = out substr(text, 1, RSTART - 1)
    rest = substr(text, RSTART + RLENGTH)
    if (name in lanesof) {
      parts = ""
      for (l = lanesof[name] - 1; l >= 0; l--) {
        parts = parts name "_" l "[" addr "]" (l > 0 ? ", " : "")
      }
      out = out "{" parts "}"
    } else {
      out = out substr(text, RSTART, RLENGTH)
    }
    text = rest
  }
  return out text
}
# ADDR = K - X: the index that reads a table the other way round.
/^ *assign [A-Za-z_0-9]+ = [0-9]+'b[01]+ - [A-Za-z_0-9]+;$/ {
  k = $4
  sub(/^[0-9]+'b/, "", k)
  v = 0
  for (i = 1; i <= length(k); i++) v = 2 * v + substr(k, i, 1)
  minus[$2] = v
}
/^module [A-Za-z_0-9]+/ {
  module = $2
  sub(/[^A-Za-z_0-9].*/, "", module)
  memories = 0
  split("", minus)
}
/^ *reg \[[0-9]+:0\] [A-Za-z_0-9]+\[[0-9]+:0\] ; \/\/ memory$/ {
  decl = $0
  line = $0
  sub(/^ *reg \[/, "", line)
  width = line
  sub(/:.*/, "", width)
  width += 1
  sub(/^[0-9]+:0\] /, "", line)
  mem = line
  sub(/\[.*/, "", mem)
  hi = line
  sub(/^[^[]*\[/, "", hi)
  sub(/:.*/, "", hi)
  hi += 0
  depth = hi + 1
  if (pad + 0 > 0) depth = int((depth + pad - 1) / pad) * pad
  base = memories++ == 0 ? module : module "_" mem
  lanes = 1
  lw = width
  if (lane + 0 > 0 && width > lane && width % lane == 0) {
    lanes = width / lane
    lw = lane + 0
  }
  pending = 1
  next
}
pending && /^ *initial begin$/ { pending = 0; inblock = 1; next }
pending { pending = 0; print decl }
inblock && /^ *end$/ {
  emit()
  declare()
  inblock = 0
  split("", word)
  next
}
# NAME[INDEX] = WIDTH'bBITS;
inblock {
  at = $0
  sub(/^[^[]*\[/, "", at)
  idx = at
  sub(/\].*/, "", idx)
  bits = at
  sub(/^[^']*'b/, "", bits)
  sub(/;.*/, "", bits)
  word[idx + 0] = bits
  next
}
{ print joinlanes($0) }
END {
  # Written also when the design has no memory, its ROMs all logic.
  printf "" > "memorias.txt"
  for (i = 1; i <= files; i++) {
    o = filemem[i] in order ? order[filemem[i]] : "desconocido"
    print filebase[i], filereg[i], o > "memorias.txt"
  }
}

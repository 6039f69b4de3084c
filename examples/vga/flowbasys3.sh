# shellcheck shell=bash disable=SC2154,SC2034
# (A part of a script, checked alone: its variables are set and read
# by the scripts beside it.)
# flow.sh's Basys 3 build, sourced by it after flowsynth.sh: Yosys's
# mapping onto the Artix-7, its block count checked against the board's,
# and the report with the Vivado commands that make, update and program
# the bitstream.

step yosys yosys -p "read_verilog -sv top.v;
  synth_xilinx -flatten -family xc7 -top $top -run begin:map_memory;
  $style
  synth_xilinx -flatten -family xc7 -top $top -run map_memory:;
  tee -q -o stat.txt stat"
used=$(awk '/RAMB18E1/ {n += $2} /RAMB36E1/ {n += 2 * $2}
  END {print n + 0}' stat.txt)
luts=$(awk '/LUT[1-6] / {n += $2} END {print n + 0}' stat.txt)
((used <= have)) ||
  fail "Yosys usa $used bloques de RAM de $have: la imagen no cabe."
putinplace "${steps[@]}"
echo "Vista de la pantalla: $folder/vista.png"
echo "Imagen: ${build[columns]} x ${build[rows]}, $what, Basys 3 (xc7a35t)"
echo "Bloques de RAM por las reglas de la serie 7 (RAMB18, o medio" \
  "RAMB36), los que pide Vivado: ${fit[blocks]} de $have"
echo "Bloques de RAM en el mapeo de Yosys (RAMB18E1, o medio RAMB36E1):" \
  "$used de $have"
echo "LUTs: $luts"
echo "Reloj de pixel: $pixelclock MHz (100 MHz / $divide)"
echo "Yosys: ${took[yosys]} s"
echo "Bitstream con Vivado: cd $folder &&" \
  "vivado -mode batch -source $here/basys3_build.tcl"
if [ "${build[mode]}" != paleta ]; then
  echo "Otra imagen del mismo tamano sin sintetizar: cd $folder &&" \
    "vivado -mode batch -source $here/basys3_update.tcl -tclargs" \
    "OTRA_IMAGEN.raw"
fi
echo "Programar la placa: vivado -mode batch -source" \
  "$here/basys3_program.tcl -tclargs $folder/top.bit"

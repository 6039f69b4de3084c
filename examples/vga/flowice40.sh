# shellcheck shell=bash disable=SC2154,SC2034
# (A part of a script, checked alone: its variables are set and read
# by the scripts beside it.)
# flow.sh's iCE40 build, sourced by it after flowsynth.sh: Yosys, nextpnr
# at the pixel clock (other seeds where one misses it), the placeholder
# and the picture swapped in for an interchangeable design, icepack, and
# the report.

# The placer's seeds, in the order they are tried. nextpnr places at
# random from its seed, and where one placement misses the pixel clock
# another often meets it; a fault of any other kind fails at once.
seeds=(1 2 3 4)
# route ASC: nextpnr's placement and routing into ASC, at the pixel clock,
# as the step nextpnr; its log nextpnr.log, that of each seed that missed
# the clock nextpnr-semillaN.log.
route() {
  local seed start tried missed
  echo "Paso: nextpnr"
  start=$(now)
  for seed in "${seeds[@]}"; do
    tried+="${tried:+, }$seed"
    if nextpnr-ice40 "${device[@]}" --pcf "$here/$pins" --json top.json \
      --asc "$1" --freq "$pixelclock" --seed "$seed" >nextpnr.log 2>&1; then
      took[nextpnr]=$(since "$start")
      echo "  ${took[nextpnr]} s (semilla $seed)"
      return 0
    fi
    missed=$(sed -n \
      "s/.*Max frequency for clock .*: \([0-9.]*\) MHz (FAIL.*/\1/p" \
      nextpnr.log | tail -1)
    [ -n "$missed" ] || break
    cp nextpnr.log "nextpnr-semilla$seed.log"
    echo "  semilla $seed: Fmax $missed MHz, por debajo del reloj de pixel" \
      "de $pixelclock MHz"
  done
  echo "Error en el paso nextpnr:"
  errors nextpnr.log
  if [ -n "$missed" ]; then
    echo "Error: el diseno no llega al reloj de pixel de $pixelclock MHz" \
      "con ninguna de las semillas probadas: $tried"
  fi
  keeplog nextpnr
  exit 1
}

# An interchangeable design is built on random contents of the shape of
# each memory Yosys keeps, which icebram can find bit for bit; the
# picture then goes in as any later one does.
! ${opt[swappable]} || step relleno placeholder
step yosys yosys -p "read_verilog -sv top.v;
  synth_ice40 -top $top -run begin:map_ram;
  $style
  synth_ice40 -top $top -run map_ram: -json top.json"
if ${opt[swappable]}; then
  route relleno.asc
  step icebram swapin relleno.asc imagen.raw top.asc
else
  route top.asc
fi
step icepack icepack top.asc top.bin
# nextpnr's line of a cell: the count used, or "used de available".
cells() {
  sed -n "s/.*$1: *\([0-9]*\)\/ *\([0-9]*\).*/$2/p" nextpnr.log | tail -1
}
used=$(cells ICESTORM_RAM '\1') luts=$(cells ICESTORM_LC '\1 de \2')
fmax=$(sed -n 's/.*Max frequency for clock .*: \([0-9.]*\) MHz.*/\1/p' \
  nextpnr.log | tail -1)
putinplace "${steps[@]}"
echo "Vista de la pantalla: $folder/vista.png"
echo "Imagen: ${build[columns]} x ${build[rows]}, $what, ${build[board]}"
echo "Bloques de RAM: $used de $have"
echo "Celdas logicas (LUT): $luts"
echo "Fmax: $fmax MHz (reloj de pixel $pixelclock MHz)"
echo "Yosys: ${took[yosys]} s"
echo "Bitstream: $folder/top.bin (cargarlo: iceprog $folder/top.bin)"
if ${opt[swappable]}; then
  echo "Otra imagen de ${build[columns]} x ${build[rows]} en segundos:" \
    "$(scriptname swap.sh pixrom-vga-swap) $(printf %q "$folder")" \
    "OTRA_IMAGEN"
fi

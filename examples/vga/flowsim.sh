# shellcheck shell=bash disable=SC2154,SC2034
# (A part of a script, checked alone: its variables are set and read
# by the scripts beside it.)
# flow.sh --simular, sourced by it: one frame of the design in GHDL,
# written to frame.png. The Basys 3 as its board design, basys3_board
# with its clock enable, looked at once a pixel; the iCE40 design on the
# pixel clock.

clocks=1
[ "${build[board]}" != basys3 ] || clocks=$divide
sim() {
  ghdl -a --std=08 "${design[@]}" "$here/basys3.vhd" \
    "$here/vga_capture_tb.vhd" &&
    ghdl -e --std=08 vga_capture_tb &&
    ghdl -r --std=08 vga_capture_tb -gCOLUMNS="${build[columns]}" \
      -gROWS="${build[rows]}" -gCLOCKS="$clocks" \
      -gCOLORS="${build[colors]}" -gOUTFILE=frame.ppm \
      --ieee-asserts=disable-at-0
}
# Levels 0 to 15 as 0 to 255, as the monitor shows them.
png() {
  awk 'NR == 3 { print 255; next }
    NR > 3 { for (i = 1; i <= NF; i++) $i *= 17 } { print }' frame.ppm \
    >frame255.ppm &&
    python3 "$here/../pnm2png.py" frame255.ppm frame.png 1 &&
    rm frame255.ppm
}
step ghdl-sim sim
step png png
putinplace "${steps[@]}"
echo "Vista de la pantalla: $folder/vista.png"
if [ "${build[board]}" = basys3 ]; then
  echo "Diseno simulado: basys3_board, reloj de 100 MHz y un pixel cada" \
    "$divide relojes"
else
  echo "Diseno simulado: vga_image, reloj de pixel de $pixelclock MHz"
fi
echo "Cuadro simulado: $folder/frame.png"

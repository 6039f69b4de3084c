# shellcheck shell=bash disable=SC2154,SC2034
# (A part of a script, checked alone: its variables are set and read
# by the scripts beside it.)
# What flash.sh and flashimage.sh share: the modes of the flash design and
# the making of imagen.bin from a picture. Sourced; step, pixraw and
# pixmem come from the script that sources it.

# flashmode MODE COLORS THRESHOLD INVERT: pixraw's flags, pixmem bin's
# mode, the largest picture, and the bits a pixel clock that the screen
# needs of the flash (a 12-bit pixel lasts four pixel clocks, two across
# on each of two lines). False for an unknown mode.
flashmode() {
  case $1 in
    mono)
      if [ -n "$3" ]; then
        rawflags=(--umbral "$3")
      else
        rawflags=(--difuminado)
      fi
      ! "$4" || rawflags+=(--invertir)
      binmode=1 maxc=640 maxr=480 pixelbits=1 what=mono
      ;;
    paleta)
      rawflags=(--paleta "$2")
      binmode=paleta$2 maxc=640 maxr=480 what="paleta de $2 colores"
      pixelbits=2
      [ "$2" = 4 ] || pixelbits=4
      ;;
    color)
      rawflags=(-c)
      binmode=rgb444 maxc=320 maxr=240 pixelbits=3 what="color de 4096 colores"
      ;;
    *) return 1 ;;
  esac
}

# flashreadbits BOARD: the bits a pixel clock that BOARD reads its flash
# at (quad read on the iCEBreaker, dual on the HX8K, whose IO2 and IO3 do
# not reach the FPGA); nothing for a board without the flash design.
flashreadbits() {
  case $1 in
    icebreaker) echo 4 ;;
    hx8k) echo 2 ;;
  esac
}

# flashpicture IMAGE SIZE: imagen.raw (and imagen_paleta.raw) and
# imagen.bin in the current folder; sets columns and rows. Without a size,
# a picture larger than the mode shows is resized to the largest size of
# its aspect that it shows, and one line says so.
flashpicture() {
  local sized=()
  [ -z "$2" ] || sized=(--tamano "$2")
  step pixraw "$pixraw" "${rawflags[@]}" "${sized[@]}" --formato=clave \
    -o imagen "$1"
  columns=$(sed -n 's/^columnas=//p' pixraw.log)
  rows=$(sed -n 's/^filas=//p' pixraw.log)
  if ((columns > maxc || rows > maxr)); then
    local fitted
    fitted=$(awk -v c="$columns" -v r="$rows" -v mc="$maxc" -v mr="$maxr" \
      'BEGIN { s = mc / c; if (mr / r < s) s = mr / r
        w = int(c * s + 1e-9); h = int(r * s + 1e-9)
        if (w < 1) w = 1; if (h < 1) h = 1; print w "x" h }')
    echo "La imagen de $columns x $rows no cabe en el modo $mode de la" \
      "flash, que muestra hasta $maxc x $maxr: se reduce a ${fitted/x/ x }," \
      "el mayor tamano con la misma proporcion que cabe."
    step pixraw "$pixraw" "${rawflags[@]}" --tamano "$fitted" \
      --formato=clave -o imagen "$1"
    columns=$(sed -n 's/^columnas=//p' pixraw.log)
    rows=$(sed -n 's/^filas=//p' pixraw.log)
  fi
  step pixmem "$pixmem" bin "$binmode" "$columns" "$rows" imagen
}

# shellcheck shell=bash disable=SC2154,SC2034
# (A part of a script, checked alone: its variables are set and read
# by the scripts beside it.)
# flow.sh's picture, sourced by it after flowargs.sh: the tools looked up,
# the picture through pixraw in the work folder, fitted to the screen and
# the board's block RAM (fit.sh) and reported, and its ROMs written. The
# picture's size goes to build[columns] and build[rows].

tool pixraw pixraw
tool pixmem pixmem
tool romtool "$romtool"
[ "${build[mode]}" != paleta ] || tool palettetool pixeltriad
# What each kind of run needs of the PATH, all checked before the first
# step.
if ${opt[simulate]}; then
  programs ghdl python3
elif [ "${build[board]}" = basys3 ]; then
  programs ghdl yosys
elif ${opt[swappable]}; then
  programs ghdl yosys nextpnr-ice40 icepack icebram
else
  programs ghdl yosys nextpnr-ice40 icepack
fi

[ -f "${opt[image]}" ] || fail "no existe la imagen: ${opt[image]}"
image=$(realpath "${opt[image]}")
size=${opt[size]}
if [ -n "$size" ]; then
  [[ $size =~ ^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$ ]] ||
    fail "tamano no valido: $size (se espera COLxFIL, por ejemplo 320x240)"
  if ((BASH_REMATCH[1] > 640 || BASH_REMATCH[2] > 480)); then
    fail "$size no cabe en la pantalla de 640 x 480"
  fi
fi

# rerun SIZE: this run's command with SIZE as its size, for the user to
# run; the picture as the user named it.
rerun() {
  local words=()
  ! ${opt[simulate]} || words+=(--simular)
  ! ${opt[swappable]} || words+=(--intercambiable)
  [ -z "${opt[threshold]}" ] || words+=(--umbral "${opt[threshold]}")
  [ "${build[mode]}" != paleta ] || words+=(--colores "${build[colors]}")
  ! ${opt[invert]} || words+=(--invertir)
  words+=("${build[board]}" "${build[mode]}" "${opt[image]}" --tamano "$1")
  [ "${opt[out]}" = "vga-${build[board]}-${build[mode]}" ] ||
    words+=(--carpeta "${opt[out]}")
  again "${words[@]}"
}

# flashhint: where the board's flash can stream the mode, the command that
# shows the picture on the whole screen from there instead of block RAM;
# nothing where it cannot. The flash design's own rules say which: the
# bits a pixel clock its mode needs against those the board reads.
flashhint() {
  local colors=() have need
  have=$(flashreadbits "${build[board]}")
  [ -n "$have" ] || return 0
  if [ "${build[mode]}" = paleta ]; then
    ((build[colors] <= 16)) || return 0
    ((build[colors] <= 4)) && colors=(--colores 4) || colors=(--colores 16)
  fi
  need=$(flashmode "${build[mode]}" "${colors[1]:-16}" "" false &&
    echo "$pixelbits") || return 0
  ((need <= have)) || return 0
  echo "Toda la pantalla, leida de la flash de la placa:" \
    "$(again --flash "${colors[@]}" "${build[board]}" "${build[mode]}" \
      "${opt[image]}")"
}

workfolder "${opt[out]}"
cd "$work" || fail "no se puede entrar en $work"

# The ROMs always take the base name "imagen", which the top levels name.
keys() { keyof pixraw.log "$1"; }
rawsize=()
[ -z "$size" ] || rawsize=(--tamano "$size")
# vista.png shows what the screen will show, before any synthesis.
step pixraw "$pixraw" "${rawflags[@]}" "${rawsize[@]}" --formato=clave \
  --vista vista.png -o imagen "$image"
build[columns]=$(keys columnas) build[rows]=$(keys filas)
have=${boardcount[${build[board]}]}
# An interchangeable row ROM is a whole number of icebram's 4-bit digits
# wide.
columnstep=1
[ "${build[mode]}" != mono ] || ! ${opt[swappable]} || columnstep=4
# fitsize: the largest size of the picture's aspect that fits, in
# fit[size].
fitsize() {
  largestfit "${build[board]}" "${build[mode]}" "${build[columns]}" \
    "${build[rows]}" 640 480 "$columnstep" "${build[colors]}"
}
# needed: the blocks the picture's design needs, in fit[blocks].
needed() {
  blocks "${build[board]}" "${build[mode]}" "${build[columns]}" \
    "${build[rows]}" "${build[colors]}"
}

if [ -z "$size" ]; then
  # The picture as it is when it fits; otherwise the largest size of its
  # aspect that fits both the screen and the board, in one line.
  needed
  why=()
  ((build[columns] <= 640 && build[rows] <= 480)) ||
    why+=("la pantalla de 640 x 480")
  overboard=false
  ((fit[blocks] <= have)) || {
    overboard=true
    why+=("la RAM de bloques de la placa ${build[board]}")
  }
  ((build[columns] % columnstep == 0)) ||
    why+=("un diseno mono intercambiable")
  if ((${#why[@]} > 0)); then
    fitsize
    [ -n "${fit[size]}" ] ||
      fail "la imagen no cabe en la placa ${build[board]}"
    echo "La imagen de ${build[columns]} x ${build[rows]} no cabe en" \
      "${why[0]}${why[1]:+ ni en ${why[1]}}: se reduce a" \
      "${fit[size]/x/ x }, el mayor tamano con la misma proporcion que cabe."
    ! $overboard || flashhint
    step pixraw "$pixraw" "${rawflags[@]}" --formato=clave \
      --tamano "${fit[size]}" --vista vista.png -o imagen "$image"
    build[columns]=$(keys columnas) build[rows]=$(keys filas)
  fi
fi

needed
echo "Imagen: ${build[columns]} x ${build[rows]}, $what; bloques de RAM" \
  "necesarios: ${fit[blocks]} de $have ($(blockname "${build[board]}"))"
if ((fit[blocks] > have)); then
  fitsize
  hint=$(flashhint)
  fail "la imagen no cabe en la RAM de bloques de la placa ${build[board]}." \
    "El mayor tamano con la misma proporcion que cabe es ${fit[size]}:" \
    "$(rerun "${fit[size]}")${hint:+$'\n'$hint}"
fi
if ((build[columns] % columnstep != 0)); then
  fitsize
  fail "un diseno mono intercambiable tiene un numero de columnas multiplo" \
    "de 4 (icebram lee cifras de 4 bits). El mayor tamano con la misma" \
    "proporcion que vale es ${fit[size]}: $(rerun "${fit[size]}")"
fi
if ${opt[swappable]} && ((fit[blocks] == 0)); then
  fail "la imagen de ${build[columns]} x ${build[rows]} es tan pequena que" \
    "GHDL escribe su ROM como logica: no queda memoria que intercambiar"
fi

# pixraw's palette files are checked first, since the ROM tools read a
# sample a file lacks as 255, a colour no palette asked for.
if [ "${build[mode]}" = paleta ]; then
  [ "$(keys colores)" = "${build[colors]}" ] &&
    [ "$(stat -c %s imagen.raw 2>/dev/null)" = \
      $((build[columns] * build[rows])) ] &&
    [ "$(stat -c %s imagen_paleta.raw 2>/dev/null)" = \
      $((3 * build[colors])) ] ||
    fail "pixraw no ha escrito una paleta de ${build[colors]} colores para" \
      "${build[columns]} x ${build[rows]} pixeles"
fi
step rom "$romtool" "$rombits" "${build[columns]}" "${build[rows]}" imagen
[ "${build[mode]}" != paleta ] ||
  step paleta "$palettetool" 8 "${build[colors]}" 1 imagen_paleta
design=("${roms[@]}" "$here/vga_pkg.vhd" "$here/vga_timing.vhd"
  "$here/vga_scan.vhd" "$here/$architecture")

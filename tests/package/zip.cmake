# Makes the Windows zip from the cross-compiled build in WINBUILD, unpacks it
# into SCRATCH, checks what it holds (the three stripped .exe files, the
# README and its guides, the licence, the man pages as HTML, the VGA flow),
# runs the unpacked tools under WINE on a small image drawn by DRAWSAMPLE and
# requires the Linux tools' files with CR LF line ends; then reads the Windows ROMs back with
# examples/romview.sh (ROMVIEW). Prints "SKIP:" when a tool is missing.
cmake_minimum_required(VERSION 3.25)
foreach(need WINE GHDL OBJDUMP)
  if(NOT ${need})
    message("SKIP: ${need} is not installed")
    return()
  endif()
endforeach()
if(NOT EXISTS ${WINBUILD}/CPackConfig.cmake)
  message("SKIP: no Windows build in ${WINBUILD}")
  return()
endif()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/zip ${SCRATCH}/unpacked ${SCRATCH}/windows
  ${SCRATCH}/linux)
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)

# run(<folder> <command>...): fails the test on a non-zero status; a minute
# at most, and no file past 16 MiB.
function(run folder)
  execute_process(COMMAND prlimit --fsize=16777216 -- ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
    WORKING_DIRECTORY ${folder} TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: status ${result}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# cpack installs what is built; the HTML pages are made by the whole build.
run(${SCRATCH} ${CMAKE_COMMAND} --build ${WINBUILD})
run(${SCRATCH} ${CPACK} -G ZIP --config ${WINBUILD}/CPackConfig.cmake
  -B ${SCRATCH}/zip)
file(GLOB zips ${SCRATCH}/zip/pixrom-*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zip, found: ${zips}")
endif()
run(${SCRATCH}/unpacked ${CMAKE_COMMAND} -E tar xf ${zips})
file(GLOB top RELATIVE ${SCRATCH}/unpacked ${SCRATCH}/unpacked/*)
if(NOT top MATCHES "^pixrom-${VERSION}-win64$")
  message(FATAL_ERROR "the zip's top folder is '${top}'")
endif()
set(root ${SCRATCH}/unpacked/${top})
file(GLOB_RECURSE held RELATIVE ${root} ${root}/*)
list(SORT held)
# The VGA flow and its designs, as on Linux under share/pixrom/.
set(want LICENSE.txt README.md bin/pixeltriad.exe bin/pixmem.exe
  bin/pixmono.exe bin/pixraw.exe doc/pixeltriad.html doc/pixmem.html
  doc/pixmono.html doc/pixraw.html doc/pixrom-vga.html
  doc/pixrom-vga-swap.html share/pixrom/pnm2png.py)
foreach(f basys3.vhd basys3.xdc basys3_build.tcl basys3_memories.tcl
    basys3_program.tcl basys3_update.tcl blockram.txt fit.sh fittable.sh flow.sh
    hx8k.pcf ice40_pll.vhd icebreaker.pcf readmem.awk swap.sh swapwords.sh
    vga_capture_tb.vhd vga_color.vhd vga_indexed.vhd vga_mono.vhd vga_pkg.vhd
    vga_scan.vhd vga_timing.vhd common.sh flowargs.sh flowfit.sh flowsim.sh
    flowsynth.sh flowbasys3.sh flowice40.sh)
  list(APPEND want share/pixrom/vga/${f})
endforeach()
# The README's guides, where its links lead.
file(GLOB guides RELATIVE ${SOURCEDIR} ${SOURCEDIR}/doc/*.md)
list(APPEND want ${guides})
foreach(f flash.sh flashimage.sh flashpicture.sh vga_flash.vhd
    vga_flash_boards.vhd flash_model.v icebreaker_flash.pcf hx8k_flash.pcf)
  list(APPEND want share/pixrom/vga/${f})
endforeach()
list(SORT want)
if(NOT held STREQUAL want)
  message(FATAL_ERROR "the zip holds\n  ${held}\nrather than\n  ${want}")
endif()

foreach(tool pixmono pixeltriad pixraw pixmem)
  run(${SCRATCH} ${OBJDUMP} -h ${root}/bin/${tool}.exe)
  if(out MATCHES "\\.debug")
    message(FATAL_ERROR "${tool}.exe keeps its debug sections:\n${out}")
  endif()
  file(READ ${root}/doc/${tool}.html page)
  if(NOT page MATCHES "<h2>SINOPSIS\n.*<b>${tool}</b>")
    message(FATAL_ERROR "doc/${tool}.html is not the man page of ${tool}")
  endif()
endforeach()
foreach(guide IN LISTS guides)
  file(READ ${SOURCEDIR}/${guide} a)
  file(READ ${root}/${guide} b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${guide} in the zip differs from the source's")
  endif()
endforeach()
foreach(pair "README.md;README.md" "LICENSE;LICENSE.txt")
  list(GET pair 0 source)
  list(GET pair 1 packed)
  file(READ ${SOURCEDIR}/${source} a)
  file(READ ${root}/${packed} b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${packed} in the zip differs from ${source}")
  endif()
endforeach()

# The same runs with the unpacked tools and with the Linux ones.
set(runs "pixmono\;8\;10\;6\;muestra" "pixeltriad\;1\;10\;6\;muestracolor"
  "pixmem\;v\;rgb444\;10\;6\;muestracolor")
foreach(side windows linux)
  run(${SCRATCH}/${side} ${DRAWSAMPLE} . 10 6)
endforeach()
file(MAKE_DIRECTORY ${SCRATCH}/windows/png ${SCRATCH}/linux/png)
file(COPY ${SCRATCH}/linux/muestracolor.png DESTINATION ${SCRATCH}/linux/png)
file(COPY ${SCRATCH}/linux/muestracolor.png
  DESTINATION ${SCRATCH}/windows/png)
run(${SCRATCH}/windows/png ${WINE} ${root}/bin/pixraw.exe -c muestracolor.png)
run(${SCRATCH}/linux/png ${PIXRAW} -c muestracolor.png)
foreach(r IN LISTS runs)
  list(GET r 0 tool)
  list(POP_FRONT r)
  run(${SCRATCH}/windows ${WINE} ${root}/bin/${tool}.exe ${r})
  run(${SCRATCH}/linux ${BINDIR}/${tool} ${r})
endforeach()
file(GLOB_RECURSE made RELATIVE ${SCRATCH}/linux
  ${SCRATCH}/linux/*.vhd ${SCRATCH}/linux/*.v ${SCRATCH}/linux/png/*.raw)
list(LENGTH made count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "the Linux tools wrote ${made}")
endif()
foreach(f IN LISTS made)
  file(READ ${SCRATCH}/linux/${f} want HEX)
  file(READ ${SCRATCH}/windows/${f} got HEX)
  if(f MATCHES "\\.(vhd|v)$")
    # Pairs of hex digits: an LF becomes CR LF.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1 " want "${want}")
    string(REPLACE "0a " "0d 0a " want "${want}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1 " got "${got}")
  endif()
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${f} from the zip's tools is not the Linux file "
      "with CR LF line ends")
  endif()
endforeach()

# romview.sh reads the CR LF ROMs back to the image the raw file holds: the
# samples themselves in eight bits, 255 or 0 by the top bit in one.
file(READ ${SCRATCH}/windows/muestra.raw grey HEX)
file(READ ${SCRATCH}/windows/muestracolor.raw colour HEX)
function(samples hex onebit var)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${hex}")
  set(text "")
  foreach(b IN LISTS bytes)
    math(EXPR v "0x${b}")
    if(onebit)
      if(v GREATER_EQUAL 128)
        set(v 255)
      else()
        set(v 0)
      endif()
    endif()
    list(APPEND text ${v})
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
samples("${grey}" OFF greyvalues)
string(REPLACE ";" "\n" greytext "${greyvalues}")
samples("${colour}" ON colourvalues)
set(colourtext "")
list(LENGTH colourvalues n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR g "${i} + 1")
  math(EXPR b "${i} + 2")
  list(GET colourvalues ${i} rv)
  list(GET colourvalues ${g} gv)
  list(GET colourvalues ${b} bv)
  string(APPEND colourtext "${rv} ${gv} ${bv}\n")
endforeach()
run(${SCRATCH}/windows ${ROMVIEW} grey.pgm rom8b_muestra.vhd)
run(${SCRATCH}/windows ${ROMVIEW} colour.ppm romred1b_muestracolor.vhd
  rombgreen1b_muestracolor.vhd romblue1b_muestracolor.vhd)
foreach(view "grey.pgm;P2\n10 6\n255\n${greytext}\n"
    "colour.ppm;P3\n10 6\n255\n${colourtext}")
  list(GET view 0 name)
  list(GET view 1 want)
  file(READ ${SCRATCH}/windows/${name} got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "romview.sh on the Windows ROMs gave ${name}:\n"
      "${got}\nrather than\n${want}")
  endif()
endforeach()

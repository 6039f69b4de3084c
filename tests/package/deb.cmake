# Makes the Debian package of the build in BINARY (into SCRATCH/deb, where
# the lintian test reads it), unpacks it with dpkg -x into SCRATCH and runs
# the unpacked tools on a small image drawn by DRAWSAMPLE. Also checks
# cmake --install into a prefix of its own. TOOLS names the programs built.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/work)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result
    OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY ${SCRATCH}/work)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: status ${result}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "missing ${path}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BINARY} --prefix ${SCRATCH}/prefix)
# Every tool with its man page, compressed as Debian wants it: gzip -9n,
# so no name or time stamp in the header and the same bytes every build.
set(files share/doc/pixrom/copyright share/doc/pixrom/changelog.gz)
foreach(tool IN LISTS TOOLS)
  list(APPEND files bin/${tool} share/man/man1/${tool}.1.gz)
endforeach()
# The VGA flow, its designs and its pages, with the flow and the swap on
# the PATH.
foreach(f flow.sh swap.sh fit.sh blockram.txt swapwords.sh readmem.awk fittable.sh
    common.sh flowargs.sh flowfit.sh flowsim.sh flowsynth.sh flowbasys3.sh
    flowice40.sh
    vga_pkg.vhd vga_timing.vhd vga_scan.vhd vga_mono.vhd vga_color.vhd
    vga_indexed.vhd
    ice40_pll.vhd basys3.vhd vga_capture_tb.vhd icebreaker.pcf hx8k.pcf
    basys3.xdc basys3_build.tcl basys3_update.tcl basys3_memories.tcl
    basys3_program.tcl)
  list(APPEND files share/pixrom/vga/${f})
endforeach()
list(APPEND files share/pixrom/pnm2png.py bin/pixrom-vga bin/pixrom-vga-swap
  share/man/man1/pixrom-vga.1.gz share/man/man1/pixrom-vga-swap.1.gz)
# The flash design's flow and its next picture on the PATH.
foreach(f flash.sh flashimage.sh flashpicture.sh vga_flash.vhd
    vga_flash_boards.vhd flash_model.v icebreaker_flash.pcf hx8k_flash.pcf)
  list(APPEND files share/pixrom/vga/${f})
endforeach()
list(APPEND files bin/pixrom-vga-flash share/man/man1/pixrom-vga-flash.1.gz)
foreach(f IN LISTS files)
  expect(${SCRATCH}/prefix/${f})
endforeach()
foreach(tool IN LISTS TOOLS)
  set(page ${SCRATCH}/prefix/share/man/man1/${tool}.1.gz)
  file(READ ${page} header LIMIT 10 HEX)
  # Magic, deflate, no flags (no name), mtime 0, maximum compression.
  if(NOT header MATCHES "^1f8b08000000000002")
    message(FATAL_ERROR "${page} is not gzip -9n output: ${header}")
  endif()
  run(gzip -dc ${page})
  file(READ ${SOURCE}/man/${tool}.1 text)
  if(NOT out STREQUAL text)
    message(FATAL_ERROR "${page} does not hold man/${tool}.1")
  endif()
endforeach()
# The changelog's newest entry is this version; the copyright file carries
# the licence text itself.
run(gzip -dc ${SCRATCH}/prefix/share/doc/pixrom/changelog.gz)
if(NOT out MATCHES "^pixrom \\(${VERSION}\\) ")
  message(FATAL_ERROR "the changelog does not start at ${VERSION}:\n${out}")
endif()
file(READ ${SCRATCH}/prefix/share/doc/pixrom/copyright copyright)
file(STRINGS ${SOURCE}/LICENSE license)
list(FILTER license INCLUDE REGEX "^Permission|^THE SOFTWARE|^SOFTWARE.$")
foreach(line IN LISTS license)
  string(FIND "${copyright}" "\n ${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the copyright file lacks the licence line ${line}")
  endif()
endforeach()

run(${CPACK} -G DEB --config ${BINARY}/CPackConfig.cmake -B ${SCRATCH}/deb)
file(GLOB debs ${SCRATCH}/deb/pixrom_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package, found: ${debs}")
endif()
run(dpkg-deb --field ${debs} Package Version Section Depends Description)
foreach(field "Package: pixrom" "Version: ${VERSION}" "Section: electronics"
    "Depends: " "libc6 (" ${TOOLS})
  string(FIND "${out}" "${field}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "package metadata lacks ${field}:\n${out}")
  endif()
endforeach()

run(dpkg -x ${debs} ${SCRATCH}/root)
foreach(f IN LISTS files)
  expect(${SCRATCH}/root/usr/${f})
endforeach()
run(${DRAWSAMPLE} . 8 6)
if("pixraw" IN_LIST TOOLS)
  # The packaged pixraw gives back the drawn grey samples from the PNG.
  file(READ ${SCRATCH}/work/muestra.raw drawn HEX)
  run(${SCRATCH}/root/usr/bin/pixraw muestra.png)
  file(READ ${SCRATCH}/work/muestra.raw decoded HEX)
  if(NOT decoded STREQUAL drawn)
    message(FATAL_ERROR "the packaged pixraw wrote other samples")
  endif()
endif()
run(${SCRATCH}/root/usr/bin/pixmono 8 8 6 muestra)
run(${SCRATCH}/root/usr/bin/pixeltriad 1 8 6 muestracolor)
run(${SCRATCH}/root/usr/bin/pixmem mif rgb565 8 6 muestracolor)
file(READ ${SCRATCH}/work/romrgb565_muestracolor.mif text)
if(NOT text MATCHES "\n  2F : [0-9A-F][0-9A-F][0-9A-F][0-9A-F];\nEND;\n$")
  message(FATAL_ERROR "romrgb565_muestracolor.mif is incomplete")
endif()
foreach(f rom8b_muestra.vhd romred1b_muestracolor.vhd
    rombgreen1b_muestracolor.vhd romblue1b_muestracolor.vhd)
  expect(${SCRATCH}/work/${f})
  file(READ ${SCRATCH}/work/${f} text)
  string(FIND "${text}" "end BEHAVIORAL;" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${f} is incomplete")
  endif()
endforeach()

# The flow from the unpacked package, through its link on the PATH and
# with the package's tools: a mistyped board is named; where GHDL and
# python3 are installed a preview is simulated, and where the iCE40 tools
# are, a swappable design is built, names the swap by its command on the
# PATH, and takes another picture.
function(flow status)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env
      PIXROM_BIN=${SCRATCH}/root/usr/bin
      "PATH=${SCRATCH}/root/usr/bin:$ENV{PATH}"
      prlimit --fsize=268435456 -- ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
    WORKING_DIRECTORY ${SCRATCH}/work TIMEOUT 600)
  if(NOT result EQUAL status)
    message(FATAL_ERROR "${ARGN}: status ${result}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
set(vga ${SCRATCH}/root/usr/bin/pixrom-vga)
flow(1 ${vga} icebraker mono muestra.raw)
if(NOT out MATCHES "^Error: placa desconocida: icebraker")
  message(FATAL_ERROR "the packaged flow said:\n${out}")
endif()
find_program(GHDL ghdl)
find_program(PYTHON3 python3)
if(GHDL AND PYTHON3 AND "pixraw" IN_LIST TOOLS)
  flow(0 ${vga} --simular icebreaker mono muestra.png --carpeta vista)
  expect(${SCRATCH}/work/vista/frame.png)
endif()
find_program(YOSYS yosys)
find_program(NEXTPNR nextpnr-ice40)
find_program(ICEBRAM icebram)
if(GHDL AND YOSYS AND NEXTPNR AND ICEBRAM AND "pixraw" IN_LIST TOOLS)
  flow(0 ${vga} --intercambiable icebreaker color muestracolor.png
    --carpeta placa)
  if(NOT out MATCHES "\nOtra imagen de 8 x 6 en segundos: pixrom-vga-swap ")
    message(FATAL_ERROR "the packaged flow's hint names no command:\n${out}")
  endif()
  file(READ ${SCRATCH}/work/placa/top.bin before HEX)
  flow(0 ${SCRATCH}/root/usr/bin/pixrom-vga-swap placa muestra.png)
  file(READ ${SCRATCH}/work/placa/top.bin after HEX)
  if(after STREQUAL before)
    message(FATAL_ERROR "the packaged swap left top.bin as it was")
  endif()
endif()

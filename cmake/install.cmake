# What cmake --install and the packages put where. The tools go to bin/. On
# Linux the man pages go to share/man/man1/ compressed with gzip -9n, and the
# licence and the changelog to share/doc/pixrom/ as Debian's copyright and
# changelog.gz. Windows has no man: there the pages go as HTML to doc/,
# with the README's guides, beside the README and the licence.
include(GNUInstallDirs)
install(TARGETS ${PIXROM_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the packages, cmake --install --strip) also drops the
# compilers' version notes, as Debian's own stripping does.
if(NOT WIN32 AND CMAKE_OBJCOPY)
  foreach(tool IN LISTS PIXROM_TOOLS)
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${tool}")
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
    \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)
endif()")
  endforeach()
endif()

# The VGA flow and what it reads: the scripts, the designs, the pin and
# constraint files and the Vivado scripts in share/pixrom/vga/, with
# pnm2png.py beside that folder, where flow.sh looks for it. On Linux the
# flow and the swap are on the PATH as pixrom-vga and pixrom-vga-swap,
# links that the scripts follow back to their folder.
set(vga ${PROJECT_SOURCE_DIR}/examples/vga)
set(vgadir ${CMAKE_INSTALL_DATADIR}/pixrom/vga)
install(PROGRAMS ${vga}/flow.sh ${vga}/swap.sh ${vga}/fittable.sh
  DESTINATION ${vgadir})
install(FILES ${vga}/fit.sh ${vga}/blockram.txt ${vga}/swapwords.sh
  ${vga}/readmem.awk ${vga}/common.sh ${vga}/flowargs.sh ${vga}/flowfit.sh
  ${vga}/flowsim.sh ${vga}/flowsynth.sh ${vga}/flowbasys3.sh
  ${vga}/flowice40.sh
  ${vga}/vga_pkg.vhd ${vga}/vga_timing.vhd ${vga}/vga_scan.vhd
  ${vga}/vga_mono.vhd ${vga}/vga_color.vhd ${vga}/vga_indexed.vhd
  ${vga}/ice40_pll.vhd
  ${vga}/basys3.vhd ${vga}/vga_capture_tb.vhd ${vga}/icebreaker.pcf
  ${vga}/hx8k.pcf ${vga}/basys3.xdc ${vga}/basys3_build.tcl
  ${vga}/basys3_update.tcl ${vga}/basys3_memories.tcl
  ${vga}/basys3_program.tcl
  DESTINATION ${vgadir})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/pnm2png.py
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pixrom)
if(NOT WIN32)
  foreach(link pixrom-vga:flow.sh pixrom-vga-swap:swap.sh)
    string(REPLACE ":" ";" link ${link})
    list(GET link 0 name)
    list(GET link 1 script)
    install(CODE "file(CREATE_LINK ../${CMAKE_INSTALL_DATADIR}/pixrom/vga/${script}
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\"
  SYMBOLIC)")
  endforeach()
endif()

# The flash design's flow and what it reads, beside the others; its next
# picture is on the PATH as pixrom-vga-flash.
install(PROGRAMS ${vga}/flash.sh ${vga}/flashimage.sh DESTINATION ${vgadir})
install(FILES ${vga}/flashpicture.sh ${vga}/vga_flash.vhd
  ${vga}/vga_flash_boards.vhd ${vga}/flash_model.v
  ${vga}/icebreaker_flash.pcf ${vga}/hx8k_flash.pcf
  DESTINATION ${vgadir})
if(NOT WIN32)
  install(CODE "file(CREATE_LINK ../${CMAKE_INSTALL_DATADIR}/pixrom/vga/flashimage.sh
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pixrom-vga-flash\"
  SYMBOLIC)")
endif()

# pixrom_page(<source> <output> <format> <tool>): <output> made from
# <source> by cmake/manpage.cmake at build time, part of the default build.
set(pages ${CMAKE_CURRENT_BINARY_DIR}/pages)
file(MAKE_DIRECTORY ${pages})
set(pageoutputs "")
function(pixrom_page source output format tool)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} -DFORMAT=${format}
      -DPAGE=${source} -DOUT=${output}
      -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    VERBATIM)
  set(pageoutputs ${pageoutputs} ${output} PARENT_SCOPE)
endfunction()

if(WIN32)
  find_program(PIXROM_GROFF groff)
  if(PIXROM_GROFF)
    foreach(tool IN LISTS PIXROM_TOOLS)
      pixrom_page(${PROJECT_SOURCE_DIR}/man/${tool}.1 ${pages}/${tool}.html
        html ${PIXROM_GROFF})
      install(FILES ${pages}/${tool}.html DESTINATION doc)
    endforeach()
    # The flow's pages too, though Windows runs the flow through bash.
    foreach(page pixrom-vga pixrom-vga-swap)
      pixrom_page(${PROJECT_SOURCE_DIR}/man/${page}.1 ${pages}/${page}.html
        html ${PIXROM_GROFF})
      install(FILES ${pages}/${page}.html DESTINATION doc)
    endforeach()
  else()
    message(STATUS "groff not found: the man pages are not installed")
  endif()
  # The README's guides beside the pages, where its links lead.
  file(GLOB guides ${PROJECT_SOURCE_DIR}/doc/*.md)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${guides} DESTINATION doc)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  find_program(PIXROM_GZIP gzip REQUIRED)
  foreach(tool IN LISTS PIXROM_TOOLS)
    pixrom_page(${PROJECT_SOURCE_DIR}/man/${tool}.1 ${pages}/${tool}.1.gz gz
      ${PIXROM_GZIP})
    install(FILES ${pages}/${tool}.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  foreach(page pixrom-vga pixrom-vga-swap pixrom-vga-flash)
    pixrom_page(${PROJECT_SOURCE_DIR}/man/${page}.1 ${pages}/${page}.1.gz gz
      ${PIXROM_GZIP})
    install(FILES ${pages}/${page}.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  set(debian ${PROJECT_SOURCE_DIR}/packaging/debian)
  pixrom_page(${debian}/changelog ${pages}/changelog.gz gz ${PIXROM_GZIP})
  # Debian's machine-readable copyright file, its licence paragraph made
  # from LICENSE itself: the permission text, each line indented by one
  # blank and an empty line written " .".
  set(licence ${PROJECT_SOURCE_DIR}/LICENSE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence})
  file(READ ${licence} licencetext)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" line "${licencetext}")
  set(PIXROM_COPYRIGHT ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" text
    "${licencetext}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  set(PIXROM_LICENSE_TEXT "${text}")
  configure_file(${debian}/copyright.in ${pages}/copyright @ONLY)
  install(FILES ${pages}/copyright ${pages}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
add_custom_target(pages ALL DEPENDS ${pageoutputs})

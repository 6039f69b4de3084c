# What cmake --install and the packages put where. The tools go to bin/. On
# Linux the man pages go to share/man/man1/ compressed with gzip -9n, and the
# licence and the changelog to share/doc/pixrom/ as Debian's copyright and
# changelog.gz. Windows has no man: there the pages go as HTML to doc/,
# beside the README and the licence.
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
  else()
    message(STATUS "groff not found: the man pages are not installed")
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  find_program(PIXROM_GZIP gzip REQUIRED)
  foreach(tool IN LISTS PIXROM_TOOLS)
    pixrom_page(${PROJECT_SOURCE_DIR}/man/${tool}.1 ${pages}/${tool}.1.gz gz
      ${PIXROM_GZIP})
    install(FILES ${pages}/${tool}.1.gz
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

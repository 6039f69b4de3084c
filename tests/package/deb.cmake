# Makes the Debian package of the build in BINARY, unpacks it with dpkg -x
# into SCRATCH and runs the unpacked tools on a small image drawn by
# DRAWSAMPLE. Also checks cmake --install into a prefix of its own.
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
foreach(f bin/pixmono bin/pixeltriad share/man/man1/pixmono.1
    share/man/man1/pixeltriad.1)
  expect(${SCRATCH}/prefix/${f})
endforeach()

run(${CPACK} -G DEB --config ${BINARY}/CPackConfig.cmake -B ${SCRATCH}/deb)
file(GLOB debs ${SCRATCH}/deb/pixrom_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package, found: ${debs}")
endif()
run(dpkg-deb --field ${debs} Package Version Section Depends)
foreach(field "Package: pixrom" "Section: electronics" "Depends: " "libc6 (")
  string(FIND "${out}" "${field}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "package metadata lacks ${field}:\n${out}")
  endif()
endforeach()

run(dpkg -x ${debs} ${SCRATCH}/root)
foreach(f usr/share/man/man1/pixmono.1 usr/share/man/man1/pixeltriad.1)
  expect(${SCRATCH}/root/${f})
endforeach()
run(${DRAWSAMPLE} . 8 6)
run(${SCRATCH}/root/usr/bin/pixmono 8 8 6 muestra)
run(${SCRATCH}/root/usr/bin/pixeltriad 1 8 6 muestracolor)
foreach(f rom8b_muestra.vhd romred1b_muestracolor.vhd
    rombgreen1b_muestracolor.vhd romblue1b_muestracolor.vhd)
  expect(${SCRATCH}/work/${f})
  file(READ ${SCRATCH}/work/${f} text)
  string(FIND "${text}" "end BEHAVIORAL;" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${f} is incomplete")
  endif()
endforeach()

# Renders the man page PAGE with groff -man -ww and fails on any warning or
# on a missing section.
execute_process(COMMAND ${GROFF} -man -ww -Tutf8 -z ${PAGE}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE}: status ${result}\n${err}")
endif()
file(READ ${PAGE} text)
foreach(section NOMBRE SINOPSIS DESCRIPCION ARGUMENTOS FICHEROS
    "ESTADO DE SALIDA" EJEMPLOS "VEASE TAMBIEN")
  string(FIND "${text}" "\n.SH ${section}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no section ${section}")
  endif()
endforeach()
# A tool's page shows how to make its raw file; the VGA flow's pages
# (RAW OFF) run pixraw themselves.
string(FIND "${text}" "convert " at)
if(NOT RAW STREQUAL "OFF" AND at EQUAL -1)
  message(FATAL_ERROR "${PAGE} does not show how to make a raw file")
endif()

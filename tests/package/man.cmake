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
# A tool's page shows how pixraw makes the raw file, and never
# ImageMagick's gray:, whose weights are not pixraw's (Rec. 601 in 256ths,
# as ppmtopgm); the VGA flow's pages (RAW OFF) run pixraw themselves.
string(FIND "${text}" "\npixraw " at)
if(NOT RAW STREQUAL "OFF" AND at EQUAL -1)
  message(FATAL_ERROR "${PAGE} does not show how to make a raw file")
endif()
string(FIND "${text}" "gray:" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "${PAGE} makes a grey raw file with ImageMagick's "
    "gray:, which weighs colour otherwise than pixraw")
endif()
# A tool's references name the other tools of the three.
string(REGEX REPLACE ".*\n\\.SH VEASE TAMBIEN\n" "" references "${text}")
get_filename_component(self ${PAGE} NAME_WE)
foreach(tool pixmono pixeltriad pixraw)
  string(FIND "${references}" ".BR ${tool} (1)" at)
  if(NOT RAW STREQUAL "OFF" AND NOT tool STREQUAL self AND at EQUAL -1)
    message(FATAL_ERROR "${PAGE}: VEASE TAMBIEN does not name ${tool}(1)")
  endif()
endforeach()

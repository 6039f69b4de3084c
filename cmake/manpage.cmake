# Writes a man page as the install wants it: FORMAT gz compresses PAGE with
# gzip -9n (no name or time stamp, so the same page gives the same bytes),
# FORMAT html renders it with groff for systems that have no man.
cmake_minimum_required(VERSION 3.25)
if(FORMAT STREQUAL "gz")
  set(command ${TOOL} -9n -c ${PAGE})
else()
  set(command ${TOOL} -man -Thtml -ww ${PAGE})
endif()
execute_process(COMMAND ${command} OUTPUT_FILE ${OUT}.part
  RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT err STREQUAL "")
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "${command}: status ${result}\n${err}")
endif()
file(RENAME ${OUT}.part ${OUT})

# Runs COMMAND under valgrind's memcheck and fails on any memory error or
# leak, or when the command's own exit status is not STATUS. The runs write
# a few kilobytes: a file size limit of 64 MiB turns a regression that
# writes without end into a failed write.
execute_process(
  COMMAND /bin/sh -c "ulimit -f 131072 && exec \"$@\"" sh
    ${VALGRIND} --quiet --error-exitcode=99 --leak-check=full
    --errors-for-leak-kinds=definite,possible ${COMMAND}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT result EQUAL STATUS)
  message(FATAL_ERROR "exit status ${result}, expected ${STATUS}\n${out}\n${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "valgrind reported:\n${err}")
endif()

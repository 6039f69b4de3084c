# pixrom_credit(<target> <text>): a library that holds one credit text. The
# text goes into a C string literal, so what C would read as syntax is escaped
# and every character lands in the generated files as it is.
function(pixrom_credit target text)
  # A line end or other control character would break the generated
  # sources' comment line, so it is refused here, where it is easy to fix.
  foreach(code RANGE 1 31)
    string(ASCII ${code} control)
    string(FIND "${text}" "${control}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "PIXROM_CREDIT holds a control character (code "
        "${code}); the credit must be a single line of printable text")
    endif()
  endforeach()
  string(REPLACE "\\" "\\\\" PIXROM_CREDIT_LITERAL "${text}")
  string(REPLACE "\"" "\\\"" PIXROM_CREDIT_LITERAL "${PIXROM_CREDIT_LITERAL}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/core/credit.cpp.in ${source} @ONLY)
  add_library(${target} STATIC ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/core)
endfunction()

# pixrom_credit(<target> <text> [OBJECT]): a library that holds one credit
# text. The text goes into a C string literal, so what C would read as syntax
# is escaped and every character lands in the generated files as it is.
#
# The core links the build's credit, pixromcredit, a static library. A
# program that needs another credit (the unit tests) links an OBJECT credit
# of its own: an object file is always linked, so its definition is there
# before the linker would look for one in pixromcredit, which it then never
# reads.
function(pixrom_credit target text)
  set(kind STATIC)
  if(ARGC GREATER 2)
    set(kind ${ARGV2})
  endif()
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
  add_library(${target} ${kind} ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/core)
endfunction()

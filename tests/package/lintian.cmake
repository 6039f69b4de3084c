# Runs lintian on the Debian package that the package.deb test made in
# DEBDIR: any error or warning fails, and so does, when HARDENED is true (a
# Release build), any note on hardening, which lintian gives only as
# information. Prints "SKIP:" when lintian is not installed.
cmake_minimum_required(VERSION 3.25)
if(NOT LINTIAN)
  message("SKIP: lintian is not installed")
  return()
endif()
file(GLOB debs ${DEBDIR}/pixrom_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${DEBDIR}, found: ${debs}")
endif()
execute_process(
  COMMAND ${LINTIAN} --display-info --fail-on error,warning ${debs}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
message("${out}")
set(faults "[EW]: ")
if(HARDENED)
  set(faults "([EW]: |I: [^\n]* hardening-)")
endif()
if(NOT result EQUAL 0 OR out MATCHES "(^|\n)${faults}")
  message(FATAL_ERROR "lintian: status ${result}\n${out}\n${err}")
endif()

# Cross-compiles the Windows tools into BINARY with the project's mingw-w64
# toolchain, then readies the wine prefix (its first start takes a while),
# so that the tests that follow only run programs.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release -DPIXROM_TESTS=OFF -DPIXROM_BENCH=OFF
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY}
  --target pixmono pixeltriad pixraw pixmem
  COMMAND_ERROR_IS_FATAL ANY)
# A Windows program that holds a file open, for the tests of a ROM that
# another program has open.
execute_process(COMMAND x86_64-w64-mingw32-g++ -O2 -static -municode
  -o ${BINARY}/holdopen.exe ${SOURCE}/tests/windows/holdopen.cpp
  COMMAND_ERROR_IS_FATAL ANY)
if(WINE)
  set(ENV{WINEPREFIX} ${PREFIX})
  set(ENV{WINEDEBUG} -all)
  execute_process(COMMAND ${WINE} ${BINARY}/pixmono/pixmono.exe
    OUTPUT_QUIET ERROR_QUIET)
endif()

# The packages, made by cpack in a build folder: a Debian package
# (cpack -G DEB) from a Linux build and a zip (cpack -G ZIP) from the Windows
# one. Both hold what the install rules put in place, the programs stripped.
set(CPACK_PACKAGE_NAME pixrom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pixrom")
set(CPACK_PACKAGE_CONTACT "pixrom maintainers <maintainers@pixrom.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "raw images to synthesizable VHDL ROMs")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "pixmono turns a raw greyscale image (one byte per pixel) into one VHDL\n\
ROM source, pixeltriad a raw colour image (red, green and blue bytes per\n\
pixel) into three, one per colour plane. Each ROM is an entity with a\n\
clocked read process, holding one word per image row (one bit per pixel)\n\
or one 8-bit word per pixel, ready for GHDL, Vivado, Quartus or Yosys.\n\
pixmem writes the same raw files as the memory files of every FPGA\n\
toolchain: $readmemh and $readmemb files, Xilinx COE, Intel MIF, Intel\n\
HEX, Gowin mi and a Verilog ROM module, in grey or packed colour words.\n\
pixraw turns a PNG, JPEG, GIF, WebP, BMP or PNM picture into that raw\n\
file and prints the command to run next.")
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "\n\
pixrom-vga takes a picture to a VGA design for the iCEBreaker, the iCE40\n\
HX8K breakout or the Basys 3, in one bit, colour or a palette of N\n\
colours, through GHDL, Yosys and nextpnr;\n\
pixrom-vga-swap puts another picture into a routed iCE40 design;\n\
pixrom-vga-flash makes the next picture for the design that streams the\n\
whole screen from the board's flash.")
  # The VGA flow's tools, which the ROM tools do without.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "ghdl, yosys, nextpnr-ice40, fpga-icestorm, python3")
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)

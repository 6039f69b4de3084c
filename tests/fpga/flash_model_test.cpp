// The flash chips' behavioural model refuses what the chips would not do,
// each refusal a sequence of its own, and answers a read it takes with
// the bytes it was loaded with; flow.sh --flash refuses a mode that the
// board's flash cannot stream, before any tool runs.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "flowtest.h"
#include "harness.h"

namespace {

using flowtest::vga;

class FlashModel : public flowtest::Flow {};

TEST_F(FlashModel, RefusesWhatTheChipWouldNotDoAndReadsWhatItHolds) {
  SKIP_WITHOUT("iverilog");
  // Eight bytes at 1 MiB; the rest of the chip reads as erased.
  writefile(dir + "/f.bin", "\x5a\xc3\x01\x23\x45\x67\x89\xab");
  for (int quad : {1, 0}) {
    Outcome o = sh(
        "iverilog -g2005 -Pflash_model_tb.QUAD=" + std::to_string(quad) +
            " -o m" + std::to_string(quad) + ".vvp -s flash_model_tb " + vga +
            "/flash_model.v " + PIXROM_TESTS_DIR "/fpga/flash_model_tb.v",
        120);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
  }
  struct Case {
    int quad;
    const char* name;
    const char* line;  // the first line the run prints
  } cases[] = {
      // Quad enable, then 0xEB at 0x100002: the bytes from the third on.
      {1, "quad", "LEIDO 01 23 45 67"},
      // 0x3B across the start of the window: two erased bytes first.
      {1, "dual", "LEIDO ff ff 5a c3"},
      {0, "dual", "LEIDO ff ff 5a c3"},
      {1, "dormida", "FALLO: flash: orden con la flash dormida (orden 0x50"},
      {1, "pronto",
       "FALLO: flash: orden antes del tiempo de despertar (tRES1) (orden "
       "0x50"},
      {1, "sinqe", "FALLO: flash: lectura quad sin el bit QE (orden 0xeb"},
      {0, "quad",
       "FALLO: flash: lectura quad en un chip sin IO2 ni IO3 (orden 0xeb"},
      {1, "sinhabilitar",
       "FALLO: flash: escritura de estado sin habilitarla (orden 0x31"},
      {1, "rapido", "FALLO: flash: reloj mas rapido que el limite del chip"},
      {0, "rapido", "FALLO: flash: reloj mas rapido que el limite del chip"},
      {1, "ambos",
       "FALLO: flash: la FPGA aun maneja la linea que el chip va a mandar "
       "(orden 0x3b"},
      {0, "choque",
       "FALLO: flash: dato manejado por los dos lados (orden 0x3b"},
      {1, "csbreve", "FALLO: flash: chip select alto menos de tSHSL"},
      {1, "cortada", "FALLO: flash: orden cortada antes de su octavo bit"},
      {1, "hold", "FALLO: flash: IO3 (HOLD#) no esta alto"},
      // The 25Q032 kind's HOLD# is the board's, not the FPGA's.
      {0, "hold", "FIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.quad));
    Outcome o = sh("vvp -n m" + std::to_string(c.quad) +
                       ".vvp +flash=f.bin +caso=" + c.name,
                   60);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind(c.line, 0), 0u) << o.out;
  }
}

// The board's flash and the mode's bits a pixel clock decide, before any
// tool is looked for.
TEST_F(FlashModel, TheFlowRefusesAModeTheBoardsFlashCannotStream) {
  writefile(dir + "/p.pgm", "P5\n2 2\n255\n\x01\x02\x03\x04");
  struct Case {
    const char* args;
    const char* line;
  } cases[] = {
      {"hx8k color p.pgm",
       "Error: la placa hx8k lee su flash a 2 bits por reloj de pixel "
       "(lectura dual, 0x3B; sus IO2 e IO3 no llegan a la FPGA) y color de "
       "4096 colores necesita 3: usa mono o paleta con --colores 4\n"},
      {"hx8k paleta --colores 16 p.pgm",
       "Error: la placa hx8k lee su flash a 2 bits por reloj de pixel "
       "(lectura dual, 0x3B; sus IO2 e IO3 no llegan a la FPGA) y paleta de "
       "16 colores necesita 4: usa mono o paleta con --colores 4\n"},
      {"icebreaker paleta --colores 8 p.pgm",
       "Error: numero de colores no valido: 8 (la flash lleva 4 o 16)\n"},
      {"icebreaker mono --colores 4 p.pgm",
       "Error: --colores es del modo paleta, no de mono\n"},
      {"icebreaker color --umbral 9 p.pgm",
       "Error: --umbral y --invertir son del modo mono\n"},
      {"basys3 mono p.pgm",
       "Error: placa desconocida: basys3 (se espera icebreaker o hx8k)\n"},
      {"icebreaker gris p.pgm",
       "Error: modo desconocido: gris (se espera mono, paleta o color)\n"},
      {"icebreaker mono p.pgm otra", "Error: sobra: otra\n"},
      // What the flash streams goes on to the picture (here none): the
      // HX8K's palette is of four colours unless asked, the iCEBreaker
      // streams its four bits of sixteen.
      {"hx8k paleta nada.pgm", "Error: no existe la imagen: nada.pgm\n"},
      {"icebreaker paleta --colores 16 nada.pgm",
       "Error: no existe la imagen: nada.pgm\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o =
        sh("PATH=/usr/bin:/bin " + vga + "/flow.sh --flash " + c.args, 60);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out.substr(0, o.out.find('\n') + 1), c.line) << o.out;
  }
  // The next picture needs a folder that the flash flow made.
  Outcome o = sh(vga + "/flashimage.sh p.pgm .", 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out.rfind("Error: . no es una carpeta de flow.sh --flash", 0), 0u)
      << o.out;
  // nor one whose flash.txt is a link to a file it did not make.
  ASSERT_EQ(sh("mkdir enlace && echo modo=mono >otro.txt && ln -s ../otro.txt "
               "enlace/flash.txt")
                .status,
            0);
  o = sh(vga + "/flashimage.sh p.pgm enlace", 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(
      o.out.rfind("Error: enlace no es una carpeta de flow.sh --flash", 0), 0u)
      << o.out;
}

// A pin file's set_io lines as port and pin.
std::map<std::string, std::string> setio(const std::string& file) {
  std::map<std::string, std::string> pins;
  std::istringstream in(readfile(file));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string command, port, pin;
    if (words >> command >> port >> pin && command == "set_io") {
      EXPECT_TRUE(pins.emplace(port, pin).second) << line;
    }
  }
  return pins;
}

// The flash's pins as the boards' schematics wire them (the iCEBreaker's
// 25Q128 on SCK 15, SS 16, IO0 14, IO1 17, IO2 12, IO3 13; the HX8K
// breakout's 25Q032 on SS R12, SCK R11, IO0 P12, IO1 P11), and none of
// them a pin that the board's VGA pin file already takes.
TEST_F(FlashModel, TheFlashPinsAreTheOnesTheBoardsWire) {
  const std::map<std::string, std::string> icebreaker = {
      {"FLASH_SCK", "15"}, {"FLASH_SS", "16"},  {"FLASH_IO0", "14"},
      {"FLASH_IO1", "17"}, {"FLASH_IO2", "12"}, {"FLASH_IO3", "13"}};
  const std::map<std::string, std::string> hx8k = {{"FLASH_SS", "R12"},
                                                   {"FLASH_SCK", "R11"},
                                                   {"FLASH_IO0", "P12"},
                                                   {"FLASH_IO1", "P11"}};
  EXPECT_EQ(setio(vga + "/icebreaker_flash.pcf"), icebreaker);
  EXPECT_EQ(setio(vga + "/hx8k_flash.pcf"), hx8k);
  for (const char* board : {"icebreaker", "hx8k"}) {
    const auto flash = setio(vga + "/" + board + "_flash.pcf");
    for (const auto& [port, pin] : setio(vga + "/" + board + ".pcf")) {
      for (const auto& f : flash) EXPECT_NE(f.second, pin) << board << port;
    }
  }
}

}  // namespace

// pixmem end to end: every format and mode against hand-computed words,
// each file read back by a reader that nobody here wrote (srec_cat,
// iverilog) or checked against its format's documented grammar, and the
// errors that must leave every file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "deadline.h"
#include "harness.h"
#include "memoracle.h"

namespace {

const std::string pixmem = PIXROM_PIXMEM;

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The small pictures: grey 5 x 2, colour 2 x 2 (one RGB group a pixel).
const std::string gray5x2 =
    bytes({0x00, 0x80, 0x7f, 0xff, 0x01, 0xff, 0xff, 0x00, 0x80, 0x7f});
const std::string rgb2x2 = bytes(
    {0xff, 0x00, 0x80, 0x7f, 0x80, 0x01, 0x00, 0xff, 0xff, 0x80, 0x7f, 0x00});

// Their words, worked out by hand from the modes' definitions.
struct HandCase {
  const char* mode;
  int width;
  std::vector<std::string> words;
};

const HandCase handcases[] = {
    // Rows 0 1 0 1 0 and 1 1 0 1 0, column 0 the top bit.
    {"1", 5, {"0A", "1A"}},
    {"8", 8, {"00", "80", "7F", "FF", "01", "FF", "FF", "00", "80", "7F"}},
    // (FF,00,80) (7F,80,01) (00,FF,FF) (80,7F,00).
    {"rgb444", 12, {"F08", "780", "0FF", "870"}},
    {"rgb565", 16, {"F810", "7C00", "07FF", "83E0"}},
    {"rgb332", 8, {"E2", "70", "1F", "8C"}},
    {"rgb888", 24, {"FF0080", "7F8001", "00FFFF", "807F00"}},
};

const MemModeCase& modecase(const std::string& key) {
  for (const MemModeCase& m : memmodecases) {
    if (key == m.key) return m;
  }
  std::abort();
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> splitlines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class Pixmem : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string file(const std::string& name) const {
    return readfile(path(name));
  }

  // pixmem with args, a minute at most; nothing may reach standard error.
  Outcome run(std::vector<std::string> args,
              rlim_t fsizelimit = testfsizelimit) {
    args.insert(args.begin(), pixmem);
    Running r = start({pixmem, args, dir, fsizelimit});
    Outcome o = finishwithin(r, 60);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.signal, 0);
    return o;
  }

  // Another program, found on PATH, in the scratch folder.
  Outcome tool(const std::string& name, std::vector<std::string> args,
               int seconds = 120) {
    const std::string exe = findprogram(name);
    args.insert(args.begin(), exe);
    Running r = start({exe, args, dir});
    return finishwithin(r, seconds);
  }

  // The bytes srec_cat reads from a file in one of its input formats.
  std::string sreccat(const std::string& name, const std::string& format) {
    std::filesystem::remove(path("srec.bin"));
    Outcome o = tool("srec_cat", {name, format, "-o", "srec.bin", "-Binary"});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    return file("srec.bin");
  }

  // The words iverilog's $readmemh or $readmemb reads from a file, as
  // $display shows them in hexadecimal.
  std::vector<std::string> readmem(const std::string& name, bool binary,
                                   int width, size_t n) {
    const std::string w = std::to_string(width - 1);
    writefile(path("readmem.v"),
              "module tb;\n"
              "  reg [" +
                  w + ":0] mem [0:" + std::to_string(n - 1) +
                  "];\n"
                  "  integer i;\n"
                  "  initial begin\n"
                  "    $readmem" +
                  (binary ? "b" : "h") + "(\"" + name +
                  "\", mem);\n"
                  "    for (i = 0; i < " +
                  std::to_string(n) +
                  "; i = i + 1) $display(\"w %h\", mem[i]);\n"
                  "  end\n"
                  "endmodule\n");
    return simulate({"readmem.v"});
  }

  // The lines "w ..." that a simulation of the sources prints.
  std::vector<std::string> simulate(const std::vector<std::string>& sources) {
    std::vector<std::string> args = {"-o", "sim.vvp"};
    args.insert(args.end(), sources.begin(), sources.end());
    Outcome c = tool("iverilog", args);
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    Outcome o = tool("vvp", {"-n", "sim.vvp"});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    std::vector<std::string> words;
    for (const std::string& l : splitlines(o.out)) {
      if (l.rfind("w ", 0) == 0) words.push_back(l.substr(2));
    }
    return words;
  }

  std::string dir;
};

TEST_F(Pixmem, EveryFormatAndModeWritesTheHandComputedWords) {
  writefile(path("gris.raw"), gray5x2);
  writefile(path("color.raw"), rgb2x2);
  for (const HandCase& h : handcases) {
    const MemModeCase& m = modecase(h.mode);
    const bool gray = m.planes == 1;
    const std::string base = gray ? "gris" : "color";
    const int columns = gray ? 5 : 2, rows = 2;
    // The hand-computed words and the oracle's agree, apart from the code.
    ASSERT_EQ(memwords(gray ? gray5x2 : rgb2x2, m, columns, rows), h.words);
    for (const char* format : memformatkeys) {
      SCOPED_TRACE(std::string(format) + " " + h.mode);
      const std::string ext = std::string(".") + format;
      const std::string name = m.prefix + base + ext;
      Outcome o = run({format, h.mode, std::to_string(columns),
                       std::to_string(rows), base});
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.out, "Escrito " + name + ": " +
                           std::to_string(h.words.size()) + " palabras de " +
                           std::to_string(h.width) + " bits, direcciones de " +
                           std::to_string(memaddrbits(h.words.size())) +
                           " bits\n");
      EXPECT_EQ(firstdiff(file(name),
                          memfile(format, h.words, h.width, m.prefix + base)),
                "");
    }
  }
}

// One mode's files written out whole, byte for byte as each format's
// documentation shows its syntax.
TEST_F(Pixmem, TheColorFilesAreExactlyAsDocumented) {
  writefile(path("c.raw"), rgb2x2);
  struct Want {
    const char* format;
    const char* text;
  } wants[] = {
      {"mem",
       "// 4 palabras de 12 bits, en hexadecimal (pixmem)\n"
       "F08\n780\n0FF\n870\n"},
      {"memb",
       "// 4 palabras de 12 bits, en binario (pixmem)\n"
       "111100001000\n011110000000\n000011111111\n100001110000\n"},
      {"coe",
       "; 4 palabras de 12 bits, en hexadecimal (pixmem)\n"
       "memory_initialization_radix=16;\n"
       "memory_initialization_vector=\n"
       "F08,\n780,\n0FF,\n870;\n"},
      {"mif",
       "-- 4 palabras de 12 bits, en hexadecimal (pixmem)\n"
       "WIDTH=12;\nDEPTH=4;\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\n"
       "CONTENT BEGIN\n"
       "  0 : F08;\n  1 : 780;\n  2 : 0FF;\n  3 : 870;\n"
       "END;\n"},
      // Bytes 0F 08 07 80 00 FF 08 70; 08+0F+08+07+80+FF+08+70 = 0x21D.
      {"hex", ":080000000F08078000FF0870E3\n:00000001FF\n"},
      {"mi",
       "#File_format=Hex\n#Address_depth=4\n#Data_width=12\n"
       "F08\n780\n0FF\n870\n"},
      {"v",
       "// 4 palabras de 12 bits, en hexadecimal (pixmem)\n"
       "// Dout da la palabra de Addr un ciclo de reloj despues.\n"
       "module romrgb444_c (\n"
       "  input wire Clk,\n"
       "  input wire [1:0] Addr,\n"
       "  output reg [11:0] Dout\n"
       ");\n\n"
       "  always @(posedge Clk)\n"
       "    case (Addr)\n"
       "      2'd0: Dout <= 12'hF08;\n"
       "      2'd1: Dout <= 12'h780;\n"
       "      2'd2: Dout <= 12'h0FF;\n"
       "      2'd3: Dout <= 12'h870;\n"
       "      default: Dout <= 12'h0;\n"
       "    endcase\n\n"
       "endmodule\n"},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.format);
    ASSERT_EQ(run({w.format, "rgb444", "2", "2", "c"}).status, 0);
    EXPECT_EQ(file(std::string("romrgb444_c.") + w.format), w.text);
  }
}

// Pictures larger than a block, and of more words than values, so that
// every spill, every table of whole lines and every carry of the
// addresses (past 99, past FF, past 64 KiB of Intel HEX) is crossed.
TEST_F(Pixmem, LargePicturesComeOutWholeInEveryFormatAndMode) {
  const int columns = 733, rows = 411;
  const std::string raw = noise(size_t(3) * columns * rows, 2024);
  writefile(path("g.raw"), raw.substr(0, size_t(columns) * rows));
  writefile(path("c.raw"), raw);
  for (const MemModeCase& m : memmodecases) {
    const std::string base = m.planes == 1 ? "g" : "c";
    const std::vector<std::string> words = memwords(raw, m, columns, rows);
    for (const char* format : memformatkeys) {
      SCOPED_TRACE(std::string(format) + " " + m.key);
      const std::string name = m.prefix + base + "." + format;
      ASSERT_EQ(run({format, m.key, std::to_string(columns),
                     std::to_string(rows), base})
                    .status,
                0);
      EXPECT_EQ(
          firstdiff(file(name), memfile(format, words, wordwidth(m, columns),
                                        m.prefix + base)),
          "");
      std::filesystem::remove(path(name));
    }
  }
}

// Rows of a thousand bits and more, whose lines no longer fit the slack
// past the block: the Verilog module's width of four or five digits still
// ends in its h, and every format's words come out whole.
TEST_F(Pixmem, WideRowsComeOutWholeInEveryFormat) {
  for (int columns : {999, 1000, 12345, 65535}) {
    const int rows = 3;
    const std::string raw = noise(size_t(columns) * rows, columns);
    writefile(path("w.raw"), raw);
    const std::vector<std::string> words =
        memwords(raw, modecase("1"), columns, rows);
    for (const char* format : memformatkeys) {
      SCOPED_TRACE(std::string(format) + " " + std::to_string(columns));
      const std::string name = std::string("rom1b_w.") + format;
      ASSERT_EQ(run({format, "1", std::to_string(columns), "3", "w"}).status,
                0);
      EXPECT_EQ(
          firstdiff(file(name), memfile(format, words, columns, "rom1b_w")),
          "");
    }
  }
}

// The picture of the round trips: widths of every kind (a one-bit row of
// 37 columns is 37 bits, ten digits, five bytes).
constexpr int tripcolumns = 37, triprows = 21;

class PixmemTrip : public Pixmem {
 protected:
  void SetUp() override {
    Pixmem::SetUp();
    raw = noise(size_t(3) * tripcolumns * triprows, 99);
    writefile(path("g.raw"), raw.substr(0, size_t(tripcolumns) * triprows));
    writefile(path("c.raw"), raw);
  }

  // Writes the file of a format and mode; its name, or "" on failure.
  std::string make(const char* format, const MemModeCase& m) {
    const std::string base = m.planes == 1 ? "g" : "c";
    Outcome o = run({format, m.key, std::to_string(tripcolumns),
                     std::to_string(triprows), base});
    EXPECT_EQ(o.status, 0) << o.out;
    return o.status == 0 ? m.prefix + base + "." + format : "";
  }

  std::vector<std::string> words(const MemModeCase& m) const {
    return memwords(raw, m, tripcolumns, triprows);
  }

  std::string raw;
};

// srec_cat reads MIF and Intel HEX of every width: a MIF word as whole
// bytes, least significant first, a HEX file as the bytes at their
// addresses.
TEST_F(PixmemTrip, SrecCatReadsEveryMifAndIntelHexFile) {
  SKIP_WITHOUT("srec_cat");
  for (const MemModeCase& m : memmodecases) {
    SCOPED_TRACE(m.key);
    const int width = wordwidth(m, tripcolumns);
    std::string little, big;
    for (const std::string& w : words(m)) {
      std::vector<uint8_t> b = wordbytes(w, width);
      big.append(b.begin(), b.end());
      little.append(b.rbegin(), b.rend());
    }
    const std::string mif = make("mif", m);
    EXPECT_EQ(sreccat(mif, "-Memory_Initialization_File"), little);
    const std::string hex = make("hex", m);
    EXPECT_EQ(sreccat(hex, "-Intel"), big);
  }
}

// srec_cat's VMem reader takes words of one, two or four whole bytes alone
// (it guesses the width from the digits): the modes 8, rgb565 and rgb332.
TEST_F(PixmemTrip, SrecCatReadsTheMemFilesOfWholeByteWords) {
  SKIP_WITHOUT("srec_cat");
  for (const char* key : {"8", "rgb565", "rgb332"}) {
    SCOPED_TRACE(key);
    const MemModeCase& m = modecase(key);
    std::string big;
    for (const std::string& w : words(m)) {
      std::vector<uint8_t> b = wordbytes(w, m.width);
      big.append(b.begin(), b.end());
    }
    EXPECT_EQ(sreccat(make("mem", m), "-VMem"), big);
  }
}

// A one-bit row of 32 columns is a word of four bytes, which srec_cat's
// VMem reader takes too.
TEST_F(Pixmem, SrecCatReadsAOneBitMemFileOfFourByteRows) {
  SKIP_WITHOUT("srec_cat");
  const std::string raw = noise(32 * 9, 5);
  writefile(path("r.raw"), raw);
  ASSERT_EQ(run({"mem", "1", "32", "9", "r"}).status, 0);
  std::string big;
  for (const std::string& w : memwords(raw, modecase("1"), 32, 9)) {
    std::vector<uint8_t> b = wordbytes(w, 32);
    big.append(b.begin(), b.end());
  }
  EXPECT_EQ(sreccat("rom1b_r.mem", "-VMem"), big);
}

TEST_F(PixmemTrip, IverilogReadsEveryMemAndMembFile) {
  SKIP_WITHOUT("iverilog");
  SKIP_WITHOUT("vvp");
  for (const MemModeCase& m : memmodecases) {
    SCOPED_TRACE(m.key);
    const int width = wordwidth(m, tripcolumns);
    std::vector<std::string> want;
    for (const std::string& w : words(m)) want.push_back(lower(w));
    const std::vector<std::string> hex =
        readmem(make("mem", m), false, width, want.size());
    EXPECT_EQ(hex, want);
    const std::vector<std::string> bin =
        readmem(make("memb", m), true, width, want.size());
    EXPECT_EQ(bin, want);
  }
}

// A row word past 1024 bits is a concatenation of literals of 1024 bits
// at most, the top one taking the rest, which iverilog reads where one
// literal of 65535 bits overflows its scanner: simulated over every
// address at 1025 and 65535 columns, each word the oracle's.
TEST_F(Pixmem, IverilogReadsWideRowWordsAsConcatenations) {
  writefile(path("blanca.raw"), std::string(1025, '\xff'));
  ASSERT_EQ(run({"v", "1", "1025", "1", "blanca"}).status, 0);
  EXPECT_NE(file("rom1b_blanca.v")
                .find("      1'd0: Dout <= {1'h1,1024'h" +
                      std::string(256, 'F') + "};\n"),
            std::string::npos);
  SKIP_WITHOUT("iverilog");
  SKIP_WITHOUT("vvp");
  for (int columns : {1025, 65535}) {
    SCOPED_TRACE(columns);
    const int rows = 3;
    std::string raw;
    uint32_t seed = uint32_t(columns);
    for (int i = 0; i < columns * rows; ++i) {
      seed = seed * 1103515245 + 12345;
      raw += char(seed >> 24);
    }
    writefile(path("ancha.raw"), raw);
    ASSERT_EQ(
        run({"v", "1", std::to_string(columns), std::to_string(rows), "ancha"})
            .status,
        0);
    writefile(path("bench.v"),
              "module tb;\n  reg Clk = 0;\n  reg [1:0] Addr = 0;\n"
              "  wire [" +
                  std::to_string(columns - 1) +
                  ":0] Dout;\n  integer i;\n"
                  "  rom1b_ancha rom (.Clk(Clk), .Addr(Addr), .Dout(Dout));\n"
                  "  initial begin\n"
                  "    for (i = 0; i < 3; i = i + 1) begin\n"
                  "      Addr = i;\n      #1 Clk = 1;\n"
                  "      #1 $display(\"w %h\", Dout);\n      Clk = 0;\n"
                  "    end\n  end\nendmodule\n");
    std::vector<std::string> want;
    for (const std::string& w : memwords(raw, modecase("1"), columns, rows)) {
      want.push_back(lower(w));
    }
    EXPECT_EQ(simulate({"bench.v", "rom1b_ancha.v"}), want);
  }
}

// The module simulated over every address: before each rising edge Dout
// still shows the word of the address before, after it the new one.
TEST_F(PixmemTrip, IverilogSimulatesTheVerilogModuleOverEveryAddress) {
  SKIP_WITHOUT("iverilog");
  SKIP_WITHOUT("vvp");
  for (const MemModeCase& m : memmodecases) {
    SCOPED_TRACE(m.key);
    const std::string name = make("v", m);
    const std::string module = name.substr(0, name.size() - 2);
    const std::vector<std::string> want = words(m);
    const int width = wordwidth(m, tripcolumns);
    const int a = memaddrbits(want.size());
    writefile(path("bench.v"),
              "module tb;\n"
              "  reg Clk = 0;\n"
              "  reg [" +
                  std::to_string(a - 1) +
                  ":0] Addr = 0;\n"
                  "  wire [" +
                  std::to_string(width - 1) +
                  ":0] Dout;\n"
                  "  integer i;\n  " +
                  module +
                  " rom (.Clk(Clk), .Addr(Addr), .Dout(Dout));\n"
                  "  initial begin\n"
                  "    for (i = 0; i < " +
                  std::to_string(want.size()) +
                  "; i = i + 1) begin\n"
                  "      Addr = i;\n"
                  "      #1 $display(\"w %h %h\", Addr, Dout);\n"
                  "      Clk = 1;\n"
                  "      #1 $display(\"w %h %h\", Addr, Dout);\n"
                  "      Clk = 0;\n"
                  "    end\n"
                  "  end\n"
                  "endmodule\n");
    const std::vector<std::string> got = simulate({"bench.v", name});
    ASSERT_EQ(got.size(), 2 * want.size());
    const std::string unknown((size_t(width) + 3) / 4, 'x');
    for (size_t i = 0; i < want.size(); ++i) {
      const std::string addr = lower(hexword(i, a));
      EXPECT_EQ(got[2 * i],
                addr + " " + (i == 0 ? unknown : lower(want[i - 1])))
          << "before the edge at " << i;
      EXPECT_EQ(got[2 * i + 1], addr + " " + lower(want[i]))
          << "after the edge at " << i;
    }
  }
}

// Xilinx's COE syntax: "keyword = value;" pairs, of which
// memory_initialization_radix (2, 10 or 16) and memory_initialization_vector,
// whose values, separated by commas or blanks, end with a semicolon; a
// line from ";" is a comment. The words are then in the radix given.
std::vector<std::string> coewords(const std::string& text, std::string& why) {
  std::string body;
  for (const std::string& line : splitlines(text)) {
    if (line.rfind(";", 0) == 0) continue;
    body += line + "\n";
  }
  std::vector<std::string> words;
  int radix = 0;
  size_t at = 0;
  while (at < body.size()) {
    const size_t eq = body.find('=', at), end = body.find(';', at);
    if (eq == std::string::npos || end == std::string::npos || end < eq) {
      why = "a statement is not keyword=value;";
      return {};
    }
    std::string key = body.substr(at, eq - at);
    key.erase(std::remove_if(key.begin(), key.end(), ::isspace), key.end());
    const std::string value = body.substr(eq + 1, end - eq - 1);
    if (key == "memory_initialization_radix") {
      radix = std::stoi(value);
    } else if (key == "memory_initialization_vector") {
      std::string word;
      for (char c : value + ",") {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
          if (!word.empty()) words.push_back(word);
          word.clear();
        } else {
          const bool digit =
              radix == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                          : c >= '0' && c < char('0' + radix);
          if (!digit) {
            why = std::string("'") + c + "' is no digit of the radix";
            return {};
          }
          word += c;
        }
      }
    } else {
      why = "unknown keyword " + key;
      return {};
    }
    at = end + 1;
    while (at < body.size() &&
           std::isspace(static_cast<unsigned char>(body[at]))) {
      ++at;
    }
  }
  if (radix != 16) why = "the radix is not 16";
  return words;
}

// Gowin's memory initialisation file: the header lines #File_format
// (Bin, Hex, Address_Bin or Address_Hex), #Address_depth and #Data_width,
// then one word a line in the format's radix, as many as the depth.
std::vector<std::string> miwords(const std::string& text, int width,
                                 std::string& why) {
  const std::vector<std::string> lines = splitlines(text);
  const std::string head[3] = {
      "#File_format=", "#Address_depth=", "#Data_width="};
  if (lines.size() < 3) {
    why = "no header";
    return {};
  }
  for (int i = 0; i < 3; ++i) {
    if (lines[size_t(i)].rfind(head[i], 0) != 0) {
      why = "line " + std::to_string(i + 1) + " is not " + head[i];
      return {};
    }
  }
  if (lines[0] != "#File_format=Hex") why = "not hexadecimal";
  const size_t depth = std::stoul(lines[1].substr(head[1].size()));
  if (std::stoi(lines[2].substr(head[2].size())) != width) {
    why = "another width";
  }
  std::vector<std::string> words(lines.begin() + 3, lines.end());
  for (const std::string& w : words) {
    const bool hex = !w.empty() && w.size() == size_t(width + 3) / 4 &&
                     std::all_of(w.begin(), w.end(), ::isxdigit);
    if (!hex) why = "the word '" + w + "' is not of the width";
  }
  if (words.size() != depth) why = "not as many words as the depth";
  return words;
}

TEST_F(PixmemTrip, CoeAndMiFilesFollowTheirGrammar) {
  for (const MemModeCase& m : memmodecases) {
    SCOPED_TRACE(m.key);
    std::string why;
    EXPECT_EQ(coewords(file(make("coe", m)), why), words(m));
    EXPECT_EQ(why, "");
    why.clear();
    EXPECT_EQ(miwords(file(make("mi", m)), wordwidth(m, tripcolumns), why),
              words(m));
    EXPECT_EQ(why, "");
  }
}

// The grammar checks themselves refuse the faults they look for.
TEST(PixmemGrammar, TheChecksRefuseWhatTheFormatsForbid) {
  std::string why;
  coewords(
      "memory_initialization_radix=16;\nmemory_initialization_vector=\n"
      "0G;\n",
      why);
  EXPECT_NE(why, "");
  why.clear();
  coewords(
      "memory_initialization_radix=2;\nmemory_initialization_vector=\n"
      "FF;\n",
      why);
  EXPECT_NE(why, "");
  why.clear();
  miwords("#File_format=Hex\n#Address_depth=2\n#Data_width=8\nFF\n", 8, why);
  EXPECT_NE(why, "");
}

std::string usagetext(const std::string& name) {
  return "Uso: " + name +
         " FORMATO MODO COLUMNAS FILAS NOMBRE\n"
         " Escribe la imagen NOMBRE.raw en un fichero de memoria: una "
         "palabra\n"
         " por direccion, fila a fila y de izquierda a derecha, desde la 0.\n"
         " FORMATO:\n"
         "   mem     hexadecimal, una palabra por linea, para $readmemh "
         "(.mem)\n"
         "   memb    binario, una palabra por linea, para $readmemb (.memb)\n"
         "   coe     Xilinx COE, base 16 (Block Memory Generator) (.coe)\n"
         "   mif     Intel MIF (Quartus) (.mif)\n"
         "   hex     Intel HEX, cada palabra en bytes enteros (.hex)\n"
         "   mi      Gowin, en hexadecimal (.mi)\n"
         "   v       modulo Verilog con la ROM dentro (Clk, Addr, Dout) (.v)\n"
         " MODO (1 y 8 leen una muestra de gris por pixel; rgb, rojo, verde "
         "y\n"
         " azul; cada color da sus bits altos, el rojo arriba):\n"
         "   1       una palabra por fila, un bit por pixel\n"
         "   8       una palabra de 8 bits por pixel\n"
         "   rgb444  12 bits por pixel, 4 de cada color\n"
         "   rgb565  16 bits por pixel, 5, 6 y 5\n"
         "   rgb332  8 bits por pixel, 3, 3 y 2\n"
         "   rgb888  24 bits por pixel, 8 de cada color\n"
         " COLUMNAS, FILAS: el tamano de la imagen, de 1 a 65535; el fichero\n"
         " raw tiene justo esas muestras\n"
         " NOMBRE: el fichero raw sin la extension .raw; se escribe\n"
         " rom1b_NOMBRE.mem, rom8b_NOMBRE.coe, romrgb444_NOMBRE.mif, ...\n"
         "O bien: " +
         name +
         " bin MODO COLUMNAS FILAS NOMBRE\n"
         " Escribe NOMBRE.bin, la imagen que vga_flash lee de la flash en 1 "
         "MiB\n"
         " (grabarla: iceprog -o 1M NOMBRE.bin). MODO:\n"
         "   1        1 bit por pixel, blanco desde la muestra 128, hasta 640 "
         "x "
         "480\n"
         "   paleta4  2 bits por pixel, indice de una paleta de 4, hasta 640 x "
         "480\n"
         "   paleta16 4 bits por pixel, indice de una paleta de 16, hasta 640 "
         "x "
         "480\n"
         "   rgb444   12 bits por pixel, 4 de cada color, al doble, hasta 320 "
         "x "
         "240\n"
         " Los modos paleta leen NOMBRE.raw (un indice por pixel) y\n"
         " NOMBRE_paleta.raw, como los escribe pixraw --paleta N\n"
         "O bien: " +
         name +
         " vga FORMA MODO COLUMNAS FILAS IMAGEN.raw MEMORIA...\n"
         " Escribe las palabras de cada memoria de un diseno de examples/vga,\n"
         " MEMORIA como NOMBRE:ANCHO:PROFUNDIDAD:PALABRAS:ORDEN (directo o\n"
         " inverso), en la forma que lee la herramienta. FORMA:\n"
         "   icebram   hexadecimal, PROFUNDIDAD palabras, para icebram "
         "(NOMBRE.hex)\n"
         "   updatemem hexadecimal desde @0, para updatemem "
         "(NOMBRE.update.mem)\n"
         "   readmemb  binario, PROFUNDIDAD palabras, para $readmemb "
         "(NOMBRE.memb)\n"
         " MODO:\n"
         "   mono      una palabra por fila, un bit por pixel (vga_mono)\n"
         "   color     los 4 bits altos de rojo, verde y azul (vga_color)\n"
         "   paleta    los ANCHO bits bajos del indice (vga_indexed)\n";
}

TEST_F(Pixmem, WrongArgumentsPrintTheUsageWithEveryFormatAndMode) {
  writefile(path("img.raw"), gray5x2);
  struct Case {
    std::vector<std::string> args;
    std::string first;  // the line before the usage
  } cases[] = {
      {{}, ""},
      {{"mem", "8", "5", "2"}, ""},
      {{"mem", "8", "5", "2", "img", "x"}, ""},
      {{"vhd", "8", "5", "2", "img"}, "Error: formato no valido: vhd\n"},
      {{"MEM", "8", "5", "2", "img"}, "Error: formato no valido: MEM\n"},
      {{"mem", "16", "5", "2", "img"}, "Error: modo no valido: 16\n"},
      {{"mem", "rgb", "5", "2", "img"}, "Error: modo no valido: rgb\n"},
      {{"x", "y", "5", "2", "img"},
       "Error: formato no valido: x\nError: modo no valido: y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 0 ? c.args[0] : "none");
    Outcome o = run(c.args);
    EXPECT_EQ(o.out, c.first + usagetext(pixmem));
    EXPECT_EQ(o.status, 1);
  }
  EXPECT_EQ(listdir(dir), std::vector<std::string>{"img.raw"});
}

TEST_F(Pixmem, CountsOutsideOneTo65535AreRefused) {
  writefile(path("img.raw"), gray5x2);
  struct Case {
    const char* columns;
    const char* rows;
    std::string out;
  } cases[] = {
      {"0", "2",
       "Error: numero de columnas no valido: 0 (se espera de 1 a "
       "65535)\n"},
      {"5", "-2",
       "Error: numero de filas no valido: -2 (se espera de 1 a "
       "65535)\n"},
      {"65536", "1",
       "Error: numero de columnas no valido: 65536 (se espera "
       "de 1 a 65535)\n"},
      {"5px", "2",
       "Error: numero de columnas no valido: 5px (se espera de 1 "
       "a 65535)\n"},
      {"5", "",
       "Error: numero de filas no valido:  (se espera de 1 a "
       "65535)\n"},
      {" 5", "2",
       "Error: numero de columnas no valido:  5 (se espera de 1 "
       "a 65535)\n"},
  };
  for (const Case& c : cases) {
    Outcome o = run({"mem", "8", c.columns, c.rows, "img"});
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.status, 1);
  }
  EXPECT_EQ(listdir(dir), std::vector<std::string>{"img.raw"});
}

// A raw file of any other size than the picture's is refused, naming both
// sizes, and the file of an earlier run stays byte for byte.
TEST_F(Pixmem, ARawFileShorterOrLongerThanThePictureChangesNoFile) {
  struct Case {
    const char* mode;
    std::string raw;
    const char* columns;
    long long picture;
  } cases[] = {
      {"8", gray5x2.substr(0, 9), "5", 10},
      {"8", gray5x2 + "\x01", "5", 10},
      {"1", "", "5", 10},
      {"rgb565", rgb2x2.substr(0, 11), "2", 12},
      {"rgb888", rgb2x2 + rgb2x2, "2", 12},
      // Larger than a block: the size is counted to the file's end.
      {"rgb444", rgb2x2 + std::string(300000, '\x07'), "2", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " of " + std::to_string(c.raw.size()));
    const std::string name = std::string(modecase(c.mode).prefix) + "img.mem";
    writefile(path(name), "earlier\n");
    writefile(path("img.raw"), c.raw);
    Outcome o = run({"mem", c.mode, c.columns, "2", "img"});
    EXPECT_EQ(o.out, "Error: el fichero img.raw tiene " +
                         std::to_string(c.raw.size()) +
                         " bytes y la imagen de " + c.columns +
                         " x 2 en modo " + c.mode + " necesita " +
                         std::to_string(c.picture) + "\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(file(name), "earlier\n");
    std::vector<std::string> want = {"img.raw", name};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listdir(dir), want);
    std::filesystem::remove(path(name));
  }
}

// A raw file that is a pipe has no size to ask for: its bytes are counted.
TEST_F(Pixmem, ARawFileThatIsAPipeIsCountedToItsEnd) {
  for (size_t n : {size_t{9}, size_t{10}, size_t{11}}) {
    SCOPED_TRACE(n);
    std::filesystem::remove(path("img.raw"));
    ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
    Running r = start({pixmem, {pixmem, "coe", "8", "5", "2", "img"}, dir});
    const Deadline until = secondsfromnow(60);
    const int fifo = openfeed(path("img.raw"), until);
    ASSERT_GE(fifo, 0);
    const std::string raw = (gray5x2 + "\x42").substr(0, n);
    EXPECT_TRUE(feed(fifo, raw.substr(0, 3), until));
    usleep(20000);
    EXPECT_TRUE(feed(fifo, raw.substr(3), until));
    close(fifo);
    Outcome o = finishwithin(r, 60);
    if (n == 10) {
      EXPECT_EQ(o.status, 0) << o.out;
      EXPECT_EQ(file("rom8b_img.coe"),
                memfile("coe", handcases[1].words, 8, "rom8b_img"));
    } else {
      EXPECT_EQ(o.out, "Error: el fichero img.raw tiene " + std::to_string(n) +
                           " bytes y la imagen de 5 x 2 en modo 8 necesita "
                           "10\n");
      EXPECT_EQ(o.status, 1);
    }
    std::filesystem::remove(path("rom8b_img.coe"));
  }
}

TEST_F(Pixmem, OtherFailuresChangeNoFileAndSaySo) {
  writefile(path("img.raw"), gray5x2);
  // No raw file at all, as the ROM tools say it.
  Outcome o = run({"mif", "8", "5", "2", "none"});
  EXPECT_EQ(o.out, openfailure("none.raw"));
  EXPECT_EQ(o.status, 1);
  // An output in a folder that does not exist.
  std::filesystem::create_directory(path("sub"));
  writefile(path("sub/img.raw"), gray5x2);
  o = run({"mem", "8", "5", "2", "sub/img"});
  EXPECT_EQ(o.out, "Error al crear el fichero rom8b_sub/img.mem\n");
  EXPECT_EQ(o.status, 1);
  // A file size limit below the file: the earlier one stays.
  writefile(path("rom8b_img.v"), "earlier\n");
  o = run({"v", "8", "5", "2", "img"}, 100);
  EXPECT_EQ(o.out, "Error al escribir el fichero rom8b_img.v\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(file("rom8b_img.v"), "earlier\n");
  // A base name that is no Verilog identifier makes no module.
  writefile(path("a-b.raw"), gray5x2);
  o = run({"v", "8", "5", "2", "a-b"});
  EXPECT_EQ(o.out,
            "Error: rom8b_a-b no vale como nombre de modulo de Verilog: usa "
            "letras, cifras y _\n");
  EXPECT_EQ(o.status, 1);
  // The other formats take it, as the ROM tools take any name.
  EXPECT_EQ(run({"mem", "8", "5", "2", "a-b"}).status, 0);
  for (const std::string& n : listdir(dir)) {
    EXPECT_NE(n.rfind(".pixrom-", 0), 0u) << n;
  }
  std::vector<std::string> want = {"a-b.raw", "img.raw", "rom8b_a-b.mem",
                                   "rom8b_img.v", "sub"};
  EXPECT_EQ(listdir(dir), want);
}

// Intel HEX addresses 4 GiB at most: a larger memory is refused before
// the raw file is read.
TEST_F(Pixmem, IntelHexPastFourGibibytesIsRefused) {
  Outcome o = run({"hex", "rgb888", "65535", "65535", "none"});
  EXPECT_EQ(o.out,
            "Error: la memoria ocupa 12884508675 bytes y Intel HEX no pasa "
            "de 4 GiB\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(listdir(dir).empty());
}

TEST_F(Pixmem, AStandardOutputThatCannotBeWrittenFailsTheRun) {
  writefile(path("img.raw"), gray5x2);
  Running r = start({pixmem,
                     {pixmem, "mem", "8", "5", "2", "img"},
                     dir,
                     testfsizelimit,
                     -1,
                     true,
                     Stdout::full});
  Outcome o = finishwithin(r, 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Error al escribir en la salida estandar\n");
}

}  // namespace

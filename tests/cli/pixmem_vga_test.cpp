// pixmem vga: the words of the VGA designs' memories in icebram's,
// updatemem's and $readmemb's shapes, each file against text worked out by
// hand from the samples, and its refusals, which leave every earlier file
// as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "pixmemcase.h"

namespace {

const std::string pixmem = PIXROM_PIXMEM;

class PixmemVga : public PixmemScratch {
 protected:
  Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {pixmem, "vga"};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o = launch({pixmem, argv, dir});
    EXPECT_EQ(o.err, "");
    return o;
  }
};

// Two rows of six grey samples; white from 128 up, the leftmost pixel the
// top bit: 100110 and 000111.
const std::string mono(
    "\xff\x00\x00\x80\x90\x7f"
    "\x00\x00\x00\xff\xc0\x90",
    12);
// Four colour pixels: red 0x00 0x35 0xa0 0xff, green 0x10 0x4f 0xb1 0x0e,
// blue 0x21 0x60 0xc2 0x7a; their top 4 bits.
const std::string rgb("\x00\x10\x21\x35\x4f\x60\xa0\xb1\xc2\xff\x0e\x7a", 12);
// Six indices, of which a 2-bit lane keeps the low bits: 1 2 3 0 1 2.
const std::string indices("\x05\x06\x0b\x04\x01\x0e", 6);

TEST_F(PixmemVga, EachShapeHoldsTheWordsTheDesignReads) {
  struct Case {
    std::vector<std::string> args;
    const char* raw;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      // A row a word; 6 bits are two hex digits, the top two bits 0.
      {{"icebram", "mono", "6", "2", "m.raw", "r:6:4:2:directo"},
       "m",
       {{"r.hex", "26\n07\n00\n00\n"}}},
      {{"updatemem", "mono", "6", "2", "m.raw", "r:6:4:2:inverso"},
       "m",
       {{"r.update.mem", "@0\n07\n26\n"}}},
      {{"readmemb", "mono", "6", "2", "m.raw", "r:6:3:2:inverso"},
       "m",
       {{"r.memb", "000111\n100110\n000000\n"}}},
      // Each plane in the order listed, red first; reversed where said.
      {{"icebram", "color", "2", "2", "c.raw", "a:4:4:4:directo",
        "b:4:6:4:inverso", "c:4:4:4:directo"},
       "c",
       {{"a.hex", "0\n3\na\nf\n"},
        {"b.hex", "0\nb\n4\n1\n0\n0\n"},
        {"c.hex", "2\n6\nc\n7\n"}}},
      {{"updatemem", "color", "4", "1", "c.raw", "a:4:4:4:directo"},
       "c",
       {{"a.update.mem", "@0\n0\n3\na\nf\n"}}},
      {{"readmemb", "color", "1", "4", "c.raw", "a:4:4:4:directo",
        "b:4:4:4:directo"},
       "c",
       {{"a.memb", "0000\n0011\n1010\n1111\n"},
        {"b.memb", "0001\n0100\n1011\n0000\n"}}},
      // The index's low bits: 2 of them, then 5 (two hex digits).
      {{"readmemb", "paleta", "3", "2", "p.raw", "i:2:8:6:directo"},
       "p",
       {{"i.memb", "01\n10\n11\n00\n01\n10\n00\n00\n"}}},
      {{"icebram", "paleta", "3", "2", "p.raw", "i:5:6:6:inverso"},
       "p",
       {{"i.hex", "0e\n01\n04\n0b\n06\n05\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[5]);
    writefile(dir + "/m.raw", mono);
    writefile(dir + "/c.raw", rgb);
    writefile(dir + "/p.raw", indices);
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 0) << o.out;
    for (const auto& [name, text] : c.files) {
      EXPECT_EQ(readfile(dir + "/" + name), text) << name;
      EXPECT_NE(o.out.find("Escrito " + name + ": "), std::string::npos)
          << o.out;
    }
  }
}

// Each refusal names what is wrong, fails, and leaves the earlier files:
// nothing is written unless every memory's file is.
TEST_F(PixmemVga, ARefusalLeavesEveryEarlierFile) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"icebram", "color", "2", "2", "c.raw", "a:4:4:4:directo",
        "b:4:4:4:desconocido"},
       "Error: no se sabe en que orden lee el diseno la memoria b\n"},
      {{"icebram", "color", "2", "2", "c.raw", "a:4:4:3:directo"},
       "Error: la compilacion da 3 palabras a la memoria a y la imagen tiene "
       "4\n"},
      {{"icebram", "mono", "6", "2", "m.raw", "a:4:4:2:directo"},
       "Error: memoria no valida: a:4:4:2:directo"},
      {{"icebram", "color", "2", "2", "c.raw", "a:4:3:4:directo"},
       "Error: memoria no valida: a:4:3:4:directo"},
      {{"icebram", "paleta", "3", "2", "p.raw", "a:9:6:6:directo"},
       "Error: memoria no valida: a:9:6:6:directo"},
      {{"icebram", "color", "2", "2", "c.raw", "../a:4:4:4:directo"},
       "Error: memoria no valida: ../a:4:4:4:directo"},
      {{"icebram", "color", "2", "2", "c.raw", "a:4:4:4:directo",
        "a:4:4:4:directo"},
       "Error: memoria no valida: a:4:4:4:directo"},
      {{"icebram", "mono", "6", "2", "m.raw", "a:6:2:2:directo",
        "b:6:2:2:directo"},
       "Error: el modo mono de vga tiene a lo sumo 1 memorias\n"},
      {{"icebram", "color", "2", "3", "c.raw", "a:4:6:6:directo"},
       "Error: el fichero c.raw tiene 12 bytes y la imagen de 2 x 3 en modo "
       "color necesita 18\n"},
      {{"tcl", "color", "2", "2", "c.raw", "a:4:4:4:directo"},
       "Error: forma no valida para vga: tcl"},
      // The second file cannot be made: the first stays as it was too.
      {{"icebram", "color", "2", "2", "c.raw", "a:4:4:4:directo",
        "dir:4:4:4:directo"},
       "Error al crear el fichero dir.hex\n"},
  };
  writefile(dir + "/c.raw", rgb);
  writefile(dir + "/m.raw", mono);
  writefile(dir + "/p.raw", indices);
  writefile(dir + "/a.hex", "antes\n");
  ASSERT_EQ(launch({"/bin/mkdir", {"mkdir", dir + "/dir.hex"}, dir}).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
    EXPECT_EQ(readfile(dir + "/a.hex"), "antes\n");
  }
}

}  // namespace

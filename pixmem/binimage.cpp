#include "binimage.h"

#include <cstring>

// Mono is a grey picture's top bit, as mode 1's rows; a palette mode
// takes pixraw --paleta's two files; rgb444 each colour's top 4 bits. The
// screen is 640 x 480; a 12-bit pixel is shown twice across and each line
// twice, so that the flash's 4 bits a pixel clock keep up.
const BinMode binmodes[] = {
    {"1", 1, 0, 1, 640, 480, "1 bit por pixel, blanco desde la muestra 128"},
    {"paleta4", 2, 4, 1, 640, 480,
     "2 bits por pixel, indice de una paleta de 4"},
    {"paleta16", 4, 16, 1, 640, 480,
     "4 bits por pixel, indice de una paleta de 16"},
    {"rgb444", 12, 0, 3, 320, 240,
     "12 bits por pixel, 4 de cada color, al doble"},
};
const int binmodecount = sizeof binmodes / sizeof binmodes[0];

const BinMode* findbinmode(const char* key) {
  for (const BinMode& m : binmodes) {
    if (std::strcmp(m.key, key) == 0) return &m;
  }
  return nullptr;
}

int binstride(const BinMode& mode, int columns) {
  return (columns * mode.bits + 7) / 8;
}

namespace {

void put16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

// A sample's top 4 bits, as the screen shows it.
unsigned top4(unsigned char s) { return s >> 4; }

void header(const BinMode& mode, int columns, int rows,
            const std::vector<unsigned char>& palette, unsigned char* h) {
  std::memset(h, 0, binheader);
  std::memcpy(h, binmagic, 4);
  h[4] = binversion;
  h[5] = static_cast<unsigned char>(mode.bits);
  put16(h + 6, columns);
  put16(h + 8, rows);
  put16(h + 10, binstride(mode, columns));
  if (mode.bits == 1) put16(h + 18, 0xFFF);  // black, white
  for (int k = 0; k < mode.colors; ++k) {
    const unsigned char* c = palette.data() + 3 * k;
    put16(h + 16 + 2 * k,
          static_cast<int>(top4(c[0]) << 8 | top4(c[1]) << 4 | top4(c[2])));
  }
}

}  // namespace

int64_t binimage(const BinMode& mode, int columns, int rows,
                 const std::vector<unsigned char>& raw,
                 const std::vector<unsigned char>& palette,
                 std::vector<unsigned char>& image) {
  const int stride = binstride(mode, columns);
  image.assign(static_cast<size_t>(binheader + stride * rows), 0);
  header(mode, columns, rows, palette, image.data());
  for (int y = 0; y < rows; ++y) {
    unsigned char* line = image.data() + binheader + y * stride;
    for (int x = 0; x < columns; ++x) {
      const size_t at = static_cast<size_t>(y) * columns + x;
      if (mode.bits == 12) {
        // Three nibbles a pixel, red first, as the flash sends them.
        const unsigned char* s = raw.data() + 3 * at;
        for (int c = 0; c < 3; ++c) {
          const int nibble = 3 * x + c;
          line[nibble / 2] |= static_cast<unsigned char>(
              top4(s[c]) << (nibble % 2 == 0 ? 4 : 0));
        }
        continue;
      }
      unsigned v = raw[at];
      if (mode.bits == 1) {
        v >>= 7;
      } else if (v >= static_cast<unsigned>(mode.colors)) {
        return static_cast<int64_t>(at);
      }
      const int bit = x * mode.bits;
      line[bit / 8] |=
          static_cast<unsigned char>(v << (8 - mode.bits - bit % 8));
    }
  }
  return -1;
}

/*
 * Prints the outcome of a run to standard output, through format strings kept elsewhere, so the
 * order and types of the arguments here must match them. A failed picture goes through sayerror,
 * which passes a spill failure on to sayspill. A finished one goes to sayfacts or saypalette, and
 * each of these has two forms: key lines for another program, ended by an early return, or
 * sentences for a person. Both forms finish with sayfit, which prints nothing unless the design is
 * too large for the boards.
 */
#include "reports.h"

#include <cstdio>

#include "fit.h"
#include "iomessages.h"
#include "orient.h"
#include "picture.h"
#include "quantise.h"
#include "texts.h"

namespace {

// Rounds up, so that a small need never reads as 0: 1 byte gives 1, 1048576 bytes give 1 and
// 1048577 give 2.
long long mib(int64_t bytes) {
  return static_cast<long long>((bytes + (1 << 20) - 1) >> 20);
}

}  // namespace

// A temporary file that failed: past the disk budget, or the system's
// reason after the message.
void sayspill(const char* message, const char* image) {
  // The details come from spillfailure, not from the arguments, so this has to be called while the
  // last failure is still recorded there. A need above 0 marks the budget case, and message is
  // then not used.
  const SpillFailure& f = spillfailure();
  if (f.need > 0) {
    std::printf(msgspillbudget, image, mib(f.need), mib(spillbudget));
  } else {
    std::printf(message, image, reasonof(f.error));
  }
}

// Prints at most one message, and nothing for none. The details of unsupported and budget are read
// from d, so the decoder that failed must be the one passed.
void sayerror(PictureError e, const Decoder& d, const Options& o) {
  const char* image = o.image;
  switch (e) {
    case PictureError::none:
      break;
    case PictureError::notimage:
      std::printf(msgnotpicture, image);
      break;
    case PictureError::unsupported:
      std::printf(msgunsupported, image, d.unsupported);
      break;
    case PictureError::empty:
      std::printf(msgempty, image);
      break;
    case PictureError::toolarge:
      std::printf(msgbig, image, maxinputside, maxinputside, "");
      break;
    case PictureError::corrupt:
      std::printf(msgcorrupt, image);
      break;
    case PictureError::nomemory:
      std::printf(msgnomemory, image);
      break;
    case PictureError::spill:
      sayspill(msgspill, image);
      break;
    case PictureError::chunk:
      std::printf(msgchunk, image, int(pngchunklimit >> 20));
      break;
    case PictureError::budget:
      // The need is rounded up and the budget down, so a need just past the budget cannot read as
      // equal to it: one byte over 100 MiB shows as 101 against 100.
      std::printf(msgbudget, image,
                  static_cast<long long>((d.need + (1 << 20) - 1) >> 20),
                  static_cast<long long>(decodebudget >> 20));
      break;
  }
}

namespace {

// A design past every board the project knows, by the VGA flow's count
// of blocks: a size that fits the smallest, as the flow fits it there. COLOURS
// is an index's (0 for none), BITSPERPIXEL the ROM's.
void sayfit(const RawSteps& s, int colors, int bitsperpixel, bool keys) {
  // The cast comes before the products, so that they are worked out in long long and a large
  // picture cannot overflow an int.
  const long long bits =
      static_cast<long long>(s.columns) * s.rows * bitsperpixel;
  const Design design = designof(s.onebit, s.channels, colors);
  if (!fitsnoboard(s.columns, s.rows, design)) return;
  int c = 0, r = 0;
  fittingsize(s.columns, s.rows, design, c, r);
  if (keys) {
    std::printf(keyfit, c, r);
    return;
  }
  std::printf(msgfit, bits, largestboard.name,
              static_cast<long long>(largestboard.bits), c, r,
              smallestboard.name, static_cast<long long>(smallestboard.bits));
}

// The bits of an index of that many colours.
int indexbits(int colors) {
  // Starts at 1 because an index takes at least one bit, then grows until 2 to the power of bits
  // reaches colors: 2 gives 1, 16 gives 4, 17 gives 5 and 256 gives 8.
  int bits = 1;
  while ((1 << bits) < colors) ++bits;
  return bits;
}

void sayturn(const Options& o, const Decoder& d) {
  if (o.keepturn) {
    std::printf(msgunturned, o.image, d.orientation);
  } else {
    std::printf(msgturned, o.image, d.orientation,
                orientationwords(d.orientation));
  }
}

// pixmem's command: colour as the 4/4/4 VGA boards show it.
std::string memorder(const Options& o, char mode) {
  // mode counts only for grey, since colour is written as rgb444 whatever it is. A grey picture of
  // 64 by 48 with mode 8 and base logo ends the command with "8 64 48 logo".
  const RawSteps& s = o.steps;
  return std::string(memtool) +
         (s.channels == 3 ? std::string("rgb444") : std::string(1, mode)) +
         ' ' + std::to_string(s.columns) + ' ' + std::to_string(s.rows) + ' ' +
         o.base;
}

}  // namespace

// Does not look at r.written, so it is for a run that has already succeeded. In the key form only
// the size, names and commands are printed, and r is not read.
void sayfacts(const Options& o, const Decoder& d, const std::string& rawname,
              const RawResult& r) {
  const RawSteps& s = o.steps;
  const char* tool = s.channels == 3 ? "pixeltriad" : "pixmono";
  const char mode = s.onebit ? '1' : '8';
  const std::string mem = memorder(o, mode);
  if (o.keys) {
    std::printf(keycolumns, s.columns);
    std::printf(keyrows, s.rows);
    std::printf(keyraw, rawname.c_str());
    std::printf(keybase, o.base.c_str());
    const std::string command = std::string(tool) + ' ' + mode + ' ' +
                                std::to_string(s.columns) + ' ' +
                                std::to_string(s.rows) + ' ' + o.base;
    std::printf(keycommand, command.c_str());
    std::printf(keymemcommand, mem.c_str());
    // The ROM's bits for a pixel are those of a sample times the channels: 1 or 8 in grey, 3 or 24
    // in colour. The 0 says that there is no palette.
    sayfit(s, 0, (s.onebit ? 1 : 8) * s.channels, true);
    return;
  }
  std::printf(msgpicture, o.image, d.columns, d.rows);
  if (d.orientation != 1) sayturn(o, d);
  if (d.animated) std::printf(msgframes, o.image);
  if (o.base != o.given) {
    std::printf(msgrenamed, o.given.c_str(), o.base.c_str());
  }
  std::printf(
      msgwritten, rawname.c_str(), static_cast<long long>(r.samples),
      s.channels == 3 ? "rojo, verde y azul por pixel" : "gris por pixel");
  if (!o.preview.empty()) std::printf(msgpreviewwritten, o.preview.c_str());
  // When one flag is missing, every sample lies on the same side of 128 and a 1-bit ROM would hold
  // a single value. With neither flag set, the word is negra.
  if (!r.bright || !r.dark) {
    std::printf(msgonecolor, r.bright ? "blanca" : "negra");
  }
  std::printf(msgnext, tool, mode, s.columns, s.rows, o.base.c_str());
  std::printf(msgnextmem, mem.c_str());
  const long long pixels = static_cast<long long>(s.columns) * s.rows;
  // Rows go before columns here, unlike in the messages above. The last two figures are the bits
  // of one plane at 8 bits and at 1 bit a pixel: 640 by 480 gives 2457600 and 307200.
  std::printf(msgbits, s.channels == 3 ? ", por cada plano de color" : "",
              pixels, s.rows, s.columns, 8 * pixels, pixels);
  sayfit(s, 0, (s.onebit ? 1 : 8) * s.channels, false);
}

// The raw file here holds one index a pixel, so its command is the 8-bit grey one even for a
// colour picture, and r.samples serves as the count of pixels.
void saypalette(const Options& o, const Decoder& d, const std::string& rawname,
                const std::string& palettename, const PaletteResult& r) {
  const RawSteps& s = o.steps;
  const std::string palettebase = o.base + palettesuffix;
  if (o.keys) {
    std::printf(keycolumns, s.columns);
    std::printf(keyrows, s.rows);
    std::printf(keyraw, rawname.c_str());
    std::printf(keybase, o.base.c_str());
    const std::string command = "pixmono 8 " + std::to_string(s.columns) + ' ' +
                                std::to_string(s.rows) + ' ' + o.base;
    std::printf(keycommand, command.c_str());
    std::printf(keypalette, palettename.c_str());
    std::printf(keycolors, o.colors);
    sayfit(s, o.colors, indexbits(o.colors), true);
    return;
  }
  std::printf(msgpicture, o.image, d.columns, d.rows);
  if (d.animated) std::printf(msgframes, o.image);
  if (o.base != o.given) {
    std::printf(msgrenamed, o.given.c_str(), o.base.c_str());
  }
  std::printf(msgwritten, rawname.c_str(), static_cast<long long>(r.samples),
              "un indice de la paleta por pixel");
  // The size follows the colours asked for, not r.used, as the unused black entries are counted
  // too: 16 colours are 48 samples even when 10 are used.
  std::printf(msgpalettewritten, palettename.c_str(), 3 * o.colors, o.colors);
  if (!o.preview.empty()) std::printf(msgpreviewwritten, o.preview.c_str());
  if (r.exact) {
    std::printf(msgexactcolors, r.used);
  } else {
    std::printf(msgchosencolors, r.used);
  }
  std::printf(msgpalettenext, s.columns, s.rows, o.base.c_str(), o.colors,
              palettebase.c_str());
  const int bits = indexbits(o.colors);
  // The ROM needs only the index's bits, though the file spends a byte on each: 307200 pixels of
  // 17 colours take 5 bits each, 1536000 in all.
  std::printf(msgpalettebits, static_cast<long long>(r.samples), bits,
              bits * static_cast<long long>(r.samples), o.colors);
  sayfit(s, o.colors, bits, false);
}

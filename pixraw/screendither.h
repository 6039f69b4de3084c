// Dithering for a screen of 4 bits a channel (16 levels, 0, 17, ... 255),
// ordered: each pixel's choice depends on its own colour and its place in
// a tile of 4 x 4 alone, so that the same picture always gives the same
// pixels and an error never travels. The tile's thresholds come in pairs
// of neighbouring pixels, so that in a flat area every pixel has a
// neighbour of its own colour: no isolated specks, and a colour the screen
// shows stays flat.
#ifndef PIXROM_PIXRAW_SCREENDITHER_H_
#define PIXROM_PIXRAW_SCREENDITHER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// The steps between two neighbouring shown levels, and the tile.
constexpr int mixsteps = 8;
constexpr int tileside = 4;

/// The tile's thresholds, 0 to mixsteps - 1, each at two neighbouring
/// pixels (a pair may wrap across the tile's edge, as the tiles repeat).
extern const uint8_t pairtile[tileside][tileside];

/// A row of `channels` samples a pixel, row y of the picture, each sample
/// made a shown level in place: the one below or above it, by how far the
/// sample lies between them against the pixel's threshold. A sample
/// within a level of a shown level (a sixteenth of the step) is that level.
/// A pair whose two samples lie within 6 levels of each other decides by
/// their mean, so that both take the same level.
void screenrow(uint8_t* row, size_t columns, int channels, int y);

/// Ordered dithering over a palette: for each colour, the mixsteps
/// entries whose mean comes nearest it, chosen one at a time, then put in
/// order of lightness; a pixel takes the one its threshold picks. The
/// mixes are made the first time a colour (at 7 bits a channel, its mix
/// made for the middle of the two colours each slot holds) is met.
struct Mixer {
  std::vector<int> colours;  // the palette, three ints an entry
  int n = 0;
  uint8_t* mixes = nullptr;  // mixsteps entries for each colour met
  uint8_t* made = nullptr;   // whether a colour's mix is made
};

/// False when there is no memory for the mixes (16 MiB, touched as used).
bool mixerinit(Mixer& m, const std::vector<uint8_t>& rgb);
void mixerfree(Mixer& m);

/// The index of the pixel at column x of row y, of that colour.
uint8_t mixpick(Mixer& m, int r, int g, int b, size_t x, int y);

/// A row of red, green and blue, row y of the picture, as indices: each
/// pair of pixels near in every channel (within 6 levels) picks by its
/// mean, so that both take the same entry.
void mixrow(Mixer& m, const uint8_t* rgb, size_t columns, int y,
            uint8_t* index);

#endif  // PIXROM_PIXRAW_SCREENDITHER_H_

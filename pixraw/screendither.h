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

#endif  // PIXROM_PIXRAW_SCREENDITHER_H_

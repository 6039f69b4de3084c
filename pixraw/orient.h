// A picture turned as its EXIF orientation says, so that the raw file
// shows it as cameras, phones and browsers do.
#ifndef PIXROM_PIXRAW_ORIENT_H_
#define PIXROM_PIXRAW_ORIENT_H_

#include "decoder.h"

/// Words for what the orientation does to the stored picture.
const char* orientationwords(int orientation);

/// Makes the decoder hand out its picture turned by d.orientation (2 to
/// 8): its rows are gathered whole first, within the decoding budget, and
/// columns and rows swap for a quarter turn.
PictureError orientapply(Decoder& d);

#endif  // PIXROM_PIXRAW_ORIENT_H_

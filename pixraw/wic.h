// The Windows build's PNG, JPEG, GIF and WebP, through the Windows Imaging
// Component: what each file declares is read and checked here before the
// system's codec decodes a pixel.
#ifndef PIXROM_PIXRAW_WIC_H_
#define PIXROM_PIXRAW_WIC_H_

#include "decoder.h"

/// The picture's size, and the first frame's place on it (the whole
/// picture but in a GIF).
struct Declared {
  int columns = 0, rows = 0;
  int left = 0, top = 0, width = 0, height = 0;
  int frames = 1;
  int orientation = 1;  // a JPEG's EXIF orientation
};

/// Each reads a regular file's header and walks its records to the last
/// one: empty, too large, or corrupt when cut short or when it declares
/// more pixels than its bytes can hold.
PictureError pngdeclared(Input& in, Declared& d);
PictureError jpegdeclared(Input& in, Declared& d);
PictureError gifdeclared(Input& in, Declared& d);
PictureError webpdeclared(Input& in, Declared& d);

#endif  // PIXROM_PIXRAW_WIC_H_

// The one decoder the project uses: stb_image, for the formats that our
// users' pictures come in. It is not hardened against hostile files, so the
// dimensions its header parser reads are capped before it decodes a pixel,
// and it is fuzzed.
#include "picture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

bool pictureinfo(const unsigned char* data, size_t size, int& columns,
                 int& rows) {
  int channels = 0;
  return size <= static_cast<size_t>(INT32_MAX) &&
         stbi_info_from_memory(data, static_cast<int>(size), &columns, &rows,
                               &channels) != 0;
}

PictureError decodepicture(const unsigned char* data, size_t size,
                           Picture& out) {
  if (size > static_cast<size_t>(INT32_MAX)) return PictureError::notimage;
  const int n = static_cast<int>(size);
  int columns = 0, rows = 0, channels = 0;
  if (!stbi_info_from_memory(data, n, &columns, &rows, &channels)) {
    return PictureError::notimage;
  }
  if (columns <= 0 || rows <= 0) return PictureError::empty;
  if (columns > maxside || rows > maxside) return PictureError::toolarge;
  // 16-bit samples come back as their top 8 bits and palettes expanded.
  unsigned char* pixels =
      stbi_load_from_memory(data, n, &columns, &rows, &channels, 0);
  if (pixels == nullptr) return PictureError::corrupt;
  out.columns = columns;
  out.rows = rows;
  out.channels = channels;
  out.samples.assign(pixels, pixels + size_t(columns) * rows * channels);
  stbi_image_free(pixels);
  return PictureError::none;
}

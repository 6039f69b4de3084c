// PNG's image data read to the end of its zlib stream, Adler-32 and all,
// beside libspng, which stops inflating once it has the picture's last
// row: a stream cut just before or inside its checksum would pass it. The
// inflating runs on a thread of its own. Where the rows libspng gives are
// the file's own samples, the reader sums them itself and only the last
// four bytes are kept here: the image data is then inflated once.
#ifndef PIXROM_PIXRAW_ZCHECK_H_
#define PIXROM_PIXRAW_ZCHECK_H_

#include <cstddef>
#include <cstdint>

struct ZCheck;

/// A check ready for the file's bytes; null when there is no memory.
ZCheck* zcheckopen();

/// From here on nothing is inflated, for a reader that sums what libspng
/// inflates itself: the image data's last four bytes alone are kept.
/// False, the check unchanged, when image data has come already.
bool zcheckinflatenothing(ZCheck* z);

/// The next bytes of the file as libspng reads them, from its signature
/// on; the image data is picked out of its chunks here.
void zcheckfeed(ZCheck* z, const uint8_t* bytes, size_t n);

enum class ZVerdict {
  whole,     // the stream ended, its checksum right, within the image data
  damaged,   // it did not, or data came after its end
  nomemory,  // zlib or a block of the queue found no memory: no verdict
};

/// Waits for the rest to be inflated.
ZVerdict zcheckended(ZCheck* z);

/// Whether the image data ends in `sum`, the Adler-32 of all it inflated
/// to, as a zlib stream's last four bytes are: a stream cut inside or
/// before them, or followed by more data, ends otherwise (but for one
/// tail in 2^32 by chance).
ZVerdict zcheckendsin(ZCheck* z, uint32_t sum);

void zcheckfree(ZCheck* z);

#endif  // PIXROM_PIXRAW_ZCHECK_H_

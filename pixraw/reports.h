// What pixraw says of a run: the failures of a picture and its files,
// and the facts of a raw file and of a palette's, as text or as
// clave=valor lines.
#ifndef PIXROM_PIXRAW_REPORTS_H_
#define PIXROM_PIXRAW_REPORTS_H_

#include <string>

#include "decoder.h"
#include "options.h"
#include "palettefile.h"
#include "rawfile.h"

/// A temporary file that failed: past the disk budget, or the system's
/// reason after the message.
void sayspill(const char* message, const char* image);

/// Why the picture could not be read.
void sayerror(PictureError e, const Decoder& d, const Options& o);

/// The facts of a raw file written, and the commands that follow.
void sayfacts(const Options& o, const Decoder& d, const std::string& rawname,
              const RawResult& r);

/// The facts of an index file and its palette written.
void saypalette(const Options& o, const Decoder& d, const std::string& rawname,
                const std::string& palettename, const PaletteResult& r);

#endif  // PIXROM_PIXRAW_REPORTS_H_

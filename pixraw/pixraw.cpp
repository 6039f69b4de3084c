// The pipeline of a run: the picture opened, decoded, turned, and its raw
// files written as one set, or the reason it could not be.
#include "pixraw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "commit.h"
#include "console.h"
#include "iomessages.h"
#include "options.h"
#include "orient.h"
#include "palettefile.h"
#include "picture.h"
#include "rawfile.h"
#include "reports.h"
#include "texts.h"

namespace {

// The picture's size checked against the caps; the raw file's set.
bool fits(Options& o, const Decoder& d) {
  // A size asked for was checked against maxside by parsesize, and the picture's own may then be
  // larger, as it will be resized.
  if (o.resize) return true;
  o.steps.columns = d.columns;
  o.steps.rows = d.rows;
  if (d.columns <= maxside && d.rows <= maxside) return true;
  std::printf(msgbig, o.image, maxside, maxside, msgbighint);
  return false;
}

int indexed(Options& o, Decoder& d, const std::string& rawname);

int decoded(Options& o, Decoder& d) {
  if (!fits(o, d)) return 1;
  const std::string rawname = o.base + rawextension;
  if (o.colors > 0) return indexed(o, d, rawname);
  // The raw file is written beside the picture's name: never over the
  // picture itself, as a PGM named .raw would be.
  const std::string& preview = o.preview;
  for (const std::string* name : {&rawname, &preview}) {
    if (!name->empty() && samefile(o.image, name->c_str())) {
      std::printf(msgsame, name->c_str());
      return 1;
    }
  }
  const RawResult r = writerawfile(d, o.steps, rawname, o.preview);
  const char* failed = r.failed == 1 ? o.preview.c_str() : rawname.c_str();
  if (r.picture != PictureError::none) {
    sayerror(r.picture, d, o);
  } else if (!r.created && r.error != 0) {
    std::printf(msgcreatewhy, failed, reasonof(r.error));
  } else if (!r.created) {
    std::printf(msgcreate, failed);
  } else if (!r.written && r.error != 0) {
    std::printf(msgwritewhy, failed, reasonof(r.error));
  } else if (!r.written) {
    std::printf(msgwrite, failed);
  } else {
    sayfacts(o, d, rawname, r);
  }
  return r.written ? 0 : 1;
}

// --paleta: the index file and the palette's file, as one set.
int indexed(Options& o, Decoder& d, const std::string& rawname) {
  const std::string palettename = o.base + palettesuffix + rawextension;
  const std::string& preview = o.preview;
  for (const std::string* name : {&rawname, &palettename, &preview}) {
    if (!name->empty() && samefile(o.image, name->c_str())) {
      std::printf(msgsame, name->c_str());
      return 1;
    }
  }
  const PaletteResult r =
      writepalettefiles(d, o.steps, o.colors, rawname, palettename, o.preview);
  const std::string* names[3] = {&rawname, &palettename, &o.preview};
  const int which = r.uncreated >= 0 ? r.uncreated : std::max(r.unwritten, 0);
  const std::string& failed = *names[which];
  if (r.picture != PictureError::none) {
    sayerror(r.picture, d, o);
  } else if (r.uncreated >= 0 && r.error != 0) {
    std::printf(msgcreatewhy, failed.c_str(), reasonof(r.error));
  } else if (r.uncreated >= 0) {
    std::printf(msgcreate, failed.c_str());
  } else if (!r.stored) {
    sayspill(msgstore, o.image);
  } else if (!r.written && r.error != 0) {
    std::printf(msgwritewhy, failed.c_str(), reasonof(r.error));
  } else if (!r.written) {
    std::printf(msgwrite, failed.c_str());
  } else {
    saypalette(o, d, rawname, palettename, r);
  }
  return r.written ? 0 : 1;
}

int convert(Options& o, Input& in) {
  Decoder d;
  PictureError e = decoderopen(d, in);
  // Done before decoded, which takes the raw file's size from d.
  if (e == PictureError::none && !o.keepturn) e = orientapply(d);
  int status = 1;
  if (e != PictureError::none) {
    sayerror(e, d, o);
  } else {
    status = decoded(o, d);
  }
  // Reached on every return, even when opening failed: a decoder may hold state by then, as
  // pngopen sets d.state and d.free before its first check.
  decoderfree(d);
  return status;
}

// Global because a new-handler takes no arguments; both are set by pixraw2raw.
const char* picture = nullptr;
std::new_handler outofmemory = nullptr;

// An allocation that fails outside the paths that check for it: the
// picture named, then the ROM tools' own last resort, which removes the
// temporary file and ends the run.
void picturememory() {
  std::printf(msgnomemory, picture);
  // Flushed by hand, since _Exit need not write out what stdio still holds.
  std::fflush(stdout);
  if (outofmemory != nullptr) outofmemory();
  // The handler must not return without freeing memory: operator new would try again and call it
  // once more, without end.
  std::_Exit(1);
}

}  // namespace

int32_t pixraw2raw(int argc, char** argv) {
  Options o;
  const int ended = parse(argc, argv, o);
  if (ended >= 0) return stdoutstatus(ended);
  // Set before the handler goes in, as the handler prints it.
  picture = o.image;
  // The handler in force until now is kept, for picturememory to call after its message.
  outofmemory = std::set_new_handler(picturememory);
  Input in;
  int status = 1;
  if (!inputopen(in, o.image)) {
    std::printf(msgopenwhy, o.image, reasonof(in.error));
  } else {
    status = convert(o, in);
  }
  // Closed whether or not it opened, and only after in.error has been read for the message.
  inputclose(in);
  return stdoutstatus(status);
}

// The picture file, read a block at a time through one buffer that every
// decoder takes its bytes from, so that a format is told by its first bytes
// even when the file is a pipe.
#ifndef PIXROM_PIXRAW_INPUT_H_
#define PIXROM_PIXRAW_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <vector>
#if defined(_WIN32)
#include <string>
#endif

struct Input {
  int fd = -1;
  int64_t size = -1;  // bytes of a regular file; -1 for a pipe or a device
  std::vector<unsigned char> buffer;
  size_t at = 0, held = 0;     // next byte to hand out; bytes in the buffer
  int64_t taken = 0;           // bytes handed out so far
  bool failed = false;         // a read failed: the file ends there
  const char* name = nullptr;  // as opened, for a codec that opens it again
  int error = 0;               // why it could not be opened: an errno value
};

/// Opens a picture by its name (UTF-8 on Windows); false when it cannot,
/// or when it is a folder (EISDIR then), with the reason in in.error.
bool inputopen(Input& in, const char* name);
void inputclose(Input& in);

/// Makes the buffer hold at least n more bytes (at most the buffer's size)
/// unless the file ends first; returns how many it holds from in.at.
size_t inputfill(Input& in, size_t n);

/// Copies up to n bytes out; fewer only at the end of the file.
size_t inputread(Input& in, void* out, size_t n);

/// The next byte, or -1 at the end of the file.
int inputbyte(Input& in);

/// Reads n bytes of a regular file from byte `at`, past the buffer; false
/// when the file does not hold them all.
bool inputreadat(Input& in, int64_t at, void* out, size_t n);

/// Bytes of a regular file not yet handed out; -1 when unknown.
int64_t inputleft(const Input& in);

#if defined(_WIN32)
/// A UTF-8 name as Windows' wide-character calls take it.
std::wstring widename(const char* utf8);
#endif

/// True when both names lead to one and the same file.
bool samefile(const char* a, const char* b);

#endif  // PIXROM_PIXRAW_INPUT_H_

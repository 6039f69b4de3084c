/*
 * Serves a picture's bytes in order through one buffer, from a file or a pipe. inputopen comes
 * first, as it sizes the buffer that inputfill reads into; inputread and inputbyte drain it and
 * call inputfill when it runs dry. The bytes waiting lie from at up to held, and taken counts
 * those handed out, which inputleft subtracts from size. inputreadat leaves all these fields alone
 * and uses only the descriptor.
 */
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "blockio.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr size_t inputblock = size_t{256} * 1024;

}  // namespace

#if defined(_WIN32)
std::wstring widename(const char* utf8) {
  // A length of -1 makes the count include the closing null, so "abc" gives 4; 0 means failure and
  // yields an empty name.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring w(n > 0 ? size_t(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &w[0], n);
  return w;
}
#endif

bool inputopen(Input& in, const char* name) {
#if defined(_WIN32)
  in.fd = _wopen(widename(name).c_str(), _O_RDONLY | _O_BINARY);
  in.error = in.fd < 0 ? errno : 0;
  struct _stat64 st;
  // Windows refuses to open a folder as it refuses a file it may not read.
  if (in.fd < 0 && _wstat64(widename(name).c_str(), &st) == 0 &&
      (st.st_mode & _S_IFDIR)) {
    in.error = EISDIR;
  }
  if (in.fd >= 0 && _fstat64(in.fd, &st) == 0 && (st.st_mode & _S_IFREG)) {
    in.size = st.st_size;
  }
#else
  in.fd = open(name, O_RDONLY | O_CLOEXEC);
  in.error = in.fd < 0 ? errno : 0;
  struct stat st;
  if (in.fd >= 0 && fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    in.size = st.st_size;
  }
  // A folder opens for reading, and every read of it fails.
  if (in.fd >= 0 && fstat(in.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(in.fd);
    in.fd = -1;
    in.error = EISDIR;
  }
#endif
  in.buffer.resize(inputblock);
  // Only the pointer is kept, so the caller's string must outlive its use through in.name.
  in.name = name;
  return in.fd >= 0;
}

void inputclose(Input& in) {
  if (in.fd < 0) return;
#if defined(_WIN32)
  _close(in.fd);
#else
  close(in.fd);
#endif
  in.fd = -1;
}

size_t inputfill(Input& in, size_t n) {
  if (n > in.buffer.size()) n = in.buffer.size();
  if (in.held - in.at >= n) return in.held - in.at;
  // The unread tail moves to the front to make room behind it: with at 262140, held 262144 and n
  // 8, 4 bytes move and the next read may bring 262140 more.
  std::memmove(in.buffer.data(), in.buffer.data() + in.at, in.held - in.at);
  in.held -= in.at;
  in.at = 0;
  while (in.held < n && !in.failed) {
    const long got =
        sysread(in.fd, in.buffer.data() + in.held, in.buffer.size() - in.held);
    if (got <= 0) {
      in.failed = true;  // the end, or a read error: no more bytes either way
      break;
    }
    in.held += static_cast<size_t>(got);
  }
  return in.held;
}

size_t inputread(Input& in, void* out, size_t n) {
  unsigned char* to = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < n) {
    size_t have = in.held - in.at;
    if (have == 0) {
      have = inputfill(in, 1);
      if (have == 0) break;
    }
    const size_t take = have < n - done ? have : n - done;
    std::memcpy(to + done, in.buffer.data() + in.at, take);
    in.at += take;
    done += take;
  }
  in.taken += static_cast<int64_t>(done);
  return done;
}

int inputbyte(Input& in) {
  if (in.at == in.held && inputfill(in, 1) == 0) return -1;
  ++in.taken;
  return in.buffer[in.at++];
}

bool inputreadat(Input& in, int64_t at, void* out, size_t n) {
  unsigned char* to = static_cast<unsigned char*>(out);
  for (size_t done = 0; done < n;) {
#if defined(_WIN32)
    const long got = _lseeki64(in.fd, at + int64_t(done), SEEK_SET) < 0
                         ? -1
                         : sysread(in.fd, to + done, n - done);
#else
    // pread leaves the descriptor's own offset where it was, so buffered reading goes on
    // undisturbed.
    const long got = static_cast<long>(
        pread(in.fd, to + done, n - done, off_t(at + int64_t(done))));
    if (got < 0 && errno == EINTR) continue;
#endif
    // Zero is the end of the file; out may already be partly written by then.
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

int64_t inputleft(const Input& in) {
  return in.size < 0 ? -1 : in.size - in.taken;
}

bool samefile(const char* a, const char* b) {
#if defined(_WIN32)
  // Windows gives no file numbers through stat; the raw file's name is
  // plain ASCII, so comparing the names without case is enough there.
  return _stricmp(a, b) == 0;
#else
  struct stat sa, sb;
  // An inode number is unique only within its device, so both must match; stat follows symbolic
  // links, so a link matches its target.
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
#endif
}

// The least a conversion can cost: read the raw file once and write as many
// bytes as each ROM file holds, from page-aligned blocks of the tools' size.
// With --sync, the least a durable one can cost: each file synced once
// written, and the working folder synced last, so that the new names
// reach the device too.
//
//   floor [--sync] RAW OUT1 SIZE1 [OUT2 SIZE2 ...]
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <malloc.h>
#define read _read
#define write _write
#define close _close
#else
#include <unistd.h>
#endif

namespace {

constexpr size_t block = 128 * 1024;

char* pagealloc() {
#if defined(_WIN32)
  return static_cast<char*>(_aligned_malloc(block, 4096));
#else
  void* p = nullptr;
  return posix_memalign(&p, 4096, block) == 0 ? static_cast<char*>(p) : nullptr;
#endif
}

int openout(const char* name) {
#if defined(_WIN32)
  return _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0666);
#else
  return open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
#endif
}

bool syncfile(int fd) {
#if defined(_WIN32)
  return _commit(fd) == 0;
#else
  return fsync(fd) == 0;
#endif
}

bool syncfolder() {
#if defined(_WIN32)
  return true;
#else
  const int fd = open(".", O_RDONLY | O_DIRECTORY);
  const bool ok = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return ok;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const bool sync = argc > 1 && std::strcmp(argv[1], "--sync") == 0;
  if (sync) {
    --argc;
    ++argv;
  }
  if (argc < 4 || argc % 2 != 0) {
    std::printf("Uso: %s [--sync] RAW SALIDA BYTES [SALIDA BYTES ...]\n",
                argv[0]);
    return 1;
  }
  char* buf = pagealloc();
#if defined(_WIN32)
  int in = _open(argv[1], _O_RDONLY | _O_BINARY);
#else
  int in = open(argv[1], O_RDONLY);
#endif
  if (buf == nullptr || in < 0) {
    std::printf("Error al abrir el fichero %s\n", argv[1]);
    return 1;
  }
  while (read(in, buf, block) > 0) {
  }
  close(in);
  std::memset(buf, '0', block);
  for (int a = 2; a < argc; a += 2) {
    int out = openout(argv[a]);
    long long left = std::atoll(argv[a + 1]);
    while (out >= 0 && left > 0) {
      long n = static_cast<long>(left < long(block) ? left : long(block));
      if (write(out, buf, static_cast<unsigned>(n)) != n) break;
      left -= n;
    }
    if (out < 0 || left > 0 || (sync && !syncfile(out)) || close(out) != 0) {
      std::printf("Error al escribir el fichero %s\n", argv[a]);
      return 1;
    }
  }
  if (sync && !syncfolder()) {
    std::printf("Error al escribir la carpeta\n");
    return 1;
  }
  return 0;
}

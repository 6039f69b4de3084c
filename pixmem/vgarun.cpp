// pixmem vga's run: the raw file read whole, each memory's words made in
// memory and the files written through the set commit, so that a failure
// leaves every one of them as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blockio.h"
#include "commit.h"
#include "console.h"
#include "iomessages.h"
#include "memtexts.h"
#include "rawread.h"
#include "vgawords.h"
#include "writer.h"

namespace {

// Works on any table whose rows have a key; the first match wins, and null means none.
template <typename T>
const T* findkey(const T* table, int n, const char* key) {
  for (int i = 0; i < n; ++i) {
    if (std::strcmp(table[i].key, key) == 0) return &table[i];
  }
  return nullptr;
}

// A whole decimal number, or -1.
int64_t number(const std::string& text) {
  // Twelve digits at most keep the value below 10^12, far from overflow. The -1 needs no test of
  // its own in parsememory: it fails the width, words and depth checks there.
  if (text.empty() || text.size() > 12) return -1;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The name becomes a file name once the extension is added; these characters leave no way to write
// a path in it.
bool isname(const std::string& name) {
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return !name.empty();
}

// NAME:WIDTH:DEPTH:WORDS:ORDER of a memory of that mode and picture.
bool parsememory(const char* text, const VgaMode& mode, int columns, int rows,
                 VgaMemory& m) {
  std::string parts[5];
  int n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ':') {
      // A fifth colon would make the next character go to parts[5], past the array. Leaving with n
      // at 5 lets the test below refuse the text, since five fields have exactly four colons.
      if (++n == 5) break;
    } else {
      parts[n] += *p;
    }
  }
  if (n != 4) {
    std::printf(msgvgamemory, text);
    return false;
  }
  m.name = parts[0];
  const int64_t width = number(parts[1]);
  m.depth = number(parts[2]);
  m.words = number(parts[3]);
  // The key's first letter alone selects one word a row, so a new mode whose key starts with m
  // would be treated the same. At 640 x 480 such a mode wants 480 words of 640 bits; a mode of
  // three planes wants 307200 words of 4 bits. A want of 0 stands for any width from 1 to 8.
  const bool row = mode.key[0] == 'm';
  const int want = row ? columns : mode.planes == 3 ? 4 : 0;
  const bool widthok = want > 0 ? width == want : width >= 1 && width <= 8;
  const int64_t words = row ? rows : int64_t{columns} * rows;
  // With words known not to be negative, the depth test also catches a depth that number refused.
  if (!isname(m.name) || !widthok || m.words < 0 || m.depth < m.words) {
    std::printf(msgvgamemory, text);
    return false;
  }
  m.width = static_cast<int>(width);
  // The words on the command line must equal those the picture gives; a difference gets its own
  // message, with both numbers.
  if (m.words != words) {
    std::printf(msgvgawords, static_cast<long long>(m.words), m.name.c_str(),
                static_cast<long long>(words));
    return false;
  }
  if (parts[4] != "directo" && parts[4] != "inverso") {
    std::printf(msgvgaorder, m.name.c_str());
    return false;
  }
  m.reversed = parts[4] == "inverso";
  return true;
}

// Puts the shape's head and then the lines, each ended by a newline. The result is read after the
// flush, so that an error in the last block counts, and before the writer is freed. False can also
// mean that the writer could not be readied; the caller reports both as a write error.
bool writelines(OutFile& file, const VgaShape& shape,
                const std::vector<std::string>& lines) {
  BlockWriter w;
  if (!writerinit(w, file.fd)) return false;
  writetext(w, shape.head);
  for (const std::string& line : lines) {
    writerput(w, line.data(), line.size());
    writetext(w, "\n");
  }
  writerflush(w);
  const bool ok = !w.failed;
  writerfree(w);
  return ok;
}

int32_t vgaconvert(const VgaShape& shape, const VgaMode& mode, int columns,
                   int rows, const char* rawname,
                   const std::vector<VgaMemory>& memories) {
  std::vector<unsigned char> raw;
  // The cast comes first so that the whole product is taken in size_t: with int, two sides of
  // 65535 would overflow.
  const size_t bytes = static_cast<size_t>(columns) * rows * mode.planes;
  if (!readexact(rawname, bytes, raw, mode.key, columns, rows)) return 1;
  std::vector<OutFile> files(memories.size());
  size_t made = 0;
  bool ok = true;
  // made ends as the number of files that were created. A failed creation leaves by break, which
  // skips the increment, so that file is not handed to commitfinish; a failed write only clears
  // ok, so the increment still runs and its file is included.
  for (; ok && made < memories.size(); ++made) {
    const std::string name = memories[made].name + shape.extension;
    if (!commitcreate(files[made], name)) {
      std::printf(msgcreate, name.c_str());
      ok = false;
      break;
    }
    const bool written =
        writelines(files[made], shape,
                   vgawords(shape, mode, static_cast<int>(made), memories[made],
                            columns, raw));
    const bool closed = commitclose(files[made]);
    if (!written || !closed) {
      std::printf(msgwrite, name.c_str());
      ok = false;
    }
  }
  // Reached only after every memory is written or one has failed, so the files are finished as one
  // set with a single outcome.
  const int bad = commitfinish(files.data(), static_cast<int>(made), ok);
  if (bad >= 0) {
    std::printf(msgwrite, files[static_cast<size_t>(bad)].name.c_str());
    ok = false;
  }
  if (!ok) return 1;
  // Success is announced only after the commit, so no line names a file that a later failure
  // undid.
  for (const VgaMemory& m : memories) {
    std::printf(msgvgadone, (m.name + shape.extension).c_str(),
                static_cast<long long>(shape.padded ? m.depth : m.words),
                m.width, shape.key);
  }
  return 0;
}

}  // namespace

// Eight is the program, vga, the shape, the mode, two sides, the raw file and at least one memory.
// Every argument is checked before vgaconvert opens the raw file.
int32_t args2vga(int argc, char** argv) {
  if (argc < 8) {
    printmemusage(argv[0] != nullptr ? argv[0] : "pixmem");
    return stdoutstatus(1);
  }
  const VgaShape* shape = findkey(vgashapes, vgashapecount, argv[2]);
  const VgaMode* mode = findkey(vgamodes, vgamodecount, argv[3]);
  if (shape == nullptr || mode == nullptr) {
    if (shape == nullptr) std::printf(msgvgashape, argv[2]);
    if (mode == nullptr) std::printf(msgvgamode, argv[3]);
    printmemusage(argv[0]);
    return stdoutstatus(1);
  }
  const int32_t columns = sidecount(argv[4]), rows = sidecount(argv[5]);
  for (int a : {4, 5}) {
    if ((a == 4 ? columns : rows) == 0) {
      std::printf(msgmemcount, a == 4 ? "columnas" : "filas", argv[a], 65535);
      return stdoutstatus(1);
    }
  }
  // The mode limits how many memories follow the seven fixed arguments. Their order counts:
  // vgaconvert passes each one's position to vgawords.
  if (argc - 7 > mode->memories) {
    std::printf(msgvgacount, mode->key, mode->memories);
    return stdoutstatus(1);
  }
  std::vector<VgaMemory> memories(static_cast<size_t>(argc - 7));
  for (int a = 7; a < argc; ++a) {
    // The vector already has its full size, so this reference stays valid while the names before
    // it are compared.
    VgaMemory& m = memories[static_cast<size_t>(a - 7)];
    if (!parsememory(argv[a], *mode, columns, rows, m)) return stdoutstatus(1);
    // Two memories of one name would be one file written twice.
    for (int b = 7; b < a; ++b) {
      if (memories[static_cast<size_t>(b - 7)].name == m.name) {
        std::printf(msgvgamemory, argv[a]);
        return stdoutstatus(1);
      }
    }
  }
  return stdoutstatus(
      vgaconvert(*shape, *mode, columns, rows, argv[6], memories));
}

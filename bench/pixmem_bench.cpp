// Times pixmem against the read-plus-write floor (the floor program, the
// same raw file and the same byte count), in one run, alternating, and
// prints a table of medians and ratios: every format of the largest words
// (rgb888 and 8), and a few of the other modes.
//
//   pixmembench PIXMEM FLOOR [RUNS] [FOLDER]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "spawn.h"

namespace {

// One table row. The format serves twice, as pixmem's first argument and as the extension of the
// file it writes.
struct Scenario {
  const char* format;
  const char* mode;
  // Start of the output's name: "romrgb888_" with base "colour" and format "mem" gives
  // romrgb888_colour.mem. It has to agree with the mode, or the size lookup after the first
  // conversion finds no file and throws.
  const char* prefix;
  int columns, rows;
};

void timescenario(const Scenario& s, const std::string& pixmem,
                  const std::string& floor, int runs, const std::string& dir) {
  // Only a match at position 0 counts, so "rgb565" is colour while "8" and "1" are grey.
  const bool colour = std::string(s.mode).rfind("rgb", 0) == 0;
  const std::string base = colour ? "colour" : "grey";
  const std::string raw = dir + "/" + base + ".raw";
  // One byte per sample whatever the mode: 3 x 1920 x 1080 = 6220800 bytes in colour, 2073600 in
  // grey. The cast comes first so that the whole product is computed in size_t.
  writeraw(raw, size_t(colour ? 3 : 1) * s.columns * s.rows);
  const std::vector<std::string> convert = {pixmem,
                                            s.format,
                                            s.mode,
                                            std::to_string(s.columns),
                                            std::to_string(s.rows),
                                            base};
  runcmd(convert, dir);  // warms the cache and gives the size to write
  const std::string out =
      dir + "/" + s.prefix + base + "." + std::string(s.format);
  // Taken before the timed loop, which deletes this file ahead of each conversion.
  const uintmax_t size = std::filesystem::file_size(out);
  const std::string floorout = dir + "/floor.out";
  const std::vector<std::string> fl = {floor, base + ".raw", floorout,
                                       std::to_string(size)};
  std::vector<double> ttool, tfloor;
  // Each command writes a fresh file, the order alternating.
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < 2; ++k) {
      // Even rounds run pixmem first, odd rounds the floor: tool, floor, floor, tool, and so on.
      if ((k == 0) == (i % 2 == 0)) {
        // Deleting happens outside the timed command, so neither side is charged for discarding
        // its previous output.
        std::filesystem::remove(out);
        ttool.push_back(runcmd(convert, dir).seconds);
      } else {
        std::filesystem::remove(floorout);
        tfloor.push_back(runcmd(fl, dir).seconds);
      }
    }
  }
  // The last column divides one median by the other; it is not a median of per-round ratios.
  const double mt = median(ttool), mf = median(tfloor);
  std::printf("| `pixmem %s %s`, %d x %d | %6.1f | %7.1f | %7.1f | %5.2f |\n",
              s.format, s.mode, s.columns, s.rows, size / 1e6, mt * 1e3,
              mf * 1e3, mt / mf);
  std::filesystem::remove(out);
  std::filesystem::remove(floorout);
  // The next scenario may reuse this name with another size, as grey.raw does at 1920 x 1080 and
  // 3840 x 2160.
  std::filesystem::remove(raw);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("Uso: %s PIXMEM FLOOR [RUNS] [CARPETA]\n", argv[0]);
    return 1;
  }
  // The 2 matches the two program paths read below, which the argc check has already required.
  const BenchArgs a = benchargs(argc, argv, 2);
  const std::string &pixmem = a.programs[0], &floor = a.programs[1];
  const std::string& dir = a.dir;
  const int runs = a.runs;
  // The first fourteen rows cross seven formats with two modes; the last three vary the mode
  // instead.
  const Scenario scenarios[] = {
      {"mem", "rgb888", "romrgb888_", 1920, 1080},
      {"memb", "rgb888", "romrgb888_", 1920, 1080},
      {"coe", "rgb888", "romrgb888_", 1920, 1080},
      {"mif", "rgb888", "romrgb888_", 1920, 1080},
      {"hex", "rgb888", "romrgb888_", 1920, 1080},
      {"mi", "rgb888", "romrgb888_", 1920, 1080},
      {"v", "rgb888", "romrgb888_", 1920, 1080},
      {"mem", "8", "rom8b_", 1920, 1080},
      {"memb", "8", "rom8b_", 1920, 1080},
      {"coe", "8", "rom8b_", 1920, 1080},
      {"mif", "8", "rom8b_", 1920, 1080},
      {"hex", "8", "rom8b_", 1920, 1080},
      {"mi", "8", "rom8b_", 1920, 1080},
      {"v", "8", "rom8b_", 1920, 1080},
      {"mi", "rgb565", "romrgb565_", 1920, 1080},
      {"mem", "rgb444", "romrgb444_", 1920, 1080},
      {"mem", "1", "rom1b_", 3840, 2160},
  };
  std::printf("Median of %d runs each, alternating; times in ms.\n\n", runs);
  std::printf(
      "| run | out MB | pixmem | floor | / floor |\n"
      "|---|---:|---:|---:|---:|\n");
  for (const Scenario& s : scenarios) timescenario(s, pixmem, floor, runs, dir);
  std::filesystem::remove_all(dir);
  return 0;
}

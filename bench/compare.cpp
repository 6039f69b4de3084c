// Times both tools against two floors, reading the raw file and writing the
// same byte counts from page-aligned blocks (the floor program) and cp of
// files identical to their outputs, and against xxd -i on the same raw
// files, in one run, alternating, and prints a table of medians and ratios.
// Then measures the peak resident memory of a tiny and a huge conversion.
//
//   compare PIXMONO PIXELTRIAD FLOOR [RUNS] [FOLDER]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "spawn.h"

namespace {

struct Scenario {
  const char* label;
  bool colour;
  const char* mode;
  int columns, rows;
};

void removeall(const std::vector<std::string>& paths) {
  for (const auto& p : paths) std::filesystem::remove(p);
}

void timescenario(const Scenario& s, const std::string& tool,
                  const std::string& floor, int runs, const std::string& dir) {
  const int planes = s.colour ? 3 : 1;
  const std::string base = s.colour ? "colour" : "grey";
  writeraw(dir + "/" + base + ".raw", size_t(planes) * s.columns * s.rows);
  const std::vector<std::string> convert = {
      tool, s.mode, std::to_string(s.columns), std::to_string(s.rows), base};
  runcmd(convert, dir);  // warm the cache and make the files to copy
  // cp copies a kept set of the outputs, so that the tool's own can be
  // deleted before each of its runs.
  std::filesystem::create_directories(dir + "/src");
  std::filesystem::create_directories(dir + "/copy");
  std::vector<std::string> outputs, copies, floors;
  std::vector<std::string> cp = {"cp"};
  std::vector<std::string> fl = {floor, base + ".raw"};
  uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".vhd") continue;
    const std::string name = e.path().filename().string();
    const uintmax_t size = std::filesystem::file_size(e.path());
    outputs.push_back(e.path().string());
    std::filesystem::copy_file(e.path(), dir + "/src/" + name);
    cp.push_back(dir + "/src/" + name);
    copies.push_back(dir + "/copy/" + name);
    floors.push_back(dir + "/floor-" + name);
    fl.push_back(floors.back());
    fl.push_back(std::to_string(size));
    bytes += size;
  }
  cp.push_back(dir + "/copy/");
  const std::vector<std::string> xxd = {"xxd", "-i", base + ".raw"};
  std::vector<double> ttool, tcp, tfloor, txxd;
  // Each command writes fresh files, as the tool does into an empty folder;
  // the order alternates so that none always follows the same one.
  auto one = [&](int which) {
    switch (which) {
      case 0:
        removeall(outputs);
        ttool.push_back(runcmd(convert, dir).seconds);
        break;
      case 1:
        removeall(copies);
        tcp.push_back(runcmd(cp, dir).seconds);
        break;
      case 2:
        removeall(floors);
        tfloor.push_back(runcmd(fl, dir).seconds);
        break;
      default:
        txxd.push_back(runcmd(xxd, dir, dir + "/xxd.c").seconds);
        break;
    }
  };
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < 4; ++k) one(i % 2 == 0 ? k : 3 - k);
  }
  double mt = median(ttool), mc = median(tcp), mf = median(tfloor),
         mx = median(txxd);
  std::printf(
      "| %-26s | %6.1f | %7.1f | %7.1f | %7.1f | %7.1f | %8.2f | %8.2f | "
      "%7.2f |\n",
      s.label, bytes / 1e6, mt * 1e3, mf * 1e3, mc * 1e3, mx * 1e3, mt / mf,
      mt / mc, mt / mx);
  std::filesystem::remove_all(dir + "/copy");
  std::filesystem::remove_all(dir + "/src");
  removeall(outputs);
  removeall(floors);
  std::filesystem::remove(dir + "/xxd.c");
  std::filesystem::remove(dir + "/" + base + ".raw");
}

// Peak resident memory of pixmono 1 on a side x side image, in KiB, as
// /usr/bin/time reports it (or as wait4 does where it is missing).
long peakmemory(const std::string& pixmono, int side, const std::string& dir) {
  writeraw(dir + "/mem.raw", size_t(side) * side);
  std::vector<std::string> cmd = {pixmono, "1", std::to_string(side),
                                  std::to_string(side), "mem"};
  const std::string report = std::filesystem::absolute(dir + "/mem.txt");
  const bool usetime = access("/usr/bin/time", X_OK) == 0;
  if (usetime) {
    cmd.insert(cmd.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
  }
  long kib = runcmd(cmd, dir).maxrsskib;
  if (usetime) kib = std::atol(readtext(report).c_str());
  std::filesystem::remove(dir + "/mem.raw");
  std::filesystem::remove(dir + "/rom1b_mem.vhd");
  std::filesystem::remove(report);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::printf("Uso: %s PIXMONO PIXELTRIAD FLOOR [RUNS] [CARPETA]\n", argv[0]);
    return 1;
  }
  const BenchArgs a = benchargs(argc, argv, 3);
  const std::string &pixmono = a.programs[0], &pixeltriad = a.programs[1],
                    &floor = a.programs[2];
  const std::string& dir = a.dir;
  const int runs = a.runs;

  const Scenario scenarios[] = {
      {"pixmono 8, 1920 x 1080", false, "8", 1920, 1080},
      {"pixmono 1, 3840 x 2160", false, "1", 3840, 2160},
      {"pixeltriad 8, 1920 x 1080", true, "8", 1920, 1080},
      {"pixeltriad 1, 3840 x 2160", true, "1", 3840, 2160},
  };
  std::printf("Median of %d runs each, alternating; times in ms.\n\n", runs);
  std::printf(
      "| run                        | out MB |    tool |   floor |      cp | "
      " xxd -i | / floor  |    / cp  |  / xxd  |\n"
      "|----------------------------|-------:|--------:|--------:|--------:|"
      "--------:|---------:|---------:|--------:|\n");
  for (const Scenario& s : scenarios) {
    timescenario(s, s.colour ? pixeltriad : pixmono, floor, runs, dir);
  }
  long small = peakmemory(pixmono, 64, dir);     // 4 KiB of samples
  long large = peakmemory(pixmono, 16384, dir);  // 256 MiB of samples
  std::printf(
      "\nPeak resident memory, pixmono 1: 4 KiB image %ld KiB, "
      "256 MiB image %ld KiB (difference %ld KiB)\n",
      small, large, large - small);
  std::filesystem::remove_all(dir);
  return 0;
}

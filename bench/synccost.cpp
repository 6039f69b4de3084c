// What the commit's syncs cost: each tool with its syncs (the default) and
// with PIXROM_UNSAFE_IO=1, against the read-plus-write floor, in each of
// the folders given (tmpfs, ext4 and XFS in bench/synccost.sh), in one run,
// alternating; prints a table of medians and ratios.
//
//   synccost PIXMONO PIXELTRIAD FLOOR RUNS LABEL=FOLDER...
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

struct Scenario {
  const char* label;
  bool colour;
  int columns, rows;
};

// Leaves img.raw and the floor's .out files in place, since only the .vhd extension matches.
void removeouts(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".vhd") std::filesystem::remove(e.path());
  }
}

void timescenario(const Scenario& s, const std::string& tool,
                  const std::string& floor, int runs, const std::string& fs,
                  const std::string& dir) {
  const int planes = s.colour ? 3 : 1;
  // The cast comes first, so the product is taken in size_t: 3 planes of 1920 x 1080 make 6220800
  // bytes.
  writeraw(dir + "/img.raw", size_t(planes) * s.columns * s.rows);
  const std::string c = std::to_string(s.columns), r = std::to_string(s.rows);
  std::vector<std::string> synced = {
      "env", "PIXROM_UNSAFE_IO=0", tool, "8", c, r, "img"};
  std::vector<std::string> unsynced = synced;
  // Only the variable's value differs, so both commands carry the same cost of going through env.
  unsynced[1] = "PIXROM_UNSAFE_IO=1";
  // An untimed run, made for its .vhd files: their names and sizes become the floor's arguments
  // below.
  runcmd(unsynced, dir);
  std::vector<std::string> fl = {"env", "PIXROM_UNSAFE_IO=0", floor, "img.raw"};
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".vhd") continue;
    // The added .out ending keeps these names out of removeouts, and the last loop of this
    // function finds them by it.
    fl.push_back("floor-" + e.path().filename().string() + ".out");
    fl.push_back(std::to_string(std::filesystem::file_size(e.path())));
  }
  std::vector<double> tsync, tunsync, tfloor;
  auto one = [&](int which) {
    // Done before the clock in runcmd starts, so each timed run finds no .vhd files to replace and
    // the deletion is not measured.
    removeouts(dir);
    if (which == 0) tsync.push_back(runcmd(synced, dir).seconds);
    if (which == 1) tunsync.push_back(runcmd(unsynced, dir).seconds);
    if (which == 2) tfloor.push_back(runcmd(fl, dir).seconds);
  };
  for (int i = 0; i < runs; ++i) {
    // Even rounds go 0, 1, 2 and odd ones 2, 1, 0, so a slow drift of the machine does not always
    // favour the same command.
    for (int k = 0; k < 3; ++k) one(i % 2 == 0 ? k : 2 - k);
  }
  const double ms = median(tsync), mu = median(tunsync), mf = median(tfloor);
  std::printf(
      "| %-5s | %-26s | %8.1f | %8.1f | %8.1f | %6.2f | %6.2f | %6.2f |\n",
      fs.c_str(), s.label, mf * 1e3, mu * 1e3, ms * 1e3, mu / mf, ms / mf,
      ms / mu);
  removeouts(dir);
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".out") std::filesystem::remove(e.path());
  }
  std::filesystem::remove(dir + "/img.raw");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::printf("Uso: %s PIXMONO PIXELTRIAD FLOOR RUNS NOMBRE=CARPETA...\n",
                argv[0]);
    return 1;
  }
  // runcmd changes folder in the child, where a relative path would no longer lead to the program.
  const std::string pixmono = std::filesystem::absolute(argv[1]).string();
  const std::string pixeltriad = std::filesystem::absolute(argv[2]).string();
  const std::string floor = std::filesystem::absolute(argv[3]).string();
  // At least one run, since median needs a value.
  const int runs = std::max(1, std::atoi(argv[4]));
  const Scenario scenarios[] = {
      {"pixeltriad 8, 64 x 48", true, 64, 48},
      {"pixmono 8, 1920 x 1080", false, 1920, 1080},
      {"pixeltriad 8, 1920 x 1080", true, 1920, 1080},
  };
  std::printf("Median of %d runs each, alternating; times in ms.\n\n", runs);
  std::printf(
      "| fs    | run                        |    floor | no syncs |    syncs |"
      " none / floor | syncs / floor | syncs / none |\n"
      "|-------|----------------------------|---------:|---------:|---------:|"
      "-------:|-------:|-------:|\n");
  for (int i = 5; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    // Split at the first '='. Without one, eq is npos and eq + 1 wraps to 0, so the whole argument
    // serves as both label and folder.
    const std::string fs = arg.substr(0, eq), dir = arg.substr(eq + 1);
    std::filesystem::create_directories(dir);
    for (const Scenario& s : scenarios) {
      timescenario(s, s.colour ? pixeltriad : pixmono, floor, runs, fs, dir);
    }
  }
  return 0;
}

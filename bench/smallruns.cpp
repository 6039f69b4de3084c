// What durability costs a small run: 50 runs in a row of each tool on a
// small picture, with its syncs and with PIXROM_UNSAFE_IO=1, against 50
// runs of the durable floor (the same bytes written, each file synced, the
// folder synced), in each of the folders given (ext4 and XFS in
// bench/smallruns.sh); rounds alternate, and the table holds the medians of
// the rounds, per run.
//
//   smallruns PIXMONO PIXELTRIAD PIXRAW PIXMEM FLOOR ROUNDS LABEL=FOLDER...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "spawn.h"

namespace {

constexpr int burst = 50;
constexpr int columns = 64, rows = 48;

// One table row per folder. `tool` counts from 0 in command line order, so 3 is PIXMEM; the floor
// is passed apart.
struct Scenario {
  const char* label;
  int tool;  // index into the programs
  std::vector<std::string> args;
  std::string input;  // the file the floor reads
};

// Comparing this set before and after a run tells which files a tool made.
std::set<std::string> names(const std::string& dir) {
  std::set<std::string> n;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    n.insert(e.path().filename().string());
  }
  return n;
}

// Mean seconds per run, process start included; a failed run ends the benchmark inside runcmd, so
// it never enters the mean.
double burstof(const std::vector<std::string>& argv, const std::string& dir) {
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < burst; ++i) runcmd(argv, dir);
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - began;
  return took.count() / burst;
}

void writepgm(const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  f << "P5\n" << columns << " " << rows << "\n255\n";
  for (int i = 0; i < columns * rows; ++i) f.put(char(i * 7 % 256));
}

void timescenario(const Scenario& s, const std::vector<std::string>& programs,
                  const std::string& floor, int rounds, const std::string& fs,
                  const std::string& dir) {
  // Everything already in the folder is deleted, here and again at the end, so it must be one
  // given over to the benchmark.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  writeraw(dir + "/img.raw", size_t(3) * columns * rows);
  writeraw(dir + "/gris.raw", size_t(columns) * rows);
  writepgm(dir + "/g.pgm");
  // Taken after the inputs are written and before the first run, so that the inputs do not count
  // as outputs.
  const std::set<std::string> before = names(dir);
  std::vector<std::string> synced = {"env", "PIXROM_UNSAFE_IO=0",
                                     programs[size_t(s.tool)]};
  synced.insert(synced.end(), s.args.begin(), s.args.end());
  std::vector<std::string> unsynced = synced;
  // Replaces the setting in place, so it must stay the second word, right after env.
  unsynced[1] = "PIXROM_UNSAFE_IO=1";
  // Untimed: the outputs must exist before their names and sizes can be listed for the floor.
  runcmd(synced, dir);
  std::vector<std::string> fl = {"env", "PIXROM_UNSAFE_IO=0", floor, "--sync",
                                 s.input};
  for (const std::string& n : names(dir)) {
    if (before.count(n) != 0) continue;
    // Each output becomes a name and a size in bytes; the prefix keeps the floor from writing over
    // the tool's own files.
    fl.push_back("floor-" + n);
    fl.push_back(std::to_string(std::filesystem::file_size(dir + "/" + n)));
  }
  std::vector<double> tsync, tunsync, tfloor;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 3; ++k) {
      // Even rounds go synced, unsynced, floor and odd rounds the reverse, so that a slow drift of
      // the machine does not always favour the same one.
      const int which = r % 2 == 0 ? k : 2 - k;
      if (which == 0) tsync.push_back(burstof(synced, dir));
      if (which == 1) tunsync.push_back(burstof(unsynced, dir));
      if (which == 2) tfloor.push_back(burstof(fl, dir));
    }
  }
  const double ms = median(tsync), mu = median(tunsync), mf = median(tfloor);
  std::printf("| %-5s | %-30s | %6.2f | %6.2f | %6.2f | %5.2f | %5.2f |\n",
              fs.c_str(), s.label, mf * 1e3, ms * 1e3, mu * 1e3, ms / mf,
              ms / mu);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::printf(
        "Uso: %s PIXMONO PIXELTRIAD PIXRAW PIXMEM FLOOR RONDAS "
        "NOMBRE=CARPETA...\n",
        argv[0]);
    return 1;
  }
  std::vector<std::string> programs;
  for (int i = 1; i <= 4; ++i) {
    // Runs start in the scratch folder, where a relative path would no longer lead to the program.
    programs.push_back(std::filesystem::absolute(argv[i]).string());
  }
  const std::string floor = std::filesystem::absolute(argv[5]).string();
  // Text that is not a number reads as 0 and becomes 1 round, so the medians always have a value.
  const int rounds = std::max(1, std::atoi(argv[6]));
  const std::string c = std::to_string(columns), r = std::to_string(rows);
  const Scenario scenarios[] = {
      {"pixmono 8, 64 x 48", 0, {"8", c, r, "gris"}, "gris.raw"},
      {"pixeltriad 8, 64 x 48", 1, {"8", c, r, "img"}, "img.raw"},
      {"pixraw, 64 x 48 PGM", 2, {"-o", "sal", "g.pgm"}, "g.pgm"},
      {"pixmem mem 8, 64 x 48", 3, {"mem", "8", c, r, "gris"}, "gris.raw"},
  };
  std::printf(
      "Per run, in ms: medians of %d rounds of %d runs in a row, "
      "alternating.\n\n",
      rounds, burst);
  std::printf(
      "| fs    | run                            | durable floor | syncs | "
      "no syncs | syncs / floor | syncs / no syncs |\n"
      "|-------|--------------------------------|------:|------:|------:|"
      "------:|------:|\n");
  for (int i = 7; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    // Splits at the first '='. Without one, npos + 1 wraps to 0 and the whole argument serves as
    // both label and folder.
    const std::string fs = arg.substr(0, eq), dir = arg.substr(eq + 1);
    for (const Scenario& s : scenarios) {
      timescenario(s, programs, floor, rounds, fs, dir);
    }
  }
  return 0;
}

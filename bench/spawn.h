// Running a command for the benchmarks: its time and peak memory, and the
// small helpers their tables need.
#ifndef PIXROM_BENCH_SPAWN_H_
#define PIXROM_BENCH_SPAWN_H_

#include <cstddef>
#include <string>
#include <vector>

struct Result {
  double seconds;
  long maxrsskib;
};

/// Runs argv in folder with standard output discarded (or sent to a file);
/// ends the benchmark when it cannot start or fails.
Result runcmd(const std::vector<std::string>& argv, const std::string& folder,
              const std::string& stdoutfile = "/dev/null");

/// A benchmark's command line: the programs it runs, given first and made
/// absolute, since the runs start in the scratch folder; then how many
/// runs (7 when not given, never fewer than `fewest`); then the scratch
/// folder ("bench-scratch" when not given), made here.
struct BenchArgs {
  std::vector<std::string> programs;
  int runs = 7;
  std::string dir = "bench-scratch";
};
BenchArgs benchargs(int argc, char** argv, int programs, int fewest = 1);

/// A raw file of `bytes` bytes of the same random noise every time.
void writeraw(const std::string& path, size_t bytes);

std::string readtext(const std::string& path);
double median(std::vector<double> v);

#endif  // PIXROM_BENCH_SPAWN_H_

/*
 * Launches a command as a child process, waits for it and measures its wall time and peak memory,
 * ending the whole benchmark if the child fails. Around that sit helpers for a benchmark's other
 * steps: arguments are parsed, input noise is written, and repeated timings are reduced to a
 * median. The functions share no state.
 */
#include "spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

// Runs argv in folder with standard output discarded (or sent to a file).
Result runcmd(const std::vector<std::string>& argv, const std::string& folder,
              const std::string& stdoutfile) {
  // Every command starts with nothing dirty in the page cache, so that none
  // pays for the write-back of the one before it.
  sync();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutfile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the child in the order added: a relative stdoutfile is therefore opened
  // against the caller's folder, and the caller's own directory never changes.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) !=
      0) {
    std::printf("No se puede arrancar %s\n", argv[0].c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  // Gives the usage of this child alone, where getrusage would mix in the earlier children.
  wait4(pid, &status, 0, &usage);
  double s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("Ha fallado %s\n", argv[0].c_str());
    std::exit(1);
  }
  return {s, usage.ru_maxrss};
}

std::string readtext(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

BenchArgs benchargs(int argc, char** argv, int programs, int fewest) {
  BenchArgs a;
  for (int k = 1; k <= programs && k < argc; ++k) {
    a.programs.push_back(std::filesystem::absolute(argv[k]).string());
  }
  if (argc > programs + 1) {
    // Text that is not a number reads as 0 and so becomes fewest.
    a.runs = std::max(fewest, std::atoi(argv[programs + 1]));
  }
  if (argc > programs + 2) a.dir = argv[programs + 2];
  std::filesystem::create_directories(a.dir);
  return a;
}

void writeraw(const std::string& path, size_t bytes) {
  std::mt19937 random(42);
  std::vector<char> data(bytes);
  for (char& c : data) c = static_cast<char>(random());
  std::ofstream(path, std::ios::binary).write(data.data(), data.size());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  // Needs at least one value; an even count averages the middle two, so 1, 2, 4, 10 gives 3.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

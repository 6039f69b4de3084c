// Runs the built tools in a scratch folder and compares what they leave with
// expected files.
#ifndef PIXROM_TESTS_CLI_HARNESS_H_
#define PIXROM_TESTS_CLI_HARNESS_H_

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../names.h"

struct Outcome {
  int status = -1;  // exit status, or -1 when a signal ended the tool
  int signal = 0;
  std::string out;
  std::string err;
};

/// Where the program's standard output goes.
enum class Stdout { pipe, full, closedpipe };

/// The largest file a tool run in a test may write unless the test says
/// otherwise: far past any output here, and it turns a regression that
/// writes without end into a failed write instead of a full disk.
constexpr rlim_t testfsizelimit = rlim_t{1} << 30;

struct Launch {
  std::string exe;                // path of the program to start
  std::vector<std::string> argv;  // argv[0] included; may be empty
  std::string dir;                // working folder
  rlim_t fsizelimit = testfsizelimit;
  int uid = -1;            // when root: the user to run as, -1 for root itself
  bool ignorexfsz = true;  // false: SIGXFSZ keeps its default action
  Stdout out = Stdout::pipe;
  std::vector<unsigned> groups{};  // with uid: its supplementary groups
};

/// A program started and not yet waited for.
struct Running {
  int pid = -1;
  int out = -1, err = -1;  // read ends of its output pipes
};

/// Starts the program, with SIGINT, SIGTERM and SIGHUP at their defaults.
Running start(const Launch& l);

/// Collects a started program's output and waits for it to end.
Outcome finish(Running& r);

/// Starts the program and waits for it.
Outcome launch(const Launch& l);

/// Runs a tool in dir with args (argv[0] its path) and waits for it; a
/// test failure when anything reaches standard error or a signal ends it.
Outcome runtool(const std::string& tool, std::vector<std::string> args,
                const std::string& dir, rlim_t fsizelimit = testfsizelimit);

/// Runs the program in a child of our own, so that the children's peak it
/// reads is the program's alone, after giving back to the system what the
/// test process freed (a child counts what it holds before it starts the
/// program): the peak resident set in KiB, or -1 when the program failed.
long launchpeak(const Launch& l);

/// The names in a folder that are not ones a test made or the tools write:
/// what a run may have left behind.
std::vector<std::string> leftovers(const std::string& dir);

/// The ROM files a run writes for base, in plane order (red, green, blue):
/// pixeltriad's when colour, pixmono's otherwise; mode is '1' or '8'.
std::vector<std::string> romfiles(bool color, char mode,
                                  const std::string& base);

/// Environment for the runs of one test: each variable set through it has
/// its earlier value, or none, back when it goes.
struct Env {
  std::vector<std::pair<std::string, std::string>> was;  // "\0": unset
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    was.emplace_back(name, old != nullptr ? old : std::string(1, '\0'));
    setenv(name.c_str(), value.c_str(), 1);
  }
  /// Loads the fault shim at `library` into the runs; a sanitized build's
  /// runtime must then come after it.
  void preload(const std::string& library) {
    set("LD_PRELOAD", library);
    set("ASAN_OPTIONS", "verify_asan_link_order=0");
  }
  /// The same, with the shim's rule of what to fail.
  void shim(const std::string& library, const std::string& fail) {
    preload(library);
    set("PIXROM_FAIL", fail);
  }
  ~Env() {
    for (auto it = was.rbegin(); it != was.rend(); ++it) {
      if (it->second == std::string(1, '\0')) {
        unsetenv(it->first.c_str());
      } else {
        setenv(it->first.c_str(), it->second.c_str(), 1);
      }
    }
  }
};

/// Full path of a program found on PATH, or "" when there is none.
std::string findprogram(const std::string& name);

/// Skips the rest of the test, saying why, unless what it needs holds: a
/// program, root, a capability of the system, a build without sanitizers.
/// A macro, since GTEST_SKIP ends only the function that it stands in; a
/// whole statement, so that an else after it cannot bind to its if. Each
/// test that may skip in CI is named, with its reason, in .ci/run.
#define SKIP_UNLESS(needed, reason) \
  do {                              \
    if (!(needed)) {                \
      GTEST_SKIP() << reason;       \
    }                               \
  } while (0)

/// Skips the rest of the test when a program it needs is not on PATH.
#define SKIP_WITHOUT(program) \
  SKIP_UNLESS(!findprogram(program).empty(), (program) << " is not on PATH")

/// A fresh empty folder under the test temporary folder.
std::string scratchdir();

/// Removes a folder and all it holds.
void removetree(const std::string& dir);

/// A fixture's scratch folder at the end of its test: kept, and named on
/// standard output, when PIXROM_KEEP is set; removed otherwise.
void keepordelete(const std::string& dir);

std::string readfile(const std::string& path);
void writefile(const std::string& path, const std::string& bytes);

/// Names of the entries of a folder, sorted.
std::vector<std::string> listdir(const std::string& dir);

/// Empty when got equals want; otherwise the first line that differs, so
/// that a failing whole-file comparison says where.
std::string firstdiff(const std::string& got, const std::string& want);

/// Empty when text equals the golden file tests/golden/<name>; otherwise the
/// first line that differs. With PIXROM_REGEN set the golden file is
/// rewritten instead.
std::string goldendiff(const std::string& text, const std::string& name);

/// Repeatable bytes with no pattern a buffer size could line up with.
inline std::string noise(size_t n, uint32_t seed) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245 + 12345;
    out += char(seed >> 16);
  }
  return out;
}

/// What a run prints when it cannot open its raw file, named as given.
inline std::string openfailure(const std::string& raw) {
  return "Error al abrir el fichero " + raw +
         "\nEn la llamada a la funci\xf3n no pongas la extension .raw\n";
}

#endif  // PIXROM_TESTS_CLI_HARNESS_H_

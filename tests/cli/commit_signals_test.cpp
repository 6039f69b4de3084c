// The commit's guard against signals, and its refusal to go on over a
// journal it cannot read. The list of signals is the one of signal(7):
// every signal whose default action ends the process, SIGKILL and SIGSTOP
// aside (no handler may catch them) and SIGPIPE and SIGXFSZ aside (the
// tools ignore them, so that they become write errors).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "deadline.h"
#include "harness.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;
const std::string faultshim = PIXROM_FAULTSHIM;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Term or Core in signal(7), the real-time signals included (their
// default is to end the process too).
std::vector<int> endingsignals() {
  std::vector<int> s = {SIGHUP,  SIGINT,   SIGQUIT,      SIGTRAP, SIGABRT,
                        SIGUSR1, SIGUSR2,  SIGALRM,      SIGTERM, SIGSTKFLT,
                        SIGXCPU, SIGPROF,  SIGVTALRM,    SIGIO,   SIGPWR,
                        SIGSYS,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
  // Under the sanitizers these four belong to the sanitizer's own handler,
  // which the tools leave in place.
  if (!sanitized) s.insert(s.end(), {SIGILL, SIGBUS, SIGFPE, SIGSEGV});
  return s;
}

class CommitSignals : public testing::Test {
 protected:
  void SetUp() override {
    dir = scratchdir();
    // The signals whose default is a core dump must not leave one.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    for (int i = 0; i < side * side; ++i) image += char(i * 37 % 256);
  }
  void TearDown() override { keepordelete(dir); }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::vector<std::string> args() const {
    const std::string s = std::to_string(side);
    return {pixmono, "8", s, s, "img"};
  }
  void plant() { writefile(path(rom), "anterior"); }
  void expectplanted() {
    EXPECT_EQ(readfile(path(rom)), "anterior");
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }

  static constexpr int side = 300;
  const std::string rom = "rom8b_img.vhd";
  std::string dir;
  std::string image;
};

// A FIFO as the raw file holds the run in the middle, its temporary file
// made; each signal then ends it by that signal, with the temporary file
// gone and the earlier file as it was.
TEST_F(CommitSignals, EverySignalThatEndsARunSweepsItsTemporaryFiles) {
  const std::string half = image.substr(0, image.size() / 2);
  for (int sig : endingsignals()) {
    SCOPED_TRACE(strsignal(sig));
    plant();
    std::filesystem::remove(path("img.raw"));
    ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
    Running r = start({pixmono, args(), dir});
    const Deadline until = secondsfromnow(30);
    const int fifo = openfeed(path("img.raw"), until);
    EXPECT_GE(fifo, 0) << "the run never opened its raw file";
    EXPECT_TRUE(feed(fifo, half, until));
    EXPECT_TRUE(awaitleftovers(dir, 1, until));
    kill(r.pid, sig);
    if (fifo >= 0) close(fifo);
    Outcome o = finishwithin(r, 30);
    EXPECT_EQ(o.signal, sig);
    EXPECT_EQ(o.err, "");
    expectplanted();
  }
}

// A signal that comes while the file takes its place waits until it has,
// whichever of the signals it is.
TEST_F(CommitSignals, EverySignalDuringTheRenameWaitsForTheWholeFile) {
  writefile(path("img.raw"), image);
  ASSERT_EQ(launch({pixmono, args(), dir}).status, 0);
  const std::string whole = readfile(path(rom));
  Env env;
  env.shim(faultshim, "slowrename:" + rom);
  for (int sig : {SIGABRT, SIGTRAP, SIGALRM, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(sig));
    plant();
    std::filesystem::remove(path("renombrando"));
    Running r = start({pixmono, args(), dir});
    const Deadline until = secondsfromnow(30);
    while (!std::filesystem::exists(path("renombrando")) &&
           std::chrono::steady_clock::now() < until) {
      usleep(2000);
    }
    EXPECT_TRUE(std::filesystem::exists(path("renombrando")));
    kill(r.pid, sig);
    Outcome o = finishwithin(r, 30);
    EXPECT_EQ(o.signal, sig);
    EXPECT_EQ(firstdiff(readfile(path(rom)), whole), "");
    std::filesystem::remove(path("renombrando"));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// A journal of the run's own that is there but cannot be read whole may
// stand for a set halfway replaced: the run refuses rather than write over
// it, names it, and changes nothing.
TEST_F(CommitSignals, AJournalThatCannotBeReadStopsTheRun) {
  writefile(path("img.raw"), image);
  const std::string name = ".pixrom-journal-" + std::to_string(geteuid());
  const std::string journal = path(name);
  struct Case {
    const char* what;
    bool (*make)(const std::string&);
  } cases[] = {
      // A journal holds a few lines a file: one past 1 MiB, by one byte
      // or by a megabyte, is no journal that a run of ours wrote.
      {"one byte past 1 MiB",
       [](const std::string& j) {
         writefile(j,
                   "pixrom-journal 2\n" + std::string((1 << 20) + 1 - 17, '9'));
         return chmod(j.c_str(), 0644) == 0;
       }},
      {"two mebibytes long",
       [](const std::string& j) {
         writefile(j, "pixrom-journal 2\n" + std::string(2 << 20, '9'));
         return chmod(j.c_str(), 0644) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plant();
    ASSERT_TRUE(c.make(journal));
    Outcome o = launch({pixmono, args(), dir});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("Error: no se pudo leer " + name +
                         ", diario de una ejecucion interrumpida\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Error al crear el fichero " + rom), std::string::npos)
        << o.out;
    EXPECT_EQ(readfile(path(rom)), "anterior");
    std::filesystem::remove(journal);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// "0" is the documented way to keep the syncs on: a run under it syncs
// its file, as one without the variable does, and one under "1" does not.
TEST_F(CommitSignals, UnsafeIoOfZeroStillSyncs) {
  SKIP_WITHOUT("strace");
  writefile(path("img.raw"), image);
  auto syncs = [&](const char* value) {
    Env env;
    if (value != nullptr) env.set("PIXROM_UNSAFE_IO", value);
    // LeakSanitizer cannot run under a tracer.
    env.set("ASAN_OPTIONS", "detect_leaks=0");
    const std::string trace = path("traza");
    Launch l{findprogram("strace"),
             {"strace", "-f", "-qq", "-e", "trace=fsync,fdatasync,syncfs", "-o",
              trace, pixmono, "8", std::to_string(side), std::to_string(side),
              "img"},
             dir};
    EXPECT_EQ(launch(l).status, 0);
    const std::string t = readfile(trace);
    std::filesystem::remove(trace);
    int n = 0;
    for (size_t at = t.find("sync"); at != std::string::npos;
         at = t.find("sync", at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_GT(syncs(nullptr), 0);
  EXPECT_GT(syncs("0"), 0);
  EXPECT_GT(syncs(""), 0);
  EXPECT_EQ(syncs("1"), 0);
}

// A run with one output needs no journal: its file is synced and renamed
// over the earlier one, which is all or nothing, and the folder synced
// once after. No journal is made, nothing else is synced.
TEST_F(CommitSignals, OneOutputIsCommittedWithoutAJournal) {
  SKIP_WITHOUT("strace");
  writefile(path("img.raw"), image);
  plant();
  Env env;
  env.set("ASAN_OPTIONS", "detect_leaks=0");
  const std::string trace = path("traza");
  const std::string s = std::to_string(side);
  Launch l{findprogram("strace"),
           {"strace", "-f", "-qq", "-e",
            "trace=fsync,fdatasync,syncfs,sync,openat,open,creat,link,"
            "rename,renameat,renameat2",
            "-o", trace, pixmono, "8", s, s, "img"},
           dir};
  EXPECT_EQ(launch(l).status, 0);
  const std::string t = readfile(trace);
  std::filesystem::remove(trace);
  auto calls = [&](const std::string& name) {
    int n = 0;
    for (size_t at = t.find(name); at != std::string::npos;
         at = t.find(name, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(calls("fsync("), 2) << t;
  EXPECT_EQ(calls("sync"), 2) << t;
  EXPECT_EQ(calls("rename"), 1) << t;
  EXPECT_EQ(calls("link("), 0) << t;
  EXPECT_EQ(calls(".pixrom-journal"), 0) << t;
  EXPECT_NE(readfile(path(rom)), "anterior");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

}  // namespace

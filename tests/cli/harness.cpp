/*
 * Runs a program in a forked child under chosen limits, user and standard output, gathers what it
 * prints through two pipes, and reads, lists and compares files in scratch folders. start forks
 * and hands back the read ends, finish drains them and then reaps the child, and launch does both.
 * A Running goes to finish once, since that closes its descriptors and waits for its pid.
 */
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "names.h"

namespace {

// Leaves by _exit alone, so that the test's exit handlers and stdio buffers stay untouched. A
// failed setup step shows up as status 126 and a failed execve as 127.
[[noreturn]] void child(const Launch& l, int out, int err) {
  // An ignored signal stays ignored across execve. With SIGXFSZ ignored, a write past the size
  // limit fails with EFBIG instead of killing the tool.
  std::signal(SIGXFSZ, l.ignorexfsz ? SIG_IGN : SIG_DFL);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, SIG_DFL);
  if (l.out == Stdout::full) out = open("/dev/full", O_WRONLY);
  // The read end is gone before the program starts, so its first write meets a broken pipe.
  if (l.out == Stdout::closedpipe) {
    int p[2];
    if (pipe(p) != 0) _exit(126);
    close(p[0]);
    out = p[1];
  }
  if (dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  // Only 1 and 2 may hold the pipes: a copy left open in a process that
  // outlives the tool (wine's server) would keep the test reading.
  if (out > 2) close(out);
  if (err > 2) close(err);
  const std::vector<gid_t> groups(l.groups.begin(), l.groups.end());
  // setuid comes last: once root is given up, the groups could no longer be changed. The group id
  // takes the same number as uid.
  if (l.uid >= 0 && (setgroups(groups.size(),
                               groups.empty() ? nullptr : groups.data()) != 0 ||
                     setgid(l.uid) != 0 || setuid(l.uid) != 0)) {
    _exit(126);
  }
  if (chdir(l.dir.c_str()) != 0) _exit(126);
  rlimit limit{l.fsizelimit, l.fsizelimit};
  if (l.fsizelimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    _exit(126);
  }
  // The pointers borrow from l.argv, which outlives the call, and execve needs the null at the
  // end.
  std::vector<char*> argv;
  for (const std::string& a : l.argv) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  execve(l.exe.c_str(), argv.data(), environ);
  _exit(127);
}

// The longest any run in a test may take: past it the run is killed, so
// that a tool that hangs fails its test, which then removes its scratch
// folder, rather than outliving CTest's own time limit with the folder and
// the tool left behind.
constexpr int runseconds = 240;

// Reads both pipes to their end, so that neither can fill up and stall the
// child; kills the child once it outlives runseconds.
void drain(const Running& r, Outcome& o) {
  pollfd fds[2] = {{r.out, POLLIN, 0}, {r.err, POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  // One deadline for the whole run: output that keeps coming does not push it back.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(runseconds);
  bool killed = false;
  int open = 2;
  while (open > 0) {
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now())
            .count();
    // A passed deadline is raised to 0, because a negative timeout makes poll wait for ever. That
    // is wanted only after the kill, while the pipes run to their end.
    const int ready = poll(fds, 2, killed ? -1 : int(std::max(0LL, left)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      ADD_FAILURE() << "a run outlived " << runseconds << " s and was killed";
      kill(r.pid, SIGKILL);
      killed = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not POLLIN alone: a closed writer may report just POLLHUP, and the read
      // that follows returns 0 and retires the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips entries whose descriptor is negative.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

// Pipes rather than files catch the output: a lowered file size limit must
// hit the tool's ROM files alone.
Running start(const Launch& l) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::abort();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    close(err[0]);
    child(l, out[1], err[1]);
  }
  // While the parent held a write end, drain would never see the end of that pipe.
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

Outcome finish(Running& r) {
  Outcome o;
  // Draining comes before waiting: a child blocked on a full pipe would never exit.
  drain(r, o);
  int wstatus = 0;
  waitpid(r.pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
  return o;
}

Outcome launch(const Launch& l) {
  Running r = start(l);
  return finish(r);
}

// The exit status is left for the caller to check.
Outcome runtool(const std::string& tool, std::vector<std::string> args,
                const std::string& dir, rlim_t fsizelimit) {
  args.insert(args.begin(), tool);
  Outcome o = launch({tool, args, dir, fsizelimit});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.signal, 0);
  return o;
}

// The children's peak is a maximum over all those waited for: after a 200 MiB run, a 50 MiB one
// would still read 200 in the test process itself.
long launchpeak(const Launch& l) {
  malloc_trim(0);
  int p[2];
  if (pipe(p) != 0) return -1;
  // start flushes again inside the child, which would print inherited buffered text a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    const Outcome o = launch(l);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const long peak = o.status == 0 ? long(usage.ru_maxrss) : -1;
    _exit(write(p[1], &peak, sizeof peak) == ssize_t(sizeof peak) ? 0 : 1);
  }
  close(p[1]);
  long peak = -1;
  // A child that dies before writing gives a short read, hence -1.
  if (pid < 0 || read(p[0], &peak, sizeof peak) != ssize_t(sizeof peak)) {
    peak = -1;
  }
  close(p[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return peak;
}

std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& n : listdir(dir)) {
    // The length test makes a file named just ".vhd" count as left over, while "a.vhd" does not.
    const bool ours =
        n.size() > 4 && (n.compare(n.size() - 4, 4, ".vhd") == 0 ||
                         n.compare(n.size() - 4, 4, ".raw") == 0);
    if (!ours) names.push_back(n);
  }
  return names;
}

std::vector<std::string> romfiles(bool color, char mode,
                                  const std::string& base) {
  std::vector<std::string> files;
  for (const RomName* n : romnamesof(color, mode)) {
    files.push_back(n->fileprefix + base + ".vhd");
  }
  return files;
}

std::string findprogram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current folder: ":/bin" tries "./name", then "/bin/name".
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string scratchdir() {
  std::string pattern = testing::TempDir() + "pixrom-cli-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  return buf.data();
}

void removetree(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

void keepordelete(const std::string& dir) {
  // Only presence counts: an empty value keeps the folder too.
  if (std::getenv("PIXROM_KEEP") != nullptr) {
    std::printf("scratch folder kept: %s\n", dir.c_str());
  } else {
    removetree(dir);
  }
}

// A file that cannot be opened reads as "", just like an empty one.
std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writefile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> listdir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no set order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string firstdiff(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::istringstream a(got), b(want);
  std::string g, w;
  for (int line = 1;; ++line) {
    const bool more = static_cast<bool>(std::getline(a, g));
    const bool wantmore = static_cast<bool>(std::getline(b, w));
    if (!more && !wantmore) return "differs in its final line end";
    if (!more || !wantmore || g != w) {
      return "line " + std::to_string(line) + ": got \"" +
             (more ? g : "<end>") + "\", expected \"" +
             (wantmore ? w : "<end>") + "\"";
    }
  }
}

std::string goldendiff(const std::string& text, const std::string& name) {
  const std::string path = std::string(PIXROM_GOLDEN_DIR) + "/" + name;
  if (std::getenv("PIXROM_REGEN") != nullptr) {
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path());
    writefile(path, text);
    return "";
  }
  // Checked apart, since readfile would pass a missing file off as an empty one.
  if (!std::filesystem::exists(path)) return "no golden file " + path;
  const std::string diff = firstdiff(text, readfile(path));
  return diff.empty() ? "" : name + " " + diff;
}

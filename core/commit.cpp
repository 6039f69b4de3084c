// rand_s is declared only when this comes before the first C library header.
#if defined(_WIN32)
#define _CRT_RAND_S
#endif
#include "commit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include "blockio.h"

namespace {

// The temporary files that a fatal signal must remove. Each slot holds a
// copy of the name of its own, so that nothing the handler reads can move.
constexpr int maxtemps = 16;
char* volatile temps[maxtemps];

// A name that none of the tools can give an output of its own: theirs all
// end in ".vhd" or ".raw".
constexpr char tempprefix[] = ".pixrom-";

extern "C" void sweep(int sig) {
  for (int i = 0; i < maxtemps; ++i) {
    char* t = temps[i];
    if (t != nullptr) remove(t);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

#if defined(_WIN32)

void holdsignals() {}
void releasesignals() {}

std::string resolve(const std::string& name) { return name; }

std::wstring wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
  return w;
}

bool isregular(const std::string& name, bool& exists, unsigned& mode) {
  struct _stat64 st;
  exists = _stat64(name.c_str(), &st) == 0;
  mode = 0;
  return !exists || (st.st_mode & _S_IFREG) != 0;
}

int openinplace(const std::string& name) {
  return _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
               _S_IREAD | _S_IWRITE);
}

bool writable(const std::string& name) {
  int fd = _open(name.c_str(), _O_WRONLY | _O_BINARY);
  if (fd >= 0) _close(fd);
  return fd >= 0;
}

// Exclusive creation under a name drawn from the system's random source.
int maketemp(std::string& path) {
  static const char alnum[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string stem = path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = stem;
    for (int i = 0; i < 6; ++i) {
      unsigned int r = 0;
      if (rand_s(&r) != 0) return -1;
      path += alnum[r % 62];
    }
    int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void keepmode(int, bool, unsigned) {}

bool replace(const std::string& temp, const std::string& target) {
  return MoveFileExW(wide(temp).c_str(), wide(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}

#else

sigset_t held;
mode_t newmode = 0666;

// Registry changes happen while no fatal signal can run the handler.
void holdsignals() {
  sigset_t fatal;
  sigemptyset(&fatal);
  sigaddset(&fatal, SIGINT);
  sigaddset(&fatal, SIGTERM);
  sigaddset(&fatal, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &fatal, &held);
}

void releasesignals() { pthread_sigmask(SIG_SETMASK, &held, nullptr); }

// A name that is a symbolic link stands for the file it leads to: that file
// is replaced and the link stays.
std::string resolve(const std::string& name) {
  std::string target = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::vector<char> link(static_cast<size_t>(st.st_size) + 256);
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) break;
    std::string to(link.data(), static_cast<size_t>(n));
    size_t slash = target.rfind('/');
    if (to[0] != '/' && slash != std::string::npos) {
      to = target.substr(0, slash + 1) + to;
    }
    target = to;
  }
  return target;
}

bool isregular(const std::string& name, bool& exists, unsigned& mode) {
  struct stat st;
  exists = stat(name.c_str(), &st) == 0;
  mode = exists ? st.st_mode & 07777 : 0;
  return !exists || S_ISREG(st.st_mode);
}

int openinplace(const std::string& name) {
  return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Opened without truncating, so that asking harms nothing.
bool writable(const std::string& name) {
  int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

int maketemp(std::string& path) {
  path += "XXXXXX";
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  int fd = mkostemp(buf.data(), O_CLOEXEC);
  path = buf.data();
  return fd;
}

// A replaced file keeps its permissions; a new one gets what fopen gives.
void keepmode(int fd, bool existed, unsigned mode) {
  fchmod(fd, existed ? static_cast<mode_t>(mode) : newmode);
}

bool replace(const std::string& temp, const std::string& target) {
  return rename(temp.c_str(), target.c_str()) == 0;
}

#endif

void enlist(const std::string& temp) {
  for (int i = 0; i < maxtemps; ++i) {
    if (temps[i] == nullptr) {
      temps[i] = strdup(temp.c_str());
      return;
    }
  }
}

void delist(const std::string& temp) {
  for (int i = 0; i < maxtemps; ++i) {
    char* t = temps[i];
    if (t != nullptr && temp == t) {
      temps[i] = nullptr;
      std::free(t);
      return;
    }
  }
}

std::string folderof(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void catchsignal(int sig) {
#if defined(_WIN32)
  std::signal(sig, sweep);
#else
  // A signal that the caller ignores (nohup) stays ignored.
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction act {};
  act.sa_handler = sweep;
  sigemptyset(&act.sa_mask);
  sigaction(sig, &act, nullptr);
#endif
}

}  // namespace

void commitguard() {
#if !defined(_WIN32)
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  catchsignal(SIGHUP);
  const mode_t mask = umask(0);
  umask(mask);
  newmode = 0666 & ~mask;
#endif
  catchsignal(SIGINT);
  catchsignal(SIGTERM);
}

bool commitcreate(OutFile& f, const std::string& name) {
  f = OutFile{};
  f.name = name;
  f.target = resolve(name);
  bool exists = false;
  unsigned mode = 0;
  if (!isregular(f.target, exists, mode)) {
    f.fd = openinplace(name);
    return f.fd >= 0;
  }
  if (exists && !writable(f.target)) return false;
  std::string temp = folderof(f.target) + tempprefix;
  holdsignals();
  const int fd = maketemp(temp);
  if (fd >= 0) enlist(temp);
  releasesignals();
  if (fd < 0) return false;
  keepmode(fd, exists, mode);
  f.temp = temp;
  f.fd = fd;
  return true;
}

bool commitclose(OutFile& f) {
  if (f.fd < 0) return true;
  const bool ok = fdclose(f.fd) == 0;
  f.fd = -1;
  return ok;
}

int commitfinish(OutFile* files, int n, bool keep) {
  int failed = -1;
  holdsignals();
  for (int k = 0; k < n; ++k) {
    OutFile& f = files[k];
    commitclose(f);
    if (f.temp.empty()) continue;
    if (keep && failed < 0 && !replace(f.temp, f.target)) failed = k;
    if (!keep || failed >= 0) remove(f.temp.c_str());
    delist(f.temp);
    f.temp.clear();
  }
  releasesignals();
  return failed;
}

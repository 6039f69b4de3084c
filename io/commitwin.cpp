// The all-or-nothing outputs on Windows: ReplaceFileW over the target, which
// keeps the replaced file's attributes and security, a hard link as the
// backup, a named mutex as the lock and the console's control handler in
// place of signals. A temporary file is marked for deletion from the start,
// so that it goes with its handle however the process ends, and is
// unmarked only when it is closed to take its place.
// rand_s is declared only when this comes before the first C library header.
#define _CRT_RAND_S
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "commit.h"
#include "commitsys.h"
#include "paths.h"

namespace {

SRWLOCK guard = SRWLOCK_INIT;
int holds = 0;

std::wstring wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
  return w;
}

// ReplaceFileW wants whole paths: wine's finds no folder in a bare name.
std::wstring fullpath(const std::string& s) {
  const std::wstring w = wide(s);
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), n, &full[0], nullptr);
  if (got == 0 || got >= n) return w;
  full.resize(got);
  return full;
}

// What another process's open handle, or a concurrent run's replacement,
// makes fail for a moment: tried again for a short, bounded time, as the
// Windows port of git does.
template <typename Step>
bool retried(Step step) {
  DWORD pause = 1, waited = 0;
  for (;;) {
    if (step()) return true;
    const DWORD e = GetLastError();
    const bool busy = e == ERROR_SHARING_VIOLATION ||
                      e == ERROR_LOCK_VIOLATION || e == ERROR_ACCESS_DENIED;
    if (!busy || waited >= 2000) return false;
    Sleep(pause);
    waited += pause;
    pause = pause < 128 ? pause * 2 : 128;
  }
}

bool markdelete(HANDLE h, bool doomed) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = doomed ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info,
                                    sizeof info) != 0;
}

// Ctrl-C, Ctrl-Break, closing the console window, logging off: the
// temporary files go, after a replacement in progress has finished or
// been rolled back.
BOOL WINAPI onconsole(DWORD) {
  AcquireSRWLockExclusive(&guard);
  syssweep();
  ExitProcess(STATUS_CONTROL_C_EXIT);
  return TRUE;
}

extern "C" void onabort(int) { syssweep(); }

std::string randomsuffix() {
  static const char alnum[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 6; ++i) {
    unsigned int r = 0;
    if (rand_s(&r) != 0) r = static_cast<unsigned int>(std::rand());
    s += alnum[r % 62];
  }
  return s;
}

// A name the file system takes: a short enough component and path.
bool namefits(const std::string& target) {
  const size_t base = target.size() - folderof(target).size();
  if (base > 255) return false;
  const std::wstring w = wide(target);
  const DWORD full = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  return full > 0 && full < MAX_PATH;
}

// Another program's handle without delete sharing (an editor, a synthesis
// tool) keeps the file from being replaced. The probe waits for any run
// that is replacing its set, whose renames would otherwise look like one.
bool replaceable(const std::string& target) {
  SysLock lock = syslock({});
  const std::wstring w = wide(target);
  const DWORD attributes = GetFileAttributesW(w.c_str());
  bool ok = false;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    ok = GetLastError() == ERROR_FILE_NOT_FOUND && namefits(target);
  } else if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    HANDLE h = INVALID_HANDLE_VALUE;
    ok = retried([&] {
      h = CreateFileW(w.c_str(), GENERIC_WRITE | DELETE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      return h != INVALID_HANDLE_VALUE;
    });
    if (ok) CloseHandle(h);
  }
  sysunlock(lock);
  return ok;
}

}  // namespace

void sysguard() {
  SetConsoleCtrlHandler(onconsole, TRUE);
  std::signal(SIGABRT, onabort);
}

void sysholdsignals() {
  if (holds++ == 0) AcquireSRWLockExclusive(&guard);
}

void sysreleasesignals() {
  if (--holds == 0) ReleaseSRWLockExclusive(&guard);
}

bool sysinspect(const std::string& name, std::string& target,
                SysExisting& old) {
  old = SysExisting{};
  target = name;
  struct _stat64 st;
  if (_wstat64(wide(name).c_str(), &st) != 0) {
    return errno == ENOENT && namefits(name);
  }
  if ((st.st_mode & _S_IFREG) == 0) {
    old.exists = old.special = true;
    return true;
  }
  return replaceable(name);
}

int sysopeninplace(const std::string& name) {
  return _wopen(wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                _S_IREAD | _S_IWRITE);
}

// Exclusive creation under a name drawn from the system's random source,
// shared for deletion so that the console handler can remove it while
// the conversion still writes.
int sysmaketemp(std::string& path) {
  const std::string stem = path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = stem + randomsuffix();
    HANDLE h =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return -1;
    }
    markdelete(h, true);
    const int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      return -1;
    }
    return fd;
  }
  return -1;
}

// ReplaceFileW carries the replaced file's attributes and security over.
bool syskeepmeta(int, const std::string&, const std::string&,
                 const SysExisting&) {
  return true;
}

bool sysclose(int fd, const std::string& temp) {
  bool kept = true;
  if (!temp.empty()) {
    kept = markdelete(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), false);
  }
  return _close(fd) == 0 && kept;
}

void sysremove(const std::string& path) {
  const std::wstring w = wide(path);
  retried([&] { return DeleteFileW(w.c_str()) != 0; });
}

void sysremovenow(const char* path) { DeleteFileA(path); }

bool sysbackup(const std::string& target, SysBackup& b) {
  b = SysBackup{};
  const std::wstring w = wide(target);
  if (GetFileAttributesW(w.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  const std::string stem = folderof(target) + tempprefix;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = stem + randomsuffix();
    if (CreateHardLinkW(wide(name).c_str(), w.c_str(), nullptr) != 0) {
      b.name = name;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  // No hard links here (FAT): the file itself moves aside.
  const std::string name = stem + randomsuffix();
  const std::wstring moved = wide(name);
  if (!retried([&] { return MoveFileExW(w.c_str(), moved.c_str(), 0) != 0; })) {
    return false;
  }
  b.name = name;
  b.moved = true;
  return true;
}

bool sysreplace(const std::string& temp, const std::string& target,
                const SysBackup& b) {
  const std::wstring from = fullpath(temp), to = fullpath(target);
  if (!b.name.empty() && !b.moved) {
    return retried([&] {
      return ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr) != 0;
    });
  }
  return retried([&] {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) !=
           0;
  });
}

void sysrestore(const std::string& target, const SysBackup& b, bool replaced) {
  const std::wstring to = wide(target);
  if (b.name.empty()) {
    if (replaced) retried([&] { return DeleteFileW(to.c_str()) != 0; });
    return;
  }
  if (!replaced && !b.moved) {
    sysremove(b.name);
    return;
  }
  const std::wstring from = wide(b.name);
  retried([&] {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) !=
           0;
  });
}

void sysdropbackup(const SysBackup& b) {
  if (!b.name.empty()) sysremove(b.name);
}

// One mutex for every run of the session's tools: replacing a set takes
// milliseconds, and the mutex goes with the process, whatever ends it.
SysLock syslock(const std::vector<std::string>&) {
  SysLock l;
  HANDLE m = CreateMutexW(nullptr, FALSE, L"Local\\pixrom-commit");
  if (m == nullptr) return l;
  const DWORD got = WaitForSingleObject(m, INFINITE);
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    CloseHandle(m);
    return l;
  }
  l.handle = m;
  return l;
}

void sysunlock(SysLock& l) {
  if (l.handle == nullptr) return;
  ReleaseMutex(static_cast<HANDLE>(l.handle));
  CloseHandle(static_cast<HANDLE>(l.handle));
  l.handle = nullptr;
}

// The system calls of the all-or-nothing outputs on Windows: MoveFileExW
// over the target, so that its name never goes missing (ReplaceFileW moves
// the target aside first, under wine at least), with the replaced file's
// attributes and access control list copied first, a hard link as the
// backup, byte-range locks (which hold across logons) on a lock file in
// each folder and on each temporary file,
// and the console's control handler in place of signals. A temporary file
// is marked for deletion from the start, so that it goes with its handle
// however the process ends, and is unmarked only when it is closed to take
// its place.
// rand_s is declared only when this comes before the first C library header.
#define _CRT_RAND_S
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "blockio.h"
#include "commitsys.h"
#include "paths.h"

namespace {

SRWLOCK guard = SRWLOCK_INIT;
int holddepth = 0;

void (*fatalhook)() = nullptr;

void sweep() {
  if (fatalhook != nullptr) fatalhook();
}

std::wstring wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
  return w;
}

// Whole paths for the renames of the set, as ReplaceFileW once needed them
// under wine, which found no folder in a bare name.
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

std::string narrow(const wchar_t* w) {
  const int n =
      WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, -1, &s[0], n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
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
  sweep();
  ExitProcess(STATUS_CONTROL_C_EXIT);
  return TRUE;
}

extern "C" void onabort(int) { sweep(); }

// A name the file system takes: a short enough component and path.
bool namefits(const std::string& target) {
  const size_t base = target.size() - folderof(target).size();
  if (base > 255) return false;
  const std::wstring w = wide(target);
  const DWORD full = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  return full > 0 && full < MAX_PATH;
}

// Another program's handle without delete sharing (an editor, a synthesis
// tool) keeps the file from being replaced: the probe asks for what the
// rename over it needs, delete access beside every other handle.
bool replaceable(const std::string& target) {
  const std::wstring w = wide(target);
  const DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return GetLastError() == ERROR_FILE_NOT_FOUND && namefits(target);
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  HANDLE h = INVALID_HANDLE_VALUE;
  const bool ok = retried([&] {
    h = CreateFileW(w.c_str(), DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h != INVALID_HANDLE_VALUE;
  });
  if (ok) CloseHandle(h);
  return ok;
}

bool idofhandle(HANDLE h, SysId& id) {
  id = SysId{};
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info) == 0) return false;
  id.dev = info.dwVolumeSerialNumber;
  id.ino = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  id.known = true;
  return true;
}

}  // namespace

void sysguard(void (*onfatal)()) {
  fatalhook = onfatal;
  SetConsoleCtrlHandler(onconsole, TRUE);
  std::signal(SIGABRT, onabort);
}

void sysholdsignals() {
  if (holddepth++ == 0) AcquireSRWLockExclusive(&guard);
}

void sysreleasesignals() {
  if (--holddepth == 0) ReleaseSRWLockExclusive(&guard);
}

void sysopengap() {
  if (holddepth > 0) ReleaseSRWLockExclusive(&guard);
}

void sysclosegap() {
  if (holddepth > 0) AcquireSRWLockExclusive(&guard);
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
  old.exists = true;
  return replaceable(name);
}

int sysopeninplace(const std::string& name, const SysExisting&) {
  return _wopen(wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                _S_IREAD | _S_IWRITE);
}

// The raw file is opened without write sharing, so that a replacement of
// it fails at the commit's own sharing test.
bool sysisinput(const SysId&) { return false; }

void sysrandom(unsigned char* bytes, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned int r = 0;
    if (rand_s(&r) != 0) r = static_cast<unsigned int>(std::rand());
    bytes[i] = static_cast<unsigned char>(r);
  }
}

// Exclusive creation, shared for deletion so that the console handler can
// remove it while the conversion still writes.
SysMade syscreatenew(const std::string& path, int& fd) {
  fd = -1;
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE | WRITE_DAC,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_EXISTS ? SysMade::taken
                                               : SysMade::failed;
  }
  if (!markdelete(h, true)) {
    CloseHandle(h);
    DeleteFileW(wide(path).c_str());
    return SysMade::failed;
  }
  fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return SysMade::failed;
  }
  return SysMade::made;
}

// The byte a temporary file's holder locks: far past any data, so that the
// lock, which the system enforces on reads and writes, stops none.
OVERLAPPED holdbyte() {
  OVERLAPPED at{};
  at.OffsetHigh = 0x7FFFFFFF;
  return at;
}

// Moves an open file to a fresh name beside it, through its handle, so
// that its own name is gone while the caller still holds the file's lock.
// A mark for deletion alone leaves the name in place until the last handle
// on the file closes (and, under wine, until the marking logon's server
// gets to it): a run could lock the file once the caller lets go and still
// find the name its own. stem is the start of the new name.
bool moveaside(HANDLE h, const char* stem) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char bytes[6] = {};
    sysrandom(bytes, 6);
    std::string narrowname = stem;
    for (unsigned char b : bytes) {
      narrowname += "0123456789abcdefghijklmnopqrstuv"[b % 32];
    }
    std::wstring name = wide(narrowname);
    if (!name.empty() && name.back() == L'\0') name.pop_back();
    const size_t length = name.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + length);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(length);
    // A bare name: the file stays in its folder.
    std::copy(name.begin(), name.end(), info->FileName);
    if (SetFileInformationByHandle(h, FileRenameInfo, info,
                                   static_cast<DWORD>(buffer.size())) != 0) {
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS &&
        GetLastError() != ERROR_FILE_EXISTS) {
      return false;
    }
  }
  return false;
}

// A second handle keeps the temporary file open, with a lock that another
// run's clean-up sees from any logon, once the writing one is closed to
// take its place.
int syshold(int fd, const std::string& path, bool& taken) {
  taken = false;
  HANDLE self = GetCurrentProcess(), dup = nullptr;
  if (DuplicateHandle(self, reinterpret_cast<HANDLE>(_get_osfhandle(fd)), self,
                      &dup, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    return -1;
  }
  OVERLAPPED at = holdbyte();
  if (LockFileEx(dup, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                 0, &at) == 0) {
    taken = GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(dup);
    return -1;
  }
  SysId mine, named;
  if (!idofhandle(dup, mine) || !sysidof(path, named) || !(mine == named)) {
    taken = true;
    CloseHandle(dup);
    return -1;
  }
  const int hold =
      _open_osfhandle(reinterpret_cast<intptr_t>(dup), _O_RDONLY | _O_BINARY);
  if (hold < 0) CloseHandle(dup);
  return hold;
}

void sysunhold(int hold) {
  if (hold >= 0) _close(hold);
}

// The second handle keeps the file from taking its place.
bool sysholdthroughrename() { return false; }

// A file that no run holds, its name taken away while its lock is held, so
// that a run that made it in the instant before marking it finds, once it
// has the lock, that the name no longer leads to it; the file goes once
// the last handle closes. One that cannot be moved aside stays.
bool sysremoveabandoned(const std::string& path, const SysId& id) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at = holdbyte();
  SysId now;
  const bool gone =
      idofhandle(h, now) && now == id &&
      LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                 0, &at) != 0 &&
      moveaside(h, tempprefix) && markdelete(h, true);
  CloseHandle(h);
  return gone;
}

// What ReplaceFileW would have carried over: the attributes and the access
// control list, as far as the run may set them (it, too, ignores what it
// cannot merge).
bool syskeepmeta(int fd, const std::string&, const std::string& target,
                 const SysExisting& old) {
  if (!old.exists) return true;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const std::wstring w = wide(target);
  const DWORD attributes = GetFileAttributesW(w.c_str());
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                     FILE_ATTRIBUTE_ARCHIVE |
                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kept) != 0) {
    FILE_BASIC_INFO info{};  // times of zero stay as they are
    info.FileAttributes = attributes & kept;
    SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info);
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(w.c_str(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &sd) == ERROR_SUCCESS) {
    SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, dacl, nullptr);
    LocalFree(sd);
  }
  return true;
}

bool syssyncfd(int fd) {
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != 0;
}

bool sysstillnamed(int fd, const std::string& path) {
  const intptr_t h = _get_osfhandle(fd);
  SysId mine, named;
  return h != -1 && idofhandle(reinterpret_cast<HANDLE>(h), mine) &&
         sysidof(path, named) && mine == named;
}

void syswriteback(int) {}

// NTFS logs its names itself; a folder has no buffers of its own to flush.
bool syssyncfolder(const std::string&, int) { return true; }

bool sysclose(int fd, const std::string& temp) {
  bool kept = true;
  if (!temp.empty()) {
    kept = markdelete(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), false);
  }
  return _close(fd) == 0 && kept;
}

bool sysremove(const std::string& path) {
  const std::wstring w = wide(path);
  return retried([&] { return DeleteFileW(w.c_str()) != 0; }) ||
         GetLastError() == ERROR_FILE_NOT_FOUND;
}

void sysremovenow(const char* path) { DeleteFileA(path); }

bool sysidof(const std::string& path, SysId& id) {
  id = SysId{};
  HANDLE h = CreateFileW(
      wide(path).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = idofhandle(h, id);
  CloseHandle(h);
  return ok;
}

// Files here have no owner that a run could tell from its own: each is
// taken as the run's.
SysKind syslook(const std::string& path, SysId& id) {
  id = SysId{};
  const DWORD a = GetFileAttributesW(wide(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND
               ? SysKind::missing
               : SysKind::failed;
  }
  sysidof(path, id);
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return SysKind::link;
  if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return SysKind::folder;
  if ((a & FILE_ATTRIBUTE_DEVICE) != 0) return SysKind::device;
  return SysKind::regular;
}

int sysopenplain(const std::string& path, SysId& id, unsigned& mode) {
  id = SysId{};
  mode = 0644;
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  if (GetFileType(h) != FILE_TYPE_DISK || !idofhandle(h, id)) {
    CloseHandle(h);
    return -1;
  }
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

bool syswritablebyothers(unsigned) { return false; }

unsigned sysuser() { return 0; }

std::string sysusername(unsigned) { return "otro usuario"; }

SysMade syscreateown(const std::string& path, int& fd) {
  fd = -1;
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_EXISTS ? SysMade::taken
                                               : SysMade::failed;
  }
  fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    DeleteFileW(wide(path).c_str());
    return SysMade::failed;
  }
  return SysMade::made;
}

bool sysappendown(const std::string& path, const std::string& bytes,
                  bool sync) {
  HANDLE h = CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                         nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = GetFileType(h) == FILE_TYPE_DISK &&
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                      nullptr) != 0 &&
            put == bytes.size();
  ok = ok && (!sync || FlushFileBuffers(h) != 0);
  return CloseHandle(h) != 0 && ok;
}

bool sysremoveif(const std::string& path, const SysId& id) {
  SysId now;
  const SysKind k = syslook(path, now);
  if (k == SysKind::missing) return true;
  if (k != SysKind::regular || !(now == id)) return false;
  return sysremove(path);
}

void syspause(int ms) { Sleep(static_cast<DWORD>(ms)); }

SysMade syslink(const std::string& from, const std::string& to, bool& nolinks) {
  nolinks = false;
  if (CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr) != 0) {
    return SysMade::made;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) return SysMade::taken;
  // No hard links here (FAT): the file itself moves aside.
  nolinks = true;
  return SysMade::failed;
}

bool sysrename(const std::string& from, const std::string& to) {
  const std::wstring f = wide(from), t = wide(to);
  return retried([&] {
    return MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  });
}

// A rename over the target, which takes its name in one step.
bool sysreplace(const std::string& temp, const std::string& target) {
  const std::wstring from = fullpath(temp), to = fullpath(target);
  return retried([&] {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) !=
           0;
  });
}

bool syslist(const std::string& folder, const char* prefix,
             std::vector<std::string>& names) {
  names.clear();
  const std::string pattern =
      folder + (folder.back() == '/' || folder.back() == '\\' ? "" : "\\") +
      prefix + "*";
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(wide(pattern).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    names.push_back(narrow(found.cFileName));
  } while (FindNextFileW(h, &found) != 0);
  FindClose(h);
  return true;
}

std::string sysfullpath(const std::string& folder) {
  std::string s = narrow(fullpath(folder).c_str());
  if (s.empty()) s = folder;
  return s + (s.back() == '/' || s.back() == '\\' ? "" : "\\");
}

// A byte-range lock on the lock file, which the system (and wine, through
// the host's own locks) enforces for every logon; the file goes once its
// holder is done, and a run that waited for it may find that it has locked
// a file that no name leads to any more, and then tries again.
int syslockfile(const std::string& path, bool& busy, SysKind& kind,
                unsigned& owner) {
  busy = false;
  owner = 0;
  const std::wstring w = wide(path);
  DWORD pause = 1;
  for (int attempt = 0; attempt < 100000; ++attempt) {
    SysId id;
    kind = syslook(path, id);
    if (kind != SysKind::missing && kind != SysKind::regular) return -1;
    HANDLE h = CreateFileW(
        w.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Another holder's file on its way out.
      if (GetLastError() != ERROR_ACCESS_DENIED) return -1;
      Sleep(pause);
      pause = pause < 64 ? pause * 2 : 64;
      continue;
    }
    kind = SysKind::regular;
    OVERLAPPED at{};
    const DWORD how = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(h, how, 0, 1, 0, &at) == 0) {
      busy = GetLastError() == ERROR_LOCK_VIOLATION ||
             GetLastError() == ERROR_IO_PENDING;
      CloseHandle(h);
      return -1;
    }
    SysId mine, named;
    if (idofhandle(h, mine) && sysidof(path, named) && mine == named) {
      const int fd =
          _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
      if (fd < 0) CloseHandle(h);
      return fd;
    }
    CloseHandle(h);
  }
  return -1;
}

// The lock file leaves its name while still locked, so that a run that
// locks it next finds the name gone, or leading to a newer lock file, and
// tries again. One that cannot be moved aside stays, unlocked, for the
// next run to lock.
void sysunlockfile(int handle, const std::string& path) {
  if (handle < 0) return;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
  const std::string aside = path.substr(folderof(path).size()) + "-";
  if (moveaside(h, aside.c_str())) markdelete(h, true);
  OVERLAPPED at{};
  UnlockFileEx(h, 0, 1, 0, &at);
  _close(handle);
}

// Every way a run can fail, for both tools in both modes, over earlier ROM
// files and in a fresh folder: each must end with a message naming the
// file, a non-zero status, nothing on standard error, every earlier ROM
// file byte for byte as it was (or, in a fresh folder, no ROM file at all)
// and no temporary file left behind.
#include <acl/libacl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "deadline.h"
#include "harness.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;
const std::string faultshim = PIXROM_FAULTSHIM;
const int nobody = 65534;

struct Kind {
  bool colour;
  char mode;
  bool earlier;  // false: a fresh folder, with no ROM files before the run
};

void PrintTo(const Kind& k, std::ostream* os) {
  *os << (k.colour ? "pixeltriad " : "pixmono ") << k.mode
      << (k.earlier ? "" : " fresh");
}

std::string printkind(const testing::TestParamInfo<Kind>& info) {
  return std::string(info.param.colour ? "pixeltriad" : "pixmono") +
         info.param.mode + (info.param.earlier ? "" : "_fresh");
}

class Faults : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    dir = scratchdir();
    const Kind& k = GetParam();
    tool = k.colour ? pixeltriad : pixmono;
    planes = k.colour ? 3 : 1;
    files = romfiles(k.colour, k.mode, "img");
    // A signal whose default is a core dump must not leave one behind.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  void TearDown() override {
    for (const std::string& m : mounts) umount2(m.c_str(), MNT_DETACH);
    chmod(dir.c_str(), 0755);
    keepordelete(dir);
  }

  std::vector<std::string> args(const std::string& base = "img",
                                int side = 300) const {
    const std::string s = std::to_string(side);
    return {tool, std::string(1, GetParam().mode), s, s, base};
  }

  // A 300 x 300 image: every file is larger than the 128 KiB blocks except
  // the one-bit ones, which still pass 64 KiB.
  Outcome convert(const std::string& base = "img",
                  rlim_t limit = testfsizelimit, bool ignorexfsz = true) {
    Launch l{tool, args(base), dir, limit};
    l.ignorexfsz = ignorexfsz;
    Outcome o = launch(l);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.signal, 0);
    return o;
  }

  std::string image() const {
    std::string raw;
    for (int i = 0; i < planes * 300 * 300; ++i) raw += char(i * 37 % 251);
    return raw;
  }
  void writeimage(const std::string& folder) {
    writefile(folder + "/img.raw", image());
  }

  // The ROM files as a complete run over the image makes them.
  std::vector<std::string> complete() {
    writeimage(dir);
    EXPECT_EQ(convert().status, 0);
    std::vector<std::string> whole;
    for (const std::string& f : files) whole.push_back(readfile(path(f)));
    plant();
    return whole;
  }

  // Earlier ROM files, each with content of its own; in a fresh folder
  // none at all.
  void plant() {
    for (const std::string& f : files) {
      std::filesystem::remove(path(f));
      if (GetParam().earlier) writefile(path(f), "anterior " + f);
    }
  }
  // The file as plant() left it.
  void expectkept(const std::string& f) {
    if (GetParam().earlier) {
      EXPECT_EQ(readfile(path(f)), "anterior " + f) << f;
    } else {
      EXPECT_FALSE(std::filesystem::exists(path(f))) << f;
    }
  }
  // Every file as plant() left it, and nothing else left in the folder.
  void expectplanted() {
    for (const std::string& f : files) expectkept(f);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }

  // Every file as a complete run made it, and nothing else left in the
  // folder.
  void expectwhole(const std::vector<std::string>& whole) {
    for (size_t k = 0; k < files.size(); ++k) {
      EXPECT_EQ(firstdiff(readfile(path(files[k])), whole[k]), "") << files[k];
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::string tail(const Outcome& o) {
    size_t second = o.out.find('\n', o.out.find('\n') + 1);
    return o.out.substr(second + 1);
  }

  std::string createfailure(const std::string& f) {
    return "Error al crear el fichero " + f + "\n";
  }

  std::string dir, tool;
  int planes = 1;
  std::vector<std::string> files;
  std::vector<std::string> mounts;
};

// Sets or clears an attribute flag (chattr) of a folder.
bool setfolderflag(const std::string& dir, int flag, bool on) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

#define SKIP_UNLESS_ROOT() SKIP_UNLESS(geteuid() == 0, "needs root")

// The write errors that a run may report: a line for some of the files
// that cannot fit, in plane order, and at least one. A run stops at its
// first error, so which of several same-sized planes get that far varies.
bool writeerrors(const std::string& text, const std::vector<std::string>& files,
                 const std::vector<bool>& toolarge) {
  std::string rest = text;
  bool any = false;
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string line = "Error al escribir el fichero " + files[k] + "\n";
    if (toolarge[k] && rest.compare(0, line.size(), line) == 0) {
      rest.erase(0, line.size());
      any = true;
    }
  }
  return any && rest.empty();
}

TEST_P(Faults, FileSizeLimitsAtEveryStageLoseNothing) {
  const std::vector<std::string> whole = complete();
  std::vector<rlim_t> sizes;
  for (const std::string& f : whole) sizes.push_back(f.size());
  const rlim_t smallest = *std::min_element(sizes.begin(), sizes.end());
  const rlim_t largest = *std::max_element(sizes.begin(), sizes.end());
  // Nothing, one byte, inside the header, at page and block boundaries on
  // either side, inside the table, one byte short, and complete.
  const rlim_t limits[] = {
      0,     1,      200,    1500,         4096,         4097,        65535,
      65536, 131072, 131073, smallest / 2, smallest - 1, largest - 1, largest};
  for (bool ignorexfsz : {true, false}) {
    for (rlim_t limit : limits) {
      SCOPED_TRACE("limit " + std::to_string(limit) +
                   (ignorexfsz ? "" : ", SIGXFSZ at its default"));
      plant();
      Outcome o = convert("img", limit, ignorexfsz);
      std::vector<bool> toolarge;
      for (rlim_t size : sizes) toolarge.push_back(size > limit);
      if (limit < largest) {
        EXPECT_TRUE(writeerrors(tail(o), files, toolarge)) << tail(o);
        EXPECT_EQ(o.status, 1);
        expectplanted();
      } else {
        EXPECT_EQ(tail(o), "");
        EXPECT_EQ(o.status, 0);
        expectwhole(whole);
      }
    }
  }
}

TEST_P(Faults, AFolderInPlaceOfAnOutputFailsThatOutputAndTouchesNoOther) {
  writeimage(dir);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    plant();
    std::filesystem::remove(path(files[k]));
    std::filesystem::create_directory(path(files[k]));
    Outcome o = convert();
    EXPECT_EQ(tail(o), createfailure(files[k]));
    EXPECT_EQ(o.status, 1);
    for (size_t j = 0; j < files.size(); ++j) {
      if (j != k) expectkept(files[j]);
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    std::filesystem::remove(path(files[k]));
  }
}

// The earlier files of the same base beside it stay as they were.
TEST_P(Faults, AMissingFolderInTheOutputPathFailsEveryOutput) {
  std::filesystem::create_directory(path("sub"));
  writeimage(path("sub"));
  plant();
  Outcome o = convert("sub/img");
  std::string expected;
  for (const std::string& f : files) {
    std::string name = f;
    name.replace(name.find("img"), 3, "sub/img");
    expected += createfailure(name);
  }
  EXPECT_EQ(tail(o), expected);
  EXPECT_EQ(o.status, 1);
  for (const std::string& f : files) expectkept(f);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{"sub"});
  EXPECT_EQ(listdir(path("sub")), std::vector<std::string>{"img.raw"});
}

TEST_P(Faults, AFolderWithoutWritePermissionFailsEveryOutput) {
  writeimage(dir);
  plant();
  chmod(dir.c_str(), 0555);
  // Root writes anywhere, so as root the tool runs as nobody.
  Outcome o =
      launch({tool, args(), dir, testfsizelimit, geteuid() == 0 ? nobody : -1});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.signal, 0);
  std::string expected;
  for (const std::string& f : files) expected += createfailure(f);
  EXPECT_EQ(tail(o), expected);
  EXPECT_EQ(o.status, 1);
  expectplanted();
}

// Names that cannot be replaced, found before anything is written: a
// loop of links, a chain of links longer than the system follows, and a
// name one byte longer than the file system allows.
TEST_P(Faults, NamesThatCannotBeCreatedAreFoundBeforeAnythingIsWritten) {
  writeimage(dir);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    for (const char* how : {"loop", "chain"}) {
      SCOPED_TRACE(how);
      plant();
      std::filesystem::remove(path(files[k]));
      if (how == std::string("loop")) {
        std::filesystem::create_symlink("lazo", path(files[k]));
        std::filesystem::create_symlink(files[k], path("lazo"));
      } else {
        std::filesystem::create_symlink("eslabon0", path(files[k]));
        for (int i = 0; i < 45; ++i) {
          std::filesystem::create_symlink("eslabon" + std::to_string(i + 1),
                                          path("eslabon" + std::to_string(i)));
        }
        writefile(path("eslabon45"), "fin");
      }
      Outcome o = convert();
      EXPECT_EQ(tail(o), createfailure(files[k]));
      EXPECT_EQ(o.status, 1);
      EXPECT_TRUE(std::filesystem::is_symlink(path(files[k])));
      for (size_t j = 0; j < files.size(); ++j) {
        if (j != k) expectkept(files[j]);
      }
      for (const std::string& n : leftovers(dir)) {
        EXPECT_TRUE(n == "lazo" || n.compare(0, 7, "eslabon") == 0) << n;
        std::filesystem::remove(path(n));
      }
      std::filesystem::remove(path(files[k]));
    }
  }
  // The longest of the set's names gets 256 bytes; its prefix is the one
  // of the base name in the file name.
  size_t longest = 0;
  for (const std::string& f : files) longest = std::max(longest, f.size());
  const std::string base(256 - (longest - 3), 'b');
  writefile(path(base + ".raw"), image());
  const std::vector<std::string> names =
      romfiles(GetParam().colour, GetParam().mode, base);
  std::string expected;
  for (const std::string& f : names) {
    if (f.size() > 255) expected += createfailure(f);
    if (GetParam().earlier && f.size() <= 255) writefile(path(f), "anterior");
  }
  Outcome o = convert(base);
  EXPECT_EQ(tail(o), expected);
  EXPECT_EQ(o.status, 1);
  for (const std::string& f : names) {
    if (f.size() > 255) continue;
    EXPECT_EQ(readfile(path(f)), GetParam().earlier ? "anterior" : "") << f;
    std::filesystem::remove(path(f));
  }
  std::filesystem::remove(path(base + ".raw"));
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A sticky folder, as /tmp is, where one ROM file belongs to another user:
// only that user or the folder's owner may replace it, so anyone else's
// run fails before it writes.
TEST_P(Faults, AStickyFolderWithAnotherUsersFileFailsBeforeAnythingIsWritten) {
  SKIP_UNLESS_ROOT();
  const std::vector<std::string> whole = complete();
  chmod(path("img.raw").c_str(), 0644);
  chmod(dir.c_str(), 01777);
  const int other = 60000 + getpid() % 5000;  // no user of this machine
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    plant();
    for (const std::string& f : files) {
      if (access(path(f).c_str(), F_OK) != 0) continue;  // a fresh folder
      ASSERT_EQ(chown(path(f).c_str(), nobody, nobody), 0);
      chmod(path(f).c_str(), 0666);
    }
    writefile(path(files[k]), "anterior " + files[k]);
    ASSERT_EQ(chown(path(files[k]).c_str(), other, other), 0);
    chmod(path(files[k]).c_str(), 0666);
    Outcome o = launch({tool, args(), dir, testfsizelimit, nobody});
    EXPECT_EQ(tail(o), createfailure(files[k]));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(readfile(path(files[k])), "anterior " + files[k]);
    for (size_t j = 0; j < files.size(); ++j) {
      if (j != k) expectkept(files[j]);
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
  // The folder's owner may replace anyone's file in it.
  ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
  plant();
  for (const std::string& f : files) {
    writefile(path(f), "anterior " + f);
    ASSERT_EQ(chown(path(f).c_str(), other, other), 0);
    chmod(path(f).c_str(), 0666);
  }
  Outcome o = launch({tool, args(), dir, testfsizelimit, nobody});
  EXPECT_EQ(o.status, 0) << o.out;
  expectwhole(whole);
}

// An output that is a mount of its own, as a container's single-file
// volume is: it cannot be renamed over, so the run fails before it writes.
TEST_P(Faults, AnOutputThatIsABindMountFailsBeforeAnythingIsWritten) {
  SKIP_UNLESS_ROOT();
  writeimage(dir);
  writefile(path("montado"), "montado");
  const size_t k = files.size() - 1;
  plant();
  writefile(path(files[k]), "");
  const int mounted = mount(path("montado").c_str(), path(files[k]).c_str(),
                            nullptr, MS_BIND, nullptr);
  const int error = errno;
  // A container's root may lack CAP_SYS_ADMIN; any other failure is ours.
  SKIP_UNLESS(mounted == 0 || error != EPERM,
              "a bind mount needs CAP_SYS_ADMIN: " << strerror(error));
  ASSERT_EQ(mounted, 0) << strerror(error);
  mounts.push_back(path(files[k]));
  Outcome o = convert();
  EXPECT_EQ(tail(o), createfailure(files[k]));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(readfile(path(files[k])), "montado");
  for (size_t j = 0; j < k; ++j) expectkept(files[j]);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{"montado"});
}

// A folder with the append-only attribute takes new names but lets none be
// renamed or removed: the run fails before it makes a temporary file that
// could never leave.
TEST_P(Faults, AnAppendOnlyFolderFailsBeforeAnythingIsWritten) {
  SKIP_UNLESS_ROOT();
  writeimage(dir);
  plant();
  const bool set = setfolderflag(dir, FS_APPEND_FL, true);
  const int error = errno;
  // The flag needs CAP_LINUX_IMMUTABLE and a file system that keeps it
  // (tmpfs and overlayfs may not); any other failure is ours.
  SKIP_UNLESS(set || (error != EPERM && error != ENOTTY &&
                      error != EOPNOTSUPP && error != EINVAL),
              "the append-only attribute needs CAP_LINUX_IMMUTABLE and a "
              "file system that keeps it: "
                  << strerror(error));
  ASSERT_TRUE(set) << strerror(error);
  Outcome o = convert();
  EXPECT_TRUE(setfolderflag(dir, FS_APPEND_FL, false));
  std::string expected;
  for (const std::string& f : files) expected += createfailure(f);
  EXPECT_EQ(tail(o), expected);
  EXPECT_EQ(o.status, 1);
  expectplanted();
}

TEST_P(Faults, ARawFileThatIsAFolderFailsAsAReadAndLosesNothing) {
  std::filesystem::create_directory(path("img.raw"));
  plant();
  Outcome o = convert();
  EXPECT_EQ(tail(o), "Error al leer el fichero img.raw\n");
  EXPECT_EQ(o.status, 1);
  expectplanted();
}

TEST_P(Faults, AMissingRawFileLeavesExistingOutputsUntouched) {
  plant();
  Outcome o = convert();
  EXPECT_EQ(tail(o), openfailure("img.raw"));
  EXPECT_EQ(o.status, 1);
  expectplanted();
}

// Failures that only a shim can bring about, in the first, the middle and
// the last file of a set: a rename and a close that fail, a mode that
// cannot be set, memory that runs out, and the same rename failure where
// no hard link can keep the earlier file.
TEST_P(Faults, InjectedFailuresLoseNothing) {
  writeimage(dir);
  std::vector<size_t> which = {0, files.size() / 2, files.size() - 1};
  which.erase(std::unique(which.begin(), which.end()), which.end());
  struct Case {
    std::string fail;
    std::string message;
  };
  std::vector<Case> cases;
  for (size_t k : which) {
    const std::string write = "Error al escribir el fichero " + files[k] + "\n";
    cases.push_back({"rename:" + files[k], write});
    cases.push_back({"link,rename:" + files[k], write});
    cases.push_back({"close:" + std::to_string(k + 1), write});
  }
  std::string everyfile;
  for (const std::string& f : files) everyfile += createfailure(f);
  // A new file takes no mode of its own: only an earlier one's can fail.
  if (GetParam().earlier) cases.push_back({"fchmod", everyfile});
  cases.push_back({"memalign:65536", "Error: no hay memoria suficiente\n"});
  Env env;
  env.preload(faultshim);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    plant();
    env.set("PIXROM_FAIL", c.fail);
    Outcome o = convert();
    EXPECT_EQ(tail(o), c.message);
    EXPECT_EQ(o.status, 1);
    expectplanted();
  }
}

// What the run gets over: a file system without hard links, a thread that
// cannot be started (that plane is converted on the calling thread), no
// memory for the shared blocks of a colour run.
TEST_P(Faults, InjectedShortagesStillGiveTheWholeSet) {
  const std::vector<std::string> whole = complete();
  std::vector<std::string> cases = {"link", "memalign:700000"};
  // A fresh file keeps the mode the system gave it, and sets none.
  if (!GetParam().earlier) cases.push_back("fchmod");
  for (int k = 1; k <= planes; ++k) {
    cases.push_back("pthread_create:" + std::to_string(k));
  }
  Env env;
  env.preload(faultshim);
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    plant();
    env.set("PIXROM_FAIL", c);
    Outcome o = convert();
    EXPECT_EQ(tail(o), "");
    EXPECT_EQ(o.status, 0);
    expectwhole(whole);
  }
}

// Whatever the limit on memory, a run ends whole or cleanly: it does not
// start at all, it fails with a message and loses nothing, or it writes the
// whole set; it never aborts. The sanitizers need far more address space
// than any of these limits, so their builds leave this to the shim above.
TEST_P(Faults, AnyMemoryLimitEndsWholeOrClean) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers need more address space than any of "
                  "these limits";
#else
  const std::vector<std::string> whole = complete();
  int wholeruns = 0;
  for (int kib = 2000; kib <= 40000; kib += 2000) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    plant();
    Launch l{"/bin/sh", args(), dir};
    l.argv.insert(l.argv.begin(), {"sh", "-c",
                                   "ulimit -v " + std::to_string(kib) +
                                       " && exec \"$0\" \"$@\""});
    Outcome o = launch(l);
    EXPECT_EQ(o.signal, 0);
    if (o.status == 0) {
      ++wholeruns;
      expectwhole(whole);
    } else {
      EXPECT_TRUE(o.status == 1 || o.status == 127) << o.status;
      if (o.status == 1) {
        EXPECT_NE(o.out.find("Error"), std::string::npos) << o.out;
      }
      expectplanted();
    }
  }
  EXPECT_GT(wholeruns, 0);
#endif
}

// A replaced file keeps its mode, its ACL and its extended attributes, and
// as root its owner and group; a new one gets the mode the umask leaves.
TEST_P(Faults, AReplacedFileKeepsWhatItHad) {
  const std::vector<std::string> whole = complete();
  const mode_t mask = umask(022);
  const bool root = geteuid() == 0;
  for (const std::string& f : files) {
    if (!GetParam().earlier) continue;
    const std::string p = path(f);
    acl_t acl = acl_from_text("u::rw-,u:65532:rw-,g::r--,m::r--,o::r--");
    ASSERT_NE(acl, nullptr);
    ASSERT_EQ(acl_set_file(p.c_str(), ACL_TYPE_ACCESS, acl), 0);
    acl_free(acl);
    ASSERT_EQ(setxattr(p.c_str(), "user.pixrom", f.data(), f.size(), 0), 0);
    if (root) {
      ASSERT_EQ(chown(p.c_str(), nobody, 65533), 0);
    }
    // Last, since a change of owner clears the set-group-ID bit; the
    // group bits are the ACL's mask.
    ASSERT_EQ(chmod(p.c_str(), 02644), 0);
  }
  auto aclof = [](const std::string& p) {
    acl_t acl = acl_get_file(p.c_str(), ACL_TYPE_ACCESS);
    char* text =
        acl != nullptr ? acl_to_any_text(acl, nullptr, ',', 0) : nullptr;
    std::string s = text != nullptr ? text : "";
    acl_free(text);
    acl_free(acl);
    return s;
  };
  std::vector<struct stat> before(files.size());
  std::vector<std::string> acls;
  for (size_t k = 0; k < files.size(); ++k) {
    stat(path(files[k]).c_str(), &before[k]);
    acls.push_back(aclof(path(files[k])));
  }
  Outcome o = convert();
  umask(mask);
  EXPECT_EQ(o.status, 0);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    const std::string p = path(files[k]);
    EXPECT_EQ(firstdiff(readfile(p), whole[k]), "");
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    if (!GetParam().earlier) {
      EXPECT_EQ(st.st_mode & 07777, 0644u);
      continue;
    }
    EXPECT_NE(st.st_ino, before[k].st_ino);
    EXPECT_EQ(st.st_mode & 07777, 02644u);
    EXPECT_EQ(st.st_mode & 07777, before[k].st_mode & 07777);
    EXPECT_EQ(aclof(p), acls[k]);
    EXPECT_EQ(aclof(p),
              "user::rw-,user:65532:rw-,group::r--,mask::r--,other::r--");
    char value[64] = {};
    EXPECT_EQ(getxattr(p.c_str(), "user.pixrom", value, sizeof value),
              ssize_t(files[k].size()));
    EXPECT_EQ(std::string(value), files[k]);
    if (root) {
      EXPECT_EQ(st.st_uid, uid_t(nobody));
      EXPECT_EQ(st.st_gid, gid_t(65533));
    }
  }
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A FIFO as the raw file, fed part of the image and then held open, stops
// the run in the middle for as long as the test likes. Every signal that
// would end the run ends it so, after the temporary files are gone; a
// SIGHUP that the run was started with as ignored stays ignored.
TEST_P(Faults, SignalsInTheMiddleOfARunLoseNothing) {
  const std::vector<std::string> whole = complete();
  const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,      SIGUSR1,
                         SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,      SIGXCPU,
                         SIGIO,   SIGPWR,  SIGSYS,    SIGRTMIN + 3, 0};
  const std::string half = image().substr(0, image().size() / 2);
  const std::string rest = image().substr(half.size());
  for (int sig : signals) {
    // The last round: SIGHUP while the run ignores it, as under nohup.
    const bool ignored = sig == 0;
    SCOPED_TRACE(ignored ? "SIGHUP ignored" : strsignal(sig));
    plant();
    std::filesystem::remove(path("img.raw"));
    ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
    Launch l{tool, args(), dir};
    if (ignored) {
      l.exe = "/bin/sh";
      l.argv.insert(l.argv.begin(),
                    {"sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
    }
    Running r = start(l);
    const Deadline until = secondsfromnow(30);
    const int fifo = openfeed(path("img.raw"), until);
    EXPECT_GE(fifo, 0) << "the run never opened its raw file";
    EXPECT_TRUE(feed(fifo, half, until));
    // The temporary files exist before the first sample is read.
    EXPECT_TRUE(awaitleftovers(dir, files.size(), until));
    kill(r.pid, ignored ? SIGHUP : sig);
    if (ignored) {
      EXPECT_TRUE(feed(fifo, rest, until));
    }
    if (fifo >= 0) close(fifo);
    Outcome o = finishwithin(r, 30);
    EXPECT_EQ(o.err, "");
    if (ignored) {
      EXPECT_EQ(o.signal, 0);
      EXPECT_EQ(o.status, 0);
      expectwhole(whole);
    } else {
      EXPECT_EQ(o.signal, sig);
      expectplanted();
    }
  }
}

// A signal that arrives while the set is being renamed waits until the set
// is whole, and then ends the run as it would have.
TEST_P(Faults, ASignalDuringTheRenamesFindsTheSetWhole) {
  const std::vector<std::string> whole = complete();
  Env env;
  env.shim(faultshim, "slowrename:" + files[files.size() / 2]);
  for (int sig : {SIGTERM, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(strsignal(sig));
    plant();
    Running r = start({tool, args(), dir});
    const Deadline until = secondsfromnow(30);
    while (!std::filesystem::exists(path("renombrando")) &&
           std::chrono::steady_clock::now() < until) {
      usleep(1000);
    }
    EXPECT_TRUE(std::filesystem::exists(path("renombrando")));
    kill(r.pid, sig);
    Outcome o = finishwithin(r, 30);
    std::filesystem::remove(path("renombrando"));
    EXPECT_EQ(o.signal, sig);
    expectwhole(whole);
  }
}

// A stream whose writes fail while its close succeeds: /dev/full, through a
// link in place of one ROM. Counts that would make a file of exabytes show
// that the run stops at the first error; a size limit keeps a run that
// would not stop from filling the disk.
TEST_P(Faults, AWriteErrorEndsTheRunAtOnce) {
  writeimage(dir);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    plant();
    std::filesystem::remove(path(files[k]));
    std::filesystem::create_symlink("/dev/full", path(files[k]));
    Launch l{tool,
             {tool, std::string(1, GetParam().mode), "2147483647", "2147483647",
              "img"},
             dir,
             64 << 20};
    Outcome o = launch(l);
    EXPECT_EQ(tail(o), "Error al escribir el fichero " + files[k] + "\n");
    EXPECT_EQ(o.status, 1);
    for (size_t j = 0; j < files.size(); ++j) {
      if (j != k) expectkept(files[j]);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(path(files[k])));
    std::filesystem::remove(path(files[k]));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// A link to /dev/stdout, with standard output a pipe, is written directly:
// the ROM goes down the pipe, whole, beside the report.
TEST_P(Faults, ALinkToStandardOutputWritesThePipe) {
  const std::vector<std::string> whole = complete();
  const size_t k = files.size() - 1;
  std::filesystem::remove(path(files[k]));
  std::filesystem::create_symlink("/dev/stdout", path(files[k]));
  Outcome o = convert();
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find(whole[k]), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink(path(files[k])));
  for (size_t j = 0; j < k; ++j) {
    EXPECT_EQ(firstdiff(readfile(path(files[j])), whole[j]), "");
  }
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// Sixteen runs at once on the same names, of four sizes: every final set
// comes whole from one run.
TEST_P(Faults, ConcurrentRunsLeaveEachSetFromOneRun) {
  writeimage(dir);
  const int sides[] = {40, 90, 150, 300};
  std::vector<std::vector<std::string>> sets;
  for (int side : sides) {
    ASSERT_EQ(launch({tool, args("img", side), dir}).status, 0);
    sets.emplace_back();
    for (const std::string& f : files) sets.back().push_back(readfile(path(f)));
  }
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    plant();
    std::vector<Running> runs;
    for (int i = 0; i < 16; ++i) {
      runs.push_back(start({tool, args("img", sides[i % 4]), dir}));
    }
    for (Running& r : runs) {
      const Outcome o = finishwithin(r, 60);
      EXPECT_EQ(o.status, 0) << o.out;
    }
    std::vector<std::string> got;
    for (const std::string& f : files) got.push_back(readfile(path(f)));
    EXPECT_NE(std::find(sets.begin(), sets.end(), got), sets.end())
        << "a set mixed from several runs";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

const Kind kinds[] = {{false, '1', true},  {false, '8', true},
                      {true, '1', true},   {true, '8', true},
                      {false, '1', false}, {false, '8', false},
                      {true, '1', false},  {true, '8', false}};
INSTANTIATE_TEST_SUITE_P(Tools, Faults, testing::ValuesIn(kinds), printkind);

}  // namespace

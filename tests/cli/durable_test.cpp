// A set of outputs against what ends a run without a word: SIGKILL at each
// link, rename and removal of a colour commit, signals the C library keeps
// for itself, a power cut on XFS, a rollback that cannot finish, a backup
// that cannot go. After each, the next run of any tool in the folder must
// find one whole set from one run and no leftover. And where outputs go:
// the run's own descriptors, the raw input itself, a folder with a default
// ACL, a FAT file system without permissions, a folder that cannot be read.
#include <acl/libacl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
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

// What current() reads for a file that is not there.
const std::string missing = std::string(1, '\0') + "missing";

std::string pattern(int bytes, int seed) {
  std::string raw;
  for (int i = 0; i < bytes; ++i) raw += char((i * 37 + seed * 101) % 251);
  return raw;
}

// The one line of a run that repaired a set, naming its three files.
std::string repairline(bool back) {
  return std::string("Aviso: una ejecucion anterior se interrumpio; ") +
         (back ? "vuelven a su contenido anterior: "
               : "queda completo su conjunto nuevo: ") +
         "romred8b_img.vhd, romgreen8b_img.vhd, romblue8b_img.vhd\n";
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

class Durable : public testing::Test {
 protected:
  void SetUp() override {
    dir = scratchdir();
    files = romfiles(true, '8', "img");
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  void TearDown() override {
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
      umount2(it->c_str(), MNT_DETACH);
    }
    chmod(dir.c_str(), 0755);
    keepordelete(dir);
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::vector<std::string> args(int side) const {
    const std::string s = std::to_string(side);
    return {pixeltriad, "8", s, s, "img"};
  }

  Outcome colour(int side) { return launch({pixeltriad, args(side), dir}); }

  // The set a complete run makes of the picture of a seed, in a scratch
  // folder of its own.
  std::vector<std::string> makeset(int seed, int side) {
    const std::string other = scratchdir();
    writefile(other + "/img.raw", pattern(3 * side * side, seed));
    EXPECT_EQ(launch({pixeltriad, args(side), other}).status, 0);
    std::vector<std::string> set;
    for (const std::string& f : files) set.push_back(readfile(other + "/" + f));
    removetree(other);
    return set;
  }

  std::vector<std::string> current() const {
    std::vector<std::string> got;
    for (const std::string& f : files) {
      got.push_back(std::filesystem::exists(path(f)) ? readfile(path(f))
                                                     : missing);
    }
    return got;
  }

  // The folder with the earlier set A in place (or none) and the raw file of
  // set B.
  void prepare(const std::vector<std::string>* earlier, int seed, int side) {
    for (const std::string& n : listdir(dir)) {
      std::filesystem::remove(path(n));
    }
    if (earlier != nullptr) {
      for (size_t k = 0; k < files.size(); ++k) {
        writefile(path(files[k]), (*earlier)[k]);
      }
    }
    writefile(path("img.raw"), pattern(3 * side * side, seed));
  }

  // A run of the other tool, on a picture of its own, in the same folder:
  // the next run that writes there.
  Outcome nextrun() {
    writefile(path("otra.raw"), "abcd");
    Outcome o = launch({pixmono, {pixmono, "8", "2", "2", "otra"}, dir});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    return o;
  }

  std::string dir;
  std::vector<std::string> files;
  std::vector<std::string> mounts;
};

const int sidea = 40, sideb = 50;

// Killed at each step of the commit (after the journal, at every backup
// link, every rename, every removal of a backup), the next run in the
// folder puts the set back as it was, or, once every new file is in place,
// finishes it.
TEST_F(Durable, ASigkillAtEachStepOfTheCommitIsRepairedByTheNextRun) {
  const std::vector<std::string> a = makeset(1, sidea);
  const std::vector<std::string> b = makeset(2, sideb);
  const std::vector<std::string> none(files.size(), missing);
  struct Case {
    std::string fail;
    bool earlier;
    bool forward;  // every new file was in place: the set goes forward
  };
  std::vector<Case> cases;
  for (int k = 1; k <= 3; ++k) {
    const std::string n = std::to_string(k);
    cases.push_back({"killlink:" + n, true, false});
    cases.push_back({"killrename:" + n, true, false});
    cases.push_back({"killrename:" + n, false, false});
    cases.push_back({"killunlink:" + n, true, true});
  }
  // Without hard links each earlier file moves aside and its new one
  // follows: two renames a file, and a name missing between them.
  for (int k = 1; k <= 6; ++k) {
    cases.push_back({"link,killrename:" + std::to_string(k), true, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail + (c.earlier ? "" : ", fresh folder"));
    prepare(c.earlier ? &a : nullptr, 2, sideb);
    {
      Env env;
      env.shim(faultshim, c.fail);
      Outcome o = colour(sideb);
      EXPECT_EQ(o.signal, SIGKILL);
    }
    EXPECT_NE(leftovers(dir), std::vector<std::string>{});
    const Outcome o = nextrun();
    EXPECT_EQ(count(o.out, repairline(!c.forward)), 1u) << o.out;
    EXPECT_EQ(count(o.out, "Aviso"), 1u) << o.out;
    const std::vector<std::string>& want =
        c.forward ? b : (c.earlier ? a : none);
    EXPECT_TRUE(current() == want) << "a set that is not the one expected";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// A set across two folders (its red ROM a link into another folder),
// killed after its first rename: a run that writes only into the first
// folder repairs the whole set, in both, before its own work.
TEST_F(Durable, ASetAcrossFoldersIsRepairedInEachOfThem) {
  const std::vector<std::string> a = makeset(1, sidea);
  prepare(&a, 2, sideb);
  const std::string other = path("otro");
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  std::filesystem::rename(path(files[0]), other + "/rojo.vhd");
  std::filesystem::create_symlink("otro/rojo.vhd", path(files[0]));
  {
    Env env;
    env.shim(faultshim, "killrename:2");
    EXPECT_EQ(colour(sideb).signal, SIGKILL);
  }
  EXPECT_NE(readfile(other + "/rojo.vhd"), a[0]);
  EXPECT_NE(leftovers(other), std::vector<std::string>{});
  const Outcome o = nextrun();
  EXPECT_EQ(count(o.out, repairline(true)), 1u) << o.out;
  EXPECT_TRUE(std::filesystem::is_symlink(path(files[0])));
  EXPECT_TRUE(current() == a) << "the earlier set is not back";
  EXPECT_EQ(leftovers(other), std::vector<std::string>{});
  std::vector<std::string> here = leftovers(dir);
  EXPECT_EQ(here, std::vector<std::string>{"otro"});
}

// A set across two folders, killed at its third rename, while another
// run holds the other folder's lock: a run there waits for it, for at most
// the set time, and leaves the whole set, its backups and its journals as
// they are when the time is up; a run once the lock is let go repairs the
// whole set, in both folders.
TEST_F(Durable, ASetWhoseOtherFolderIsBusyIsWaitedForAndNeverHalfRepaired) {
  const std::vector<std::string> a = makeset(1, sidea);
  prepare(&a, 2, sideb);
  const std::string other = path("otro");
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  std::filesystem::rename(path(files[0]), other + "/rojo.vhd");
  std::filesystem::create_symlink("otro/rojo.vhd", path(files[0]));
  {
    Env env;
    env.shim(faultshim, "killrename:3");
    EXPECT_EQ(colour(sideb).signal, SIGKILL);
  }
  const std::vector<std::string> mixed = current();
  ASSERT_FALSE(mixed == a);
  // The killed run's lock file stays until a run takes it; what counts is
  // the rest.
  std::vector<std::string> leftin = leftovers(other);
  leftin.erase(std::remove(leftin.begin(), leftin.end(), ".pixrom-lock"),
               leftin.end());
  writefile(other + "/otra.raw", "abcd");
  const std::string canon = std::filesystem::canonical(dir).string() + "/";
  {
    const int holder = holdlock(path(".pixrom-lock"), -1, 30000);
    ASSERT_GT(holder, 0);
    Env env;
    env.set("PIXROM_LOCK_WAIT", "1");
    Running r = start({pixmono, {pixmono, "8", "2", "2", "otra"}, other});
    const Outcome o = finishwithin(r, 20);
    releaselock(holder);
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_EQ(count(o.out, "Esperando a que otra ejecucion termine en " +
                               canon + " (cerrojo de root)\n"),
              1u)
        << o.out;
    EXPECT_EQ(count(o.out,
                    "Error: una ejecucion de root sigue con el "
                    "cerrojo " +
                        canon + ".pixrom-lock tras 1 s"),
              1u)
        << o.out;
    EXPECT_EQ(count(o.out, "Aviso"), 0u) << o.out;
    EXPECT_TRUE(current() == mixed) << "the dead set changed";
    std::vector<std::string> now = leftovers(other);
    now.erase(std::remove(now.begin(), now.end(), ".pixrom-lock"), now.end());
    EXPECT_EQ(now, leftin) << "its backups or journal went";
    std::filesystem::remove(path(".pixrom-lock"));
  }
  const int holder = holdlock(other + "/.pixrom-lock", -1, 1500);
  ASSERT_GT(holder, 0);
  const Outcome o = nextrun();
  releaselock(holder);
  EXPECT_EQ(count(o.out, "Esperando a que otra ejecucion termine en " +
                             std::filesystem::canonical(other).string() +
                             "/ (cerrojo de root)\n"),
            1u)
      << o.out;
  EXPECT_EQ(count(o.out, repairline(true)), 1u) << o.out;
  EXPECT_TRUE(current() == a) << "the earlier set is not back";
  std::filesystem::remove(other + "/otra.raw");
  EXPECT_EQ(leftovers(other), std::vector<std::string>{});
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{"otro"});
  EXPECT_EQ(nextrun().out.find("Error"), std::string::npos);
}

// The journal names files relative to its folder: a folder renamed after
// a kill is repaired where it is. In a set across folders, the other folder
// is recorded by path and identity: a run in the folder that stayed names
// the renamed one and leaves it as it is; the next run in the renamed one
// puts back the rest.
TEST_F(Durable, AFolderRenamedAfterAKillIsRepairedWhereItIs) {
  const std::vector<std::string> a = makeset(1, sidea);
  const std::string top = dir;
  for (bool across : {false, true}) {
    SCOPED_TRACE(across ? "a set across folders" : "a set in one folder");
    dir = top + "/antes";
    removetree(dir);
    removetree(top + "/despues");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    prepare(&a, 2, sideb);
    const std::string other = top + "/otro";
    if (across) {
      removetree(other);
      ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
      std::filesystem::rename(path(files[0]), other + "/rojo.vhd");
      std::filesystem::create_symlink(other + "/rojo.vhd", path(files[0]));
    }
    {
      Env env;
      env.shim(faultshim, "killrename:2");
      EXPECT_EQ(colour(sideb).signal, SIGKILL);
    }
    const std::string old = dir;
    std::filesystem::rename(dir, top + "/despues");
    dir = top + "/despues";
    if (across) {
      writefile(other + "/otra.raw", "abcd");
      Outcome o = launch({pixmono, {pixmono, "8", "2", "2", "otra"}, other});
      EXPECT_EQ(o.status, 0) << o.out;
      EXPECT_EQ(count(o.out, "Aviso: " + old +
                                 "/, carpeta del conjunto interrumpido de "
                                 ".pixrom-journal-0, no es la que era; alli no "
                                 "se toca nada\n"),
                1u)
          << o.out;
      EXPECT_EQ(readfile(other + "/rojo.vhd"), a[0]);
      std::filesystem::remove(other + "/otra.raw");
      EXPECT_EQ(leftovers(other), std::vector<std::string>{});
    }
    const Outcome o = nextrun();
    EXPECT_EQ(count(o.out, "Aviso"), 1u) << o.out;
    EXPECT_EQ(count(o.out,
                    "Aviso: una ejecucion anterior se interrumpio; "
                    "vuelven a su contenido anterior: "),
              1u)
        << o.out;
    EXPECT_TRUE(current() == a) << "the earlier set is not back";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
  dir = top;
}

// In a folder that can be written but not read, a run killed before its
// commit leaves its temporary file; the next run finds it by the record
// of its name that the folder keeps, and removes it, and the record with
// it.
TEST_F(Durable, LeftoversInAFolderThatCannotBeListedAreFoundByTheNextRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0333), 0);
  ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0644), 0);
  ASSERT_EQ(chown(path("img.raw").c_str(), nobody, nobody), 0);
  Launch l{pixmono, {pixmono, "8", "300", "300", "img"}, dir};
  l.uid = nobody;
  Running r = start(l);
  const Deadline until = secondsfromnow(30);
  const int fifo = openfeed(path("img.raw"), until);
  EXPECT_GE(fifo, 0) << "the run never opened its raw file";
  EXPECT_TRUE(feed(fifo, pattern(300 * 150, 4), until));
  EXPECT_TRUE(awaitleftovers(dir, 2, until));
  kill(r.pid, SIGKILL);
  if (fifo >= 0) close(fifo);
  EXPECT_EQ(finishwithin(r, 30).signal, SIGKILL);
  std::filesystem::remove(path("img.raw"));
  const std::vector<std::string> left = leftovers(dir);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_NE(std::find(left.begin(), left.end(), ".pixrom-temps-65534"),
            left.end());
  writefile(path("otra.raw"), "abcd");
  Launch next{pixmono, {pixmono, "8", "2", "2", "otra"}, dir};
  next.uid = nobody;
  const Outcome o = launch(next);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// SIGKILL, and signal 32, which the C library keeps for itself (so that no
// program can catch it), in the middle of writing: the temporary files
// stay, and the next run in the folder removes them. Signal 33, the C
// library's other one, is taken by the library itself and the run goes on.
TEST_F(Durable, ARunEndedByAnUncatchableSignalIsClearedByTheNextRun) {
  const std::vector<std::string> a = makeset(1, sidea);
  const std::string raw = pattern(3 * 300 * 300, 3);
  const std::string half = raw.substr(0, raw.size() / 2);
  for (int sig : {SIGKILL, 32, 33}) {
    const bool ends = sig != 33;
    SCOPED_TRACE("signal " + std::to_string(sig));
    prepare(&a, 3, 300);
    std::filesystem::remove(path("img.raw"));
    ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
    Running r = start({pixeltriad, args(300), dir});
    const Deadline until = secondsfromnow(30);
    const int fifo = openfeed(path("img.raw"), until);
    EXPECT_GE(fifo, 0) << "the run never opened its raw file";
    EXPECT_TRUE(feed(fifo, half, until));
    EXPECT_TRUE(awaitleftovers(dir, files.size(), until));
    kill(r.pid, sig);
    if (!ends) {
      EXPECT_TRUE(feed(fifo, raw.substr(half.size()), until));
    }
    if (fifo >= 0) close(fifo);
    const Outcome o = finishwithin(r, 30);
    std::filesystem::remove(path("img.raw"));
    if (!ends) {
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(o.signal, sig);
    EXPECT_NE(leftovers(dir), std::vector<std::string>{});
    const Outcome next = nextrun();
    EXPECT_EQ(count(next.out, "Aviso"), 0u) << next.out;
    EXPECT_TRUE(current() == a) << "the earlier set changed";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// Every rename from the second on fails, as on a file system that turns
// read-only: the red ROM, already replaced, cannot go back. The message
// names it and where its earlier content is, and the next run finishes
// the undoing. Without hard links the red ROM moves aside and its new file
// cannot follow: its name is missing until the next run.
TEST_F(Durable, ARollbackThatFailsIsNamedAndFinishedByTheNextRun) {
  const std::vector<std::string> a = makeset(1, sidea);
  struct Case {
    const char* fail;
    const char* failed;  // the file whose replacement failed
  } cases[] = {{"renamefail:2", "romgreen8b_img.vhd"},
               {"link,renamefail:2", "romred8b_img.vhd"}};
  for (const Case& c : cases) {
    const std::string fail = c.fail;
    SCOPED_TRACE(fail);
    prepare(&a, 2, sideb);
    Outcome o;
    {
      Env env;
      env.shim(faultshim, fail);
      o = colour(sideb);
    }
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "");
    const std::string named =
        "Error: romred8b_img.vhd no tiene su contenido anterior, que esta en "
        ".pixrom-";
    ASSERT_EQ(count(o.out, named), 1u) << o.out;
    // The name given is where the earlier content is.
    const size_t at = o.out.find(named) + named.size() - 8;
    const std::string backup = o.out.substr(at, 14);
    EXPECT_EQ(readfile(path(backup)), a[0]);
    EXPECT_EQ(count(o.out, "Error:"), 1u) << o.out;
    EXPECT_EQ(count(o.out, std::string("Error al escribir el fichero ") +
                               c.failed + "\n"),
              1u)
        << o.out;
    if (fail[0] == 'l') {
      EXPECT_FALSE(std::filesystem::exists(path(files[0])));
    }
    const Outcome next = nextrun();
    EXPECT_EQ(count(next.out, repairline(true)), 1u) << next.out;
    EXPECT_TRUE(current() == a) << "the earlier set is not back";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// Backups that cannot be removed: the set is in place, each backup is named
// in a warning, and the next run removes them.
TEST_F(Durable, ABackupThatCannotBeRemovedIsNamedAndRemovedByTheNextRun) {
  const std::vector<std::string> a = makeset(1, sidea);
  const std::vector<std::string> b = makeset(2, sideb);
  prepare(&a, 2, sideb);
  Outcome o;
  {
    Env env;
    env.shim(faultshim, "unlink");
    o = colour(sideb);
  }
  EXPECT_EQ(o.status, 0);
  for (const std::string& f : files) {
    EXPECT_EQ(count(o.out, ", copia anterior de " + f +
                               " (la borrara la proxima ejecucion en esa "
                               "carpeta)\n"),
              1u)
        << o.out;
  }
  EXPECT_EQ(count(o.out, "Aviso: no se pudo borrar .pixrom-"), 3u);
  EXPECT_TRUE(current() == b);
  EXPECT_EQ(leftovers(dir).size(), files.size() + 1);  // and the journal
  const Outcome next = nextrun();
  EXPECT_EQ(count(next.out, repairline(false)), 1u) << next.out;
  EXPECT_TRUE(current() == b);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A lock that cannot be taken fails the run before anything is written.
TEST_F(Durable, AFailingLockFailsTheRunAndLosesNothing) {
  const std::vector<std::string> a = makeset(1, sidea);
  prepare(&a, 2, sideb);
  Outcome o;
  {
    Env env;
    env.shim(faultshim, "flock");
    o = colour(sideb);
  }
  EXPECT_EQ(o.status, 1);
  for (const std::string& f : files) {
    EXPECT_EQ(count(o.out, "Error al crear el fichero " + f + "\n"), 1u);
  }
  EXPECT_TRUE(current() == a);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// Runs `command` through the shell in the folder, the tool as "$0".
Outcome shell(const std::string& dir, const std::string& command,
              const std::vector<std::string>& tool) {
  std::vector<std::string> argv = {"sh", "-c", command};
  argv.insert(argv.end(), tool.begin(), tool.end());
  return launch({"/bin/sh", argv, dir});
}

// A ROM name that leads to the run's own standard output, in any of its
// spellings, is written there, at its position: an appended log keeps its
// lines, and the link stays.
TEST_F(Durable, ANameOfStandardOutputAppendsToIt) {
  writefile(path("img.raw"), pattern(64, 4));
  const std::vector<std::string> tool = {pixmono, "8", "8", "8", "img"};
  const Outcome plain = launch({pixmono, tool, dir});
  ASSERT_EQ(plain.status, 0);
  const std::string rom = readfile(path("rom8b_img.vhd"));
  for (const char* link : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(link);
    std::filesystem::remove(path("rom8b_img.vhd"));
    std::filesystem::create_symlink(link, path("rom8b_img.vhd"));
    writefile(path("log.txt"), "linea anterior\n");
    const Outcome o = shell(dir, "exec \"$0\" \"$@\" >> log.txt", tool);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    const std::string log = readfile(path("log.txt"));
    EXPECT_EQ(log.compare(0, 15, "linea anterior\n"), 0) << log;
    EXPECT_NE(log.find(rom), std::string::npos);
    EXPECT_EQ(log.size(), 15 + rom.size() + plain.out.size());
    EXPECT_TRUE(std::filesystem::is_symlink(path("rom8b_img.vhd")));
    std::filesystem::remove(path("log.txt"));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// The raw input itself is never an output: not through a link to it, and
// not when, with standard output closed, it is descriptor 1 and a ROM name
// leads to /dev/stdout.
TEST_F(Durable, TheRawInputIsRefusedAsAnOutput) {
  const std::string raw = pattern(64, 5);
  writefile(path("img.raw"), raw);
  const std::vector<std::string> tool = {pixmono, "8", "8", "8", "img"};
  struct Case {
    const char* link;
    const char* command;
  } cases[] = {{"img.raw", "exec \"$0\" \"$@\""},
               {"/dev/stdout", "exec \"$0\" \"$@\" >&-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::filesystem::remove(path("rom8b_img.vhd"));
    std::filesystem::create_symlink(c.link, path("rom8b_img.vhd"));
    const Outcome o = shell(dir, c.command, tool);
    EXPECT_EQ(o.status, 1);
    if (std::string(c.link) == "img.raw") {
      EXPECT_NE(o.out.find("Error al crear el fichero rom8b_img.vhd\n"),
                std::string::npos)
          << o.out;
    }
    EXPECT_EQ(readfile(path("img.raw")), raw);
    EXPECT_TRUE(std::filesystem::is_symlink(path("rom8b_img.vhd")));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

std::string aclof(const std::string& p) {
  acl_t acl = acl_get_file(p.c_str(), ACL_TYPE_ACCESS);
  char* text = acl != nullptr ? acl_to_any_text(acl, nullptr, ',', 0) : nullptr;
  std::string s = text != nullptr ? text : "";
  acl_free(text);
  acl_free(acl);
  return s;
}

// A new ROM gets what any new file gets in its folder: here the default
// ACL's entries with the mask that a plain new file gets.
TEST_F(Durable, ANewFileGetsTheFoldersDefaultAcl) {
  const std::string sub = path("acl");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  acl_t def = acl_from_text("u::rwx,u:65532:rw-,g::r-x,m::rwx,o::r-x");
  ASSERT_NE(def, nullptr);
  const bool set = acl_set_file(sub.c_str(), ACL_TYPE_DEFAULT, def) == 0;
  acl_free(def);
  if (!set) GTEST_SKIP() << "the file system takes no default ACL";
  const mode_t mask = umask(022);
  const int fd = open((sub + "/plain").c_str(), O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  close(fd);
  writefile(sub + "/img.raw", pattern(64, 6));
  const Outcome o = launch({pixmono, {pixmono, "8", "8", "8", "img"}, sub});
  umask(mask);
  EXPECT_EQ(o.status, 0);
  const std::string want = aclof(sub + "/plain");
  EXPECT_EQ(want, "user::rw-,user:65532:rw-,group::r-x,mask::rw-,other::r--");
  EXPECT_EQ(aclof(sub + "/rom8b_img.vhd"), want);
  struct stat a, b;
  ASSERT_EQ(stat((sub + "/plain").c_str(), &a), 0);
  ASSERT_EQ(stat((sub + "/rom8b_img.vhd").c_str(), &b), 0);
  EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777);
}

// A command of the test's own set-up (mkfs, mount, fusefat), within a
// deadline: a mount that hangs must not hold the suite.
bool run(const std::string& command) {
  const std::string line =
      "timeout -k 5 120 sh -c '" + command + "' </dev/null >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

// A FAT file system through FUSE has no permissions, owners or hard links:
// fchmod and fchown fail with ENOSYS. A run there succeeds, in an empty
// folder and over its earlier set, as cp does.
TEST_F(Durable, AFatFileSystemThroughFuseTakesEveryRun) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  SKIP_WITHOUT("fusefat");
  SKIP_WITHOUT("mkfs.vfat");
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  const std::string image = path("fat.img"), mnt = path("fat");
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  ASSERT_TRUE(run("truncate -s 64M " + image + " && mkfs.vfat " + image));
  if (!run("fusefat -o rw+ " + image + " " + mnt)) {
    GTEST_SKIP() << "fusefat cannot mount here";
  }
  mounts.push_back(mnt);
  const std::vector<std::string> a = makeset(1, sidea);
  const std::vector<std::string> b = makeset(2, sideb);
  const std::string keep = dir;
  dir = mnt;
  prepare(nullptr, 1, sidea);
  Outcome o = colour(sidea);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(current() == a);
  // fusefat loses what an open with truncation writes past the old size.
  std::filesystem::remove(path("img.raw"));
  writefile(path("img.raw"), pattern(3 * sideb * sideb, 2));
  o = colour(sideb);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(current() == b);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  dir = keep;
  run("fusermount -u " + mnt);
  mounts.clear();
}

// In a folder that can be written but not read, runs still replace their
// sets one after another: each final set comes whole from one run.
TEST_F(Durable, AFolderThatCannotBeReadStillLocksTheSet) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  const int sides[] = {40, 50, 60, 70};
  // One raw file for every size: a smaller run reads a prefix of it.
  std::vector<std::vector<std::string>> sets;
  for (int side : sides) sets.push_back(makeset(9, side));
  writefile(path("img.raw"), pattern(3 * 70 * 70, 9));
  ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0333), 0);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Running> runs;
    for (int i = 0; i < 12; ++i) {
      Launch l{pixeltriad, args(sides[i % 4]), dir};
      l.uid = nobody;
      runs.push_back(start(l));
    }
    for (Running& r : runs) EXPECT_EQ(finishwithin(r, 60).status, 0);
    const std::vector<std::string> got = current();
    EXPECT_NE(std::find(sets.begin(), sets.end(), got), sets.end())
        << "a set mixed from several runs";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// The folder's lock file, made by a run under umask 077, is one that a run
// of another user waits on, rather than fails to open.
TEST_F(Durable, AnotherUsersRunWaitsOnTheLockFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  writefile(path("img.raw"), pattern(3 * sideb * sideb, 2));
  writefile(path("otra.raw"), "abcd");
  ASSERT_EQ(chmod(path("otra.raw").c_str(), 0644), 0);
  const mode_t mask = umask(077);
  Running slow;
  {
    Env env;
    env.shim(faultshim, "slowrename:" + files[1]);
    slow = start({pixeltriad, args(sideb), dir});
  }
  umask(mask);
  const Deadline until = secondsfromnow(30);
  while (!std::filesystem::exists(path("renombrando")) &&
         std::chrono::steady_clock::now() < until) {
    usleep(1000);
  }
  ASSERT_TRUE(std::filesystem::exists(path("renombrando")));
  Launch other{pixmono, {pixmono, "8", "2", "2", "otra"}, dir};
  other.uid = nobody;
  const Outcome o = launch(other);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(finishwithin(slow, 30).status, 0);
  std::filesystem::remove(path("renombrando"));
  EXPECT_TRUE(current() == makeset(2, sideb));
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A user in more groups than a small table holds (300 here) replaces a ROM
// of another owner: one whose group is among the user's last ones keeps
// it, and one of a group that the user is not in gets the user's own, as a
// new file would, instead of failing.
TEST_F(Durable, AUserInManyGroupsReplacesAnotherOwnersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  std::vector<unsigned> groups;
  for (unsigned g = 0; g < 300; ++g) groups.push_back(70000 + g);
  struct Case {
    unsigned group;  // the earlier ROM's
    unsigned kept;   // the new ROM's
  } cases[] = {{groups.back(), groups.back()}, {69999, unsigned(nobody)}};
  writefile(path("img.raw"), pattern(64, 7));
  ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE("group " + std::to_string(c.group));
    writefile(path("rom8b_img.vhd"), "anterior");
    ASSERT_EQ(chown(path("rom8b_img.vhd").c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(path("rom8b_img.vhd").c_str(), 0666), 0);
    Launch l{pixmono, {pixmono, "8", "8", "8", "img"}, dir};
    l.uid = nobody;
    l.groups = groups;
    const Outcome o = launch(l);
    EXPECT_EQ(o.status, 0) << o.out;
    struct stat st;
    ASSERT_EQ(stat(path("rom8b_img.vhd").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(nobody));
    EXPECT_EQ(st.st_gid, gid_t(c.kept));
    EXPECT_NE(readfile(path("rom8b_img.vhd")), "anterior");
  }
}

#if defined(PIXROM_PIXRAW)
// pixraw's raw file, when the writer's block cannot be had, ends as the
// ROM tools end without memory: the message, status 1, nothing left.
TEST_F(Durable, PixrawWithoutMemoryForItsWriterSaysSo) {
  writefile(path("cuadro.pgm"), "P5\n4 4\n255\n" + pattern(16, 8));
  Env env;
  env.preload(faultshim);
  // The writer's block alone: 128 KiB and 64 bytes of slack.
  env.set("PIXROM_FAIL", "memalignis:131136");
  const std::string pixraw = PIXROM_PIXRAW;
  // The palette's run writes its two files through two such blocks.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{pixraw, "cuadro.pgm"},
        std::vector<std::string>{pixraw, "--paleta", "4", "cuadro.pgm"}}) {
    SCOPED_TRACE(argv.size());
    const Outcome o = launch({pixraw, argv, dir});
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Error: no hay memoria suficiente\n");
    EXPECT_FALSE(std::filesystem::exists(path("cuadro.raw")));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{"cuadro.pgm"});
  }
}
#endif

// An XFS file system of its own, in a file, mounted on a folder of the
// scratch folder; the reason when it cannot be.
std::string mountxfs(const std::string& image, const std::string& mnt,
                     std::vector<std::string>& mounts) {
  if (geteuid() != 0) return "mounting needs root";
  if (findprogram("mkfs.xfs").empty() || findprogram("xfs_io").empty()) {
    return "mkfs.xfs or xfs_io is not on PATH (xfsprogs)";
  }
  if (mkdir(mnt.c_str(), 0755) != 0 ||
      !run("truncate -s 320M " + image + " && mkfs.xfs -q " + image)) {
    return "no XFS image can be made here";
  }
  if (!run("mount -o loop " + image + " " + mnt)) {
    return "a loop device cannot be mounted here";
  }
  mounts.push_back(mnt);
  return "";
}

// A power cut: the XFS log shut down without being flushed, as a cut
// leaves it, and the file system mounted again.
bool powercut(const std::string& image, const std::string& mnt) {
  return run("xfs_io -x -c shutdown " + mnt) && run("umount " + mnt) &&
         run("mount -o loop " + image + " " + mnt);
}

// A power cut right after a run: the set of the last run is whole after the
// file system is mounted again, and the next run clears what the cut kept
// of the commit's own names.
TEST_F(Durable, APowerCutOnXfsAfterARunKeepsItsSet) {
  const std::string image = path("xfs.img"), mnt = path("xfs");
  const std::string why = mountxfs(image, mnt, mounts);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> b = makeset(2, sideb);
  const std::string keep = dir;
  dir = mnt;
  prepare(nullptr, 1, sidea);
  EXPECT_EQ(colour(sidea).status, 0);
  writefile(path("img.raw"), pattern(3 * sideb * sideb, 2));
  run("sync");
  EXPECT_EQ(colour(sideb).status, 0);
  // Another program's sync of its own file, then the cut.
  run("xfs_io -c fsync " + mnt + "/img.raw");
  ASSERT_TRUE(powercut(image, mnt));
  nextrun();
  EXPECT_TRUE(current() == b) << "the last run's set did not survive";
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  dir = keep;
}

// A power cut in the middle of the renames (the run held before its
// second): after mounting again, the next run puts the earlier set back.
TEST_F(Durable, APowerCutOnXfsDuringTheRenamesIsRepaired) {
  const std::string image = path("xfs.img"), mnt = path("xfs");
  const std::string why = mountxfs(image, mnt, mounts);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> a = makeset(1, sidea);
  const std::string keep = dir;
  dir = mnt;
  prepare(&a, 2, sideb);
  run("sync");
  Running r;
  {
    Env env;
    env.shim(faultshim, "slowrename:" + files[1]);
    r = start({pixeltriad, args(sideb), dir});
  }
  const Deadline until = secondsfromnow(30);
  while (!std::filesystem::exists(path("renombrando")) &&
         std::chrono::steady_clock::now() < until) {
    usleep(1000);
  }
  EXPECT_TRUE(std::filesystem::exists(path("renombrando")));
  EXPECT_TRUE(run("xfs_io -x -c shutdown " + mnt));
  finishwithin(r, 30);
  ASSERT_TRUE(run("umount " + mnt) &&
              run("mount -o loop " + image + " " + mnt));
  std::filesystem::remove(path("renombrando"));  // the shim's, not ours
  const Outcome o = nextrun();
  EXPECT_EQ(count(o.out, repairline(true)), 1u) << o.out;
  EXPECT_TRUE(current() == a) << "the earlier set is not back";
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  dir = keep;
}

// A copy of the file system, mounted beside the original after a kill in
// the middle of a set across two of its folders: each is repaired from its
// own journals alone. A run in the copy never reaches into the original
// through the paths that the journal recorded; it names the other folder
// and leaves it for a run there.
TEST_F(Durable, ACopyOfTheFileSystemIsRepairedApartFromTheOriginal) {
  const std::string image = path("xfs.img"), mnt = path("xfs");
  const std::string why = mountxfs(image, mnt, mounts);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> a = makeset(1, sidea);
  const std::string keep = dir;
  dir = mnt;
  prepare(&a, 2, sideb);
  ASSERT_EQ(mkdir(path("otro").c_str(), 0755), 0);
  std::filesystem::rename(path(files[0]), path("otro/rojo.vhd"));
  std::filesystem::create_symlink("otro/rojo.vhd", path(files[0]));
  {
    Env env;
    env.shim(faultshim, "killrename:2");
    EXPECT_EQ(colour(sideb).signal, SIGKILL);
  }
  const std::vector<std::string> mixed = current();
  const std::string copy = keep + "/copia.img", mnt2 = keep + "/copia";
  ASSERT_EQ(mkdir(mnt2.c_str(), 0755), 0);
  ASSERT_TRUE(run("umount " + mnt) && run("cp " + image + " " + copy) &&
              run("mount -o loop " + image + " " + mnt) &&
              run("mount -o loop,nouuid " + copy + " " + mnt2));
  mounts.push_back(mnt2);
  dir = mnt2;
  const Outcome o = nextrun();
  EXPECT_EQ(count(o.out, "Aviso: " + mnt +
                             "/otro/, carpeta del conjunto "
                             "interrumpido de "
                             ".pixrom-journal-0, no es la que "
                             "era; alli no se toca nada\n"),
            1u)
      << o.out;
  dir = mnt;
  EXPECT_TRUE(current() == mixed) << "the original changed";
  dir = mnt2;
  writefile(path("otro/otra.raw"), "abcd");
  const Outcome there =
      launch({pixmono, {pixmono, "8", "2", "2", "otra"}, path("otro")});
  EXPECT_EQ(there.status, 0) << there.out;
  std::filesystem::remove(path("otro/otra.raw"));
  EXPECT_TRUE(current() == a) << "the copy's earlier set is not back";
  EXPECT_EQ(leftovers(path("otro")), std::vector<std::string>{});
  dir = mnt;
  EXPECT_TRUE(current() == mixed) << "the original changed";
  // The original, mounted again, may sit on another loop device: then it
  // too is no longer where its journals were written, and each folder is
  // repaired by a run there.
  const Outcome original = nextrun();
  EXPECT_EQ(count(original.out, "vuelven a su contenido anterior: "), 1u)
      << original.out;
  writefile(path("otro/otra.raw"), "abcd");
  const Outcome other =
      launch({pixmono, {pixmono, "8", "2", "2", "otra"}, path("otro")});
  EXPECT_EQ(other.status, 0) << other.out;
  std::filesystem::remove(path("otro/otra.raw"));
  EXPECT_TRUE(current() == a) << "the original's earlier set is not back";
  EXPECT_EQ(leftovers(path("otro")), std::vector<std::string>{});
  dir = keep;
}

}  // namespace

// The commit's edges, each a kind of fault that no run of a whole set
// shows: a journal that names anything but its own files, one of any size
// up to its limit, one damaged or under a later slot's name; the order of
// the syncs against the renames; random names that clash; a lock that
// fails in one folder of several, or that is waited for when a signal
// comes; the journal's mode under a strict umask; a journal or a
// temporary file that cannot be written, synced or closed; an output
// that leads, through a descriptor, to what the run reads or writes. The
// journal is written here in its own format (see commit_journal_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "deadline.h"
#include "harness.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;
const std::string pixmem = PIXROM_PIXMEM;
const std::string faultshim = PIXROM_FAULTSHIM;
const std::string commitshim = PIXROM_COMMITSHIM;

std::string field(const std::string& s) {
  return std::to_string(s.size()) + ":" + s + "\n";
}

std::string idof(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
         std::to_string(st.st_uid);
}

std::string journalname(int slot = 0) {
  return ".pixrom-journal-" + std::to_string(geteuid()) +
         (slot > 0 ? "." + std::to_string(slot) : "");
}

// A journal: folders of four fields (path, identity, journal name, its
// identity), the index of the journal's own, entries of seven fields
// (folder, name, target, backup, temporary file, earlier and new file).
std::string journal(const std::vector<std::vector<std::string>>& folders,
                    const std::vector<std::vector<std::string>>& entries,
                    const std::string& self = "0") {
  std::string t = "pixrom-journal 2\n" + std::to_string(folders.size()) + "\n" +
                  self + "\n";
  for (const auto& f : folders) {
    for (const std::string& s : f) t += field(s);
  }
  t += std::to_string(entries.size()) + "\n";
  for (const auto& e : entries) {
    for (const std::string& s : e) t += field(s);
  }
  return t;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

std::string pattern(int bytes, int seed) {
  std::string raw;
  for (int i = 0; i < bytes; ++i) raw += char((i * 37 + seed * 101) % 251);
  return raw;
}

// holdlock(), in a child that keeps none of the test's descriptors: a
// FIFO's write end or a run's pipes held by the child would keep the run
// from ever seeing their end.
int holdalone(const std::string& path, int ms) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != ready[1]) close(fd);
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    usleep(useconds_t(ms) * 1000);
    _exit(0);
  }
  close(ready[1]);
  char x = 0;
  const bool held = read(ready[0], &x, 1) == 1;
  close(ready[0]);
  if (!held) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

class CommitEdges : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::canonical(scratchdir()).string();
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    writefile(path("otra.raw"), pattern(64, 3));
    colours = romfiles(true, '8', "img");
  }
  void TearDown() override {
    umask(022);
    keepordelete(dir);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  Outcome within(const Launch& l, int seconds = 30) {
    Running r = start(l);
    return finishwithin(r, seconds);
  }
  // The next run in the folder: pixmono on a picture of its own.
  Outcome other() {
    return within({pixmono, {pixmono, "8", "8", "8", "otra"}, dir});
  }
  std::vector<std::string> colourargs(int side = 8) const {
    const std::string s = std::to_string(side);
    return {pixeltriad, "8", s, s, "img"};
  }
  // An earlier colour set in the folder and the picture of the next one.
  void earlierset(int side = 8) {
    for (const std::string& f : colours) writefile(path(f), "anterior " + f);
    writefile(path("img.raw"), pattern(3 * side * side, 1));
  }
  void expectearlierset() {
    for (const std::string& f : colours) {
      EXPECT_EQ(readfile(path(f)), "anterior " + f) << f;
    }
  }
  void expectnewset() {
    for (const std::string& f : colours) {
      EXPECT_EQ(readfile(path(f)).rfind("--", 0), 0u) << f;
    }
  }

  std::string dir;
  std::vector<std::string> colours;
  const std::string rom = "rom8b_otra.vhd";
};

// ---------------------------------------------------------------------------
// Journals that name anything but the plain files of their own folders are
// never carried out: the run names the journal and why, keeps it and every
// file that it names, and makes its own file.
TEST_F(CommitEdges, AJournalThatNamesAnythingButItsOwnFilesIsRefused) {
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  writefile(path(".pixrom-nuevo"), "nuevo");
  writefile(path("sub/.pixrom-nuevo"), "nuevo");
  writefile(path("sub/importante"), "importante");
  const std::string record = ".pixrom-temps-" + std::to_string(geteuid());
  writefile(path(record), "registro\n");
  const std::string me = dir + "/";
  const std::string sub = dir + "/sub/";
  auto one = [&](const std::string& target, const std::string& temp) {
    return journal({{me, idof(dir), journalname(), "0 0 0"}},
                   {{"0", "x", target, "", temp, "-", idof(path(temp))}});
  };
  // The second folder's fields, as recorded.
  auto two = [&](const std::string& where, const std::string& j,
                 const std::string& jid) {
    return journal({{me, idof(dir), journalname(), "0 0 0"},
                    {where, idof(path("sub")), j, jid}},
                   {{"1", "x", "x", "", ".pixrom-nuevo", "-",
                     idof(path("sub/.pixrom-nuevo"))}});
  };
  struct Case {
    const char* what;
    std::string text;
    bool named;  // it names the folder's own .pixrom-nuevo
  } cases[] = {
      {"an empty target", one("", ".pixrom-nuevo"), true},
      {"the folder itself as the target", one(".", ".pixrom-nuevo"), true},
      {"the parent folder as the target", one("..", ".pixrom-nuevo"), true},
      {"the lock as the target", one(".pixrom-lock", ".pixrom-nuevo"), true},
      {"a temporary name as the target", one(".pixrom-otro", ".pixrom-nuevo"),
       true},
      {"a target in a folder below", one("sub/importante", ".pixrom-nuevo"),
       true},
      {"a target by its whole path", one(sub + "importante", ".pixrom-nuevo"),
       true},
      {"a new file in a folder below", one("x", "sub/.pixrom-nuevo"), false},
      {"the record of temporary files as the new file", one("x", record),
       false},
      {"a second folder by a relative path",
       two("sub/", journalname(), "0 0 0"), false},
      {"a file of the second folder as its journal",
       two(sub, "importante", idof(path("sub/importante"))), false},
  };
  const std::string name = journalname();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writefile(path(".pixrom-nuevo"), "nuevo");
    writefile(path(name), c.text);
    ASSERT_EQ(chmod(path(name).c_str(), 0644), 0);
    const Outcome o = other();
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("Aviso: no se hace caso de " + name +
                         ": nombra ficheros fuera de su carpeta; borrelo si "
                         "no es de una ejecucion suya\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("interrumpio"), std::string::npos) << o.out;
    EXPECT_EQ(readfile(path(name)), c.text);
    // A file of the folder that the journal does not name is a leftover.
    EXPECT_EQ(std::filesystem::exists(path(".pixrom-nuevo")), c.named);
    EXPECT_EQ(readfile(path("sub/.pixrom-nuevo")), "nuevo");
    EXPECT_EQ(readfile(path("sub/importante")), "importante");
    EXPECT_EQ(readfile(path(record)), "registro\n");
    EXPECT_TRUE(std::filesystem::is_directory(path("sub")));
    EXPECT_EQ(readfile(path(rom)).rfind("--", 0), 0u);
    std::filesystem::remove(path(rom));
  }
}

// A set cut off after its earlier file took its backup name and before the
// new file took its place, as the journal of that one file tells it.
struct CutSet {
  std::string dir;
  std::string rom = "rom8b_img.vhd", backup = ".pixrom-Copia1",
              temp = ".pixrom-Nuevo1";
  std::string path(const std::string& n) const { return dir + "/" + n; }
  void plant() const {
    std::filesystem::remove(path(rom));
    writefile(path(backup), "anterior");
    writefile(path(temp), "nuevo");
  }
  std::string text(const std::string& name = "rom8b_img.vhd") const {
    return journal(
        {{dir + "/", idof(dir), journalname(), "0 0 0"}},
        {{"0", name, rom, backup, temp, idof(path(backup)), idof(path(temp))}});
  }
};

// A whole journal is carried out at any size up to its limit of 1 MiB (a
// set's names may be long): one of 2 KiB and one of exactly 1 MiB put the
// earlier file back, and one byte more is no journal of ours.
TEST_F(CommitEdges, AWholeJournalOfAnySizeUpToItsLimitIsCarriedOut) {
  const CutSet cut{dir};
  for (const size_t size : {size_t{2048}, size_t{1} << 20}) {
    SCOPED_TRACE(size);
    cut.plant();
    // The name for messages takes up the rest; its length field grows
    // with it.
    std::string name(1, 'n');
    while (cut.text(name).size() < size) {
      name.append(size - cut.text(name).size(), 'n');
    }
    while (cut.text(name).size() > size) name.pop_back();
    const std::string text = cut.text(name);
    ASSERT_EQ(text.size(), size);
    writefile(path(journalname()), text);
    ASSERT_EQ(chmod(path(journalname()).c_str(), 0644), 0);
    const Outcome o = other();
    EXPECT_EQ(o.status, 0) << o.out.substr(0, 200);
    EXPECT_NE(o.out.find("Aviso: una ejecucion anterior se interrumpio; "
                         "vuelven a su contenido anterior: nnn"),
              std::string::npos)
        << o.out.substr(0, 200);
    EXPECT_EQ(readfile(path(cut.rom)), "anterior");
    EXPECT_FALSE(std::filesystem::exists(path(journalname())));
    EXPECT_FALSE(std::filesystem::exists(path(cut.backup)));
    EXPECT_FALSE(std::filesystem::exists(path(cut.temp)));
    std::filesystem::remove(path(rom));
  }
}

// A set whose other folder is gone: the run puts back the files of its own
// folder, names the other folder, and its line names only the files that it
// put back.
TEST_F(CommitEdges, TheRepairNamesOnlyTheFilesThatItReaches) {
  const CutSet cut{dir};
  cut.plant();
  const std::string gone = dir + "/nohay/";
  const std::string text =
      journal({{dir + "/", idof(dir), journalname(), "0 0 0"},
               {gone, idof(dir), journalname(), "0 0 0"}},
              {{"0", cut.rom, cut.rom, cut.backup, cut.temp,
                idof(path(cut.backup)), idof(path(cut.temp))},
               {"1", "lejos.vhd", "lejos.vhd", "", ".pixrom-lejos", "-",
                idof(path(cut.temp))}});
  writefile(path(journalname()), text);
  ASSERT_EQ(chmod(path(journalname()).c_str(), 0644), 0);
  const Outcome o = other();
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(
      o.out.find("Aviso: " + gone + ", carpeta del conjunto interrumpido de " +
                 journalname() +
                 ", no es la que era; alli no se toca "
                 "nada\nAviso: una ejecucion anterior se interrumpio; "
                 "vuelven a su contenido anterior: rom8b_img.vhd\n"),
      std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(path(cut.rom)), "anterior");
}

// A set cut off across two folders, the other of which another run has
// locked: the run in the first lets go of its lock and waits for both in
// their fixed order, never holding one while it waits for one that comes
// before it (two runs would then wait for each other). Here the other
// folder comes first: while the run waits, the first folder's lock is
// free. Once the other run lets go, the run repairs the set.
TEST_F(CommitEdges, ARepairWaitsForLocksInTheirOrderOnly) {
  for (const char* n : {"a", "b"}) {
    ASSERT_EQ(mkdir(path(n).c_str(), 0755), 0);
  }
  struct stat sa {
  }, sb{};
  ASSERT_EQ(stat(path("a").c_str(), &sa), 0);
  ASSERT_EQ(stat(path("b").c_str(), &sb), 0);
  // x: where the run writes; y: the other folder, first in the order.
  const std::string x = path(sa.st_ino > sb.st_ino ? "a" : "b");
  const std::string y = path(sa.st_ino > sb.st_ino ? "b" : "a");
  for (const std::string& f : colours) writefile(x + "/" + f, "anterior " + f);
  std::filesystem::remove(x + "/" + colours[0]);
  writefile(y + "/rojo.vhd", "anterior rojo");
  std::filesystem::create_symlink(y + "/rojo.vhd", x + "/" + colours[0]);
  writefile(x + "/img.raw", pattern(3 * 64, 1));
  writefile(x + "/otra.raw", pattern(64, 3));
  {
    Env env;
    env.shim(faultshim, "killrename:2");
    EXPECT_EQ(within({pixeltriad, colourargs(), x}).signal, SIGKILL);
  }
  ASSERT_TRUE(std::filesystem::exists(y + "/" + journalname()));
  const int holder = holdalone(y + "/.pixrom-lock", 60000);
  ASSERT_GT(holder, 0);
  Running r;
  {
    Env env;
    env.set("PIXROM_LOCK_WAIT", "20");
    r = start({pixmono, {pixmono, "8", "8", "8", "otra"}, x});
  }
  usleep(1500000);
  const int fd =
      open((x + "/.pixrom-lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0)
        << "the run holds its folder's lock while it waits for another";
    close(fd);
  }
  releaselock(holder);
  const Outcome o = finishwithin(r, 30);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(readfile(y + "/rojo.vhd"), "anterior rojo");
  for (size_t k = 1; k < colours.size(); ++k) {
    EXPECT_EQ(readfile(x + "/" + colours[k]), "anterior " + colours[k]);
  }
  EXPECT_EQ(leftovers(y), std::vector<std::string>{});
}

// A signal while the first output's repair renames is held until the run
// has made its temporary file and let go of the folder's lock: the repair
// is whole, and the run leaves neither the lock file nor its temporary
// file.
TEST_F(CommitEdges, ASignalDuringARepairWaitsForTheRunToLetGoOfTheLock) {
  const CutSet cut{dir};
  cut.plant();
  writefile(path(journalname()), cut.text());
  ASSERT_EQ(chmod(path(journalname()).c_str(), 0644), 0);
  Running r;
  {
    Env env;
    env.shim(faultshim, "slowrename:" + cut.rom);
    r = start({pixmono, {pixmono, "8", "8", "8", "otra"}, dir});
  }
  const Deadline until = secondsfromnow(30);
  while (!std::filesystem::exists(path("renombrando")) &&
         std::chrono::steady_clock::now() < until) {
    usleep(1000);
  }
  EXPECT_TRUE(std::filesystem::exists(path("renombrando")));
  kill(r.pid, SIGTERM);
  const Outcome o = finishwithin(r, 30);
  EXPECT_EQ(o.signal, SIGTERM);
  std::filesystem::remove(path("renombrando"));
  EXPECT_EQ(readfile(path(cut.rom)), "anterior");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// The repair removes the other folder's journal only while that name holds
// the journal recorded: another file of the run's user there stays.
TEST_F(CommitEdges, TheRepairRemovesOnlyTheJournalsRecorded) {
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  const CutSet cut{dir};
  cut.plant();
  const std::string theirs = path("sub/" + journalname());
  writefile(theirs, "otro");
  struct stat st {};
  ASSERT_EQ(lstat(theirs.c_str(), &st), 0);
  const std::string wrongid = std::to_string(st.st_dev) + " " +
                              std::to_string(st.st_ino + 1000) + " " +
                              std::to_string(st.st_uid);
  writefile(
      path(journalname()),
      journal({{dir + "/", idof(dir), journalname(), "0 0 0"},
               {dir + "/sub/", idof(path("sub")), journalname(), wrongid}},
              {{"0", cut.rom, cut.rom, cut.backup, cut.temp,
                idof(path(cut.backup)), idof(path(cut.temp))}}));
  ASSERT_EQ(chmod(path(journalname()).c_str(), 0644), 0);
  const Outcome o = other();
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(readfile(path(cut.rom)), "anterior");
  EXPECT_EQ(readfile(theirs), "otro");
  EXPECT_FALSE(std::filesystem::exists(path(journalname())));
}

// A lock that cannot work in a folder (flock fails) leaves no lock file.
TEST_F(CommitEdges, ALockThatCannotWorkLeavesNoLockFile) {
  writefile(path(".pixrom-viejo"), "");  // the folder is no clean one
  writefile(path(rom), "anterior");
  Env env;
  env.shim(faultshim, "flock");
  const Outcome o = other();
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Error al crear el fichero " + rom + "\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(path(rom)), "anterior");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{".pixrom-viejo"});
}

// A run whose own ROM is the one that a journal puts back replaces the file
// as it is after the repair: the new ROM keeps the mode of the earlier one.
TEST_F(CommitEdges, AnOutputPutBackByTheRepairKeepsWhatItHad) {
  const CutSet cut{dir};
  cut.plant();
  ASSERT_EQ(chmod(path(cut.backup).c_str(), 0640), 0);
  writefile(path(journalname()), cut.text());
  ASSERT_EQ(chmod(path(journalname()).c_str(), 0644), 0);
  writefile(path("img.raw"), pattern(64, 2));
  const Outcome o = within({pixmono, {pixmono, "8", "8", "8", "img"}, dir});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("vuelven a su contenido anterior: rom8b_img.vhd\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(path(cut.rom)).rfind("--", 0), 0u);
  struct stat st {};
  ASSERT_EQ(lstat(path(cut.rom).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// What other users leave in a shared folder is never taken: a leftover of
// theirs stays, and a FIFO under another user's journal name is read
// without waiting for a writer. A file that the journal names, whose
// inode is the one recorded but whose owner is now another user, is not
// the run's to rename: the repair names it and stops, changing nothing.
TEST_F(CommitEdges, OtherUsersFilesAreNeitherSweptNorWaitedOnNorTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make other users' files";
  const int nobody = 65534;
  writefile(path(".pixrom-ajeno1"), "ajeno");
  ASSERT_EQ(chown(path(".pixrom-ajeno1").c_str(), nobody, nobody), 0);
  ASSERT_EQ(mkfifo(path(".pixrom-journal-4242").c_str(), 0644), 0);
  const auto began = std::chrono::steady_clock::now();
  const Outcome o = other();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(readfile(path(".pixrom-ajeno1")), "ajeno");
  EXPECT_TRUE(std::filesystem::exists(path(".pixrom-journal-4242")));
  // A journal that cannot be read stops every removal; without it the
  // clean-up runs, and still leaves the other user's file.
  std::filesystem::remove(path(".pixrom-journal-4242"));
  writefile(path(".pixrom-propio"), "");
  EXPECT_EQ(other().status, 0);
  EXPECT_EQ(readfile(path(".pixrom-ajeno1")), "ajeno");
  EXPECT_FALSE(std::filesystem::exists(path(".pixrom-propio")));
  std::filesystem::remove(path(".pixrom-ajeno1"));
  const CutSet cut{dir};
  cut.plant();
  writefile(path(journalname()), cut.text());
  ASSERT_EQ(chmod(path(journalname()).c_str(), 0644), 0);
  ASSERT_EQ(chown(path(cut.backup).c_str(), nobody, nobody), 0);
  const Outcome r = other();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Error: rom8b_img.vhd no tiene su contenido anterior, "
                       "que esta en " +
                       cut.backup + " "),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(path(cut.rom)));
  EXPECT_EQ(readfile(path(cut.backup)), "anterior");
  EXPECT_TRUE(std::filesystem::exists(path(journalname())));
}

// In a folder that can be read by no one, the record of temporary files
// under the run's user's name that another user owns and anyone may write
// is not the run's: the run makes no temporary file it could not find
// again, and fails, leaving the record as it was.
TEST_F(CommitEdges, ARecordOfTemporaryFilesThatIsNotTheRunsOwnIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  const int nobody = 65534;
  ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0333), 0);
  const std::string record = path(".pixrom-temps-65534");
  writefile(record, "");
  ASSERT_EQ(chmod(record.c_str(), 0666), 0);
  writefile(path(rom), "anterior");
  ASSERT_EQ(chown(path(rom).c_str(), nobody, nobody), 0);
  Launch l{pixmono, {pixmono, "8", "8", "8", "otra"}, dir};
  l.uid = nobody;
  const Outcome o = within(l);
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_NE(o.out.find("Error al crear el fichero " + rom + "\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(record), "");
  EXPECT_EQ(readfile(path(rom)), "anterior");
  std::filesystem::remove(record);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// Anything but a whole journal is dropped, under any of the run's journal
// names, and puts no file back; a whole one under any of them is carried
// out. Damage in the folder table: the journal's own index past the
// folders, a folder or its journal without an identity, no entries, more
// entries than a journal holds. A journal of an earlier version
// (".pixrom-journal") is no leftover.
TEST_F(CommitEdges,
       ADamagedJournalUnderAnyNameIsDroppedAndAWholeOneCarriedOut) {
  const CutSet cut{dir};
  writefile(path(".pixrom-journal"), "de una version anterior");
  const std::string head = "pixrom-journal 2\n";
  struct Case {
    const char* what;
    std::string (*damage)(std::string whole);
  } damages[] = {
      {"whole", [](std::string t) { return t; }},
      {"cut short", [](std::string t) { return t.substr(0, t.size() - 3); }},
      {"its own index past the folders",
       [](std::string t) { return t.replace(19, 1, "1"); }},
      {"a folder without an identity",
       [](std::string t) {
         const size_t at = t.find('\n', 21) + 1;
         const size_t end = t.find('\n', at) + 1;
         return t.replace(at, end - at, field("-"));
       }},
      {"its journal without an identity",
       [](std::string t) {
         return t.replace(t.find("5:0 0 0\n"), 8, "1:-\n");
       }},
      {"no entries",
       [](std::string t) {
         const size_t at = t.find("5:0 0 0\n") + 8;
         return t.substr(0, at) + "0\n";
       }},
      {"more entries than a journal holds",
       [](std::string t) {
         const size_t at = t.find("5:0 0 0\n") + 8;
         std::string more = t.substr(0, at) + "65\n";
         const std::string entry = t.substr(at + 2);
         for (int k = 0; k < 65; ++k) more += entry;
         return more;
       }},
  };
  for (const int slot : {0, 1, 7}) {
    for (const Case& c : damages) {
      SCOPED_TRACE(std::string(c.what) + ", slot " + std::to_string(slot));
      cut.plant();
      const std::string whole = cut.text();
      ASSERT_EQ(whole.compare(0, head.size(), head), 0);
      const std::string text = c.damage(whole);
      ASSERT_NE(text, "");
      const std::string name = journalname(slot);
      writefile(path(name), text);
      ASSERT_EQ(chmod(path(name).c_str(), 0644), 0);
      const Outcome o = other();
      EXPECT_EQ(o.status, 0) << o.out;
      EXPECT_FALSE(std::filesystem::exists(path(name)));
      if (text == whole) {
        EXPECT_EQ(count(o.out,
                        "vuelven a su contenido anterior: "
                        "rom8b_img.vhd\n"),
                  1u)
            << o.out;
        EXPECT_EQ(readfile(path(cut.rom)), "anterior");
      } else {
        EXPECT_EQ(o.out.find("Aviso"), std::string::npos) << o.out;
        EXPECT_FALSE(std::filesystem::exists(path(cut.rom)));
      }
      // Its files are leftovers once it is dropped.
      EXPECT_FALSE(std::filesystem::exists(path(cut.backup)));
      EXPECT_FALSE(std::filesystem::exists(path(cut.temp)));
      EXPECT_EQ(readfile(path(".pixrom-journal")), "de una version anterior");
      std::filesystem::remove(path(rom));
      std::filesystem::remove(path(cut.rom));
    }
  }
}

// ---------------------------------------------------------------------------
// One call of a run's trace: its name and the paths it names (a
// descriptor's path with strace -y).
struct Call {
  std::string name;
  std::vector<std::string> args;
};

std::vector<Call> calls(const std::string& trace) {
  std::vector<Call> all;
  size_t at = 0;
  while (at < trace.size()) {
    size_t eol = trace.find('\n', at);
    if (eol == std::string::npos) eol = trace.size();
    const std::string line = trace.substr(at, eol - at);
    at = eol + 1;
    // "PID name(args) = result": failed calls are no step of the commit.
    const size_t open = line.find('(');
    if (open == std::string::npos || line.find(" = -1") != std::string::npos ||
        line.find("resumed>") != std::string::npos) {
      continue;
    }
    const size_t space = line.rfind(' ', open);
    Call c;
    c.name = line.substr(space == std::string::npos ? 0 : space + 1,
                         open - (space == std::string::npos ? 0 : space + 1));
    for (size_t p = open; p < line.size();) {
      const size_t q = line.find_first_of("\"<", p);
      if (q == std::string::npos) break;
      const char close = line[q] == '"' ? '"' : '>';
      const size_t e = line.find(close, q + 1);
      if (e == std::string::npos) break;
      c.args.push_back(line.substr(q + 1, e - q - 1));
      p = e + 1;
    }
    all.push_back(c);
  }
  return all;
}

std::string basenameof(const std::string& p) {
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool isjournal(const std::string& p) {
  return basenameof(p).rfind(".pixrom-journal-", 0) == 0;
}
bool istemp(const std::string& p) {
  const std::string b = basenameof(p);
  return b.rfind(".pixrom-", 0) == 0 && !isjournal(p) &&
         b.rfind(".pixrom-lock", 0) != 0;
}

// The run under strace, its calls that sync, link, rename and remove.
std::vector<Call> traced(const std::string& dir,
                         const std::vector<std::string>& tool,
                         Outcome* result = nullptr) {
  Env env;
  env.set("ASAN_OPTIONS", "detect_leaks=0");
  const std::string trace = dir + "/../traza-" + basenameof(dir);
  std::vector<std::string> argv = {
      "strace",
      "-f",
      "-qq",
      "-y",
      "-e",
      "trace=fsync,fdatasync,syncfs,link,linkat,rename,renameat,renameat2,"
      "unlink,unlinkat",
      "-o",
      trace};
  argv.insert(argv.end(), tool.begin(), tool.end());
  const Outcome o = launch({findprogram("strace"), argv, dir});
  if (result != nullptr) *result = o;
  const std::vector<Call> c = calls(readfile(trace));
  std::filesystem::remove(trace);
  return c;
}

bool moves(const Call& c) {
  return c.name.find("rename") == 0 || c.name.find("link") == 0;
}
bool syncs(const Call& c, const std::string& what) {
  return c.name.find("sync") != std::string::npos && !c.args.empty() &&
         c.args[0] == what;
}

// Whether the calls [from, to) hold a sync of `what`.
bool syncedbetween(const std::vector<Call>& c, size_t from, size_t to,
                   const std::string& what) {
  for (size_t k = from; k < to && k < c.size(); ++k) {
    if (syncs(c[k], what)) return true;
  }
  return false;
}

// A set's new files, its journals and then its folders reach the device
// before the first link or rename, so that a power cut finds the plan and
// the new files by name; after the last rename every folder is synced
// again before a backup or a journal goes, so that the cut never finds the
// set's old names gone and its new ones not there. In one folder, and
// across two (the red ROM a link into another folder).
TEST_F(CommitEdges, EveryFolderIsSyncedBeforeTheFirstRenameAndAfterTheLast) {
  SKIP_WITHOUT("strace");
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "across two folders" : "in one folder");
    earlierset();
    std::vector<std::string> folders = {dir};
    if (across) {
      std::filesystem::remove(path(colours[0]));
      writefile(path("sub/rojo.vhd"), "anterior rojo");
      std::filesystem::create_symlink("sub/rojo.vhd", path(colours[0]));
      folders.push_back(dir + "/sub");
    }
    Outcome o;
    const std::vector<Call> c = traced(dir, colourargs(), &o);
    ASSERT_EQ(o.status, 0) << o.out;
    size_t first = c.size(), last = 0, drop = c.size();
    std::vector<std::string> temps, journals;
    for (size_t k = 0; k < c.size(); ++k) {
      if (moves(c[k]) && first == c.size()) first = k;
      if (c[k].name.find("rename") == 0) last = k;
      if (c[k].name.find("sync") != std::string::npos && !c[k].args.empty()) {
        if (isjournal(c[k].args[0])) journals.push_back(c[k].args[0]);
        if (istemp(c[k].args[0])) temps.push_back(c[k].args[0]);
      }
    }
    for (size_t k = last; k < c.size(); ++k) {
      if (c[k].name.find("unlink") == 0 && drop == c.size()) drop = k;
    }
    ASSERT_LT(first, c.size()) << "no rename";
    ASSERT_LT(drop, c.size()) << "no backup removed";
    EXPECT_EQ(temps.size(), 3u);
    EXPECT_EQ(journals.size(), folders.size());
    // Each new file and journal before the folders' syncs, which come
    // before the first rename.
    size_t lastfile = 0;
    for (size_t k = 0; k < first; ++k) {
      if (!c[k].args.empty() &&
          (istemp(c[k].args[0]) || isjournal(c[k].args[0])) &&
          c[k].name.find("sync") != std::string::npos) {
        lastfile = k;
      }
    }
    for (const std::string& t : temps) {
      EXPECT_TRUE(syncedbetween(c, 0, first, t)) << t;
    }
    for (const std::string& j : journals) {
      EXPECT_TRUE(syncedbetween(c, 0, first, j)) << j;
    }
    for (const std::string& f : folders) {
      EXPECT_TRUE(syncedbetween(c, lastfile + 1, first, f))
          << f << " is not synced between its files and the first rename";
      EXPECT_TRUE(syncedbetween(c, last + 1, drop, f))
          << f << " is not synced between the last rename and the removals";
    }
    expectnewset();
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{"sub"});
    if (across) {
      EXPECT_EQ(readfile(path("sub/rojo.vhd")).rfind("--", 0), 0u);
      EXPECT_EQ(leftovers(path("sub")), std::vector<std::string>{});
    }
  }
}

// With PIXROM_UNSAFE_IO=1 a set syncs nothing: no file, journal or folder.
TEST_F(CommitEdges, UnsafeIoSyncsNothingOfASet) {
  SKIP_WITHOUT("strace");
  earlierset();
  Env env;
  env.set("PIXROM_UNSAFE_IO", "1");
  Outcome o;
  const std::vector<Call> c = traced(dir, colourargs(), &o);
  EXPECT_EQ(o.status, 0) << o.out;
  for (const Call& k : c) {
    EXPECT_EQ(k.name.find("sync"), std::string::npos)
        << k.name << " " << (k.args.empty() ? "" : k.args[0]);
  }
  expectnewset();
}

// A repair, too, syncs the folder after it puts the earlier files back and
// before its journal goes.
TEST_F(CommitEdges, ARepairSyncsTheFolderBeforeItsJournalGoes) {
  SKIP_WITHOUT("strace");
  earlierset();
  {
    Env env;
    env.shim(faultshim, "killrename:2");
    const Outcome killed = within({pixeltriad, colourargs(), dir});
    EXPECT_EQ(killed.signal, SIGKILL);
  }
  ASSERT_TRUE(std::filesystem::exists(path(journalname())));
  Outcome o;
  const std::vector<Call> c = traced(dir, {pixmono, "8", "8", "8", "otra"}, &o);
  ASSERT_EQ(o.status, 0) << o.out;
  size_t last = c.size(), gone = c.size();
  for (size_t k = 0; k < c.size(); ++k) {
    if (c[k].name.find("rename") == 0 && gone == c.size()) last = k;
    if (c[k].name.find("unlink") == 0 && !c[k].args.empty() &&
        isjournal(c[k].args.back())) {
      gone = k;
    }
  }
  ASSERT_LT(last, c.size()) << "the repair renamed nothing";
  ASSERT_LT(gone, c.size()) << "the journal was not removed";
  EXPECT_TRUE(syncedbetween(c, last + 1, gone, dir));
  expectearlierset();
}

// One output in a folder that can be written but not read goes in under
// the folder's lock: a rename that fails leaves no temporary file, the
// record of its name is synced and the rename is followed by a sync of the
// folder's file system (the folder itself cannot be opened), and a
// temporary file that another file has replaced is never renamed into
// place.
TEST_F(CommitEdges, OneOutputInAFolderThatCannotBeReadIsPutInPlaceSafely) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  const int nobody = 65534;
  ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0333), 0);
  const std::vector<std::string> tool = {pixmono, "8", "8", "8", "otra"};
  auto earlier = [&] {
    writefile(path(rom), "anterior");
    ASSERT_EQ(chown(path(rom).c_str(), nobody, nobody), 0);
  };
  {
    SCOPED_TRACE("a rename that fails");
    earlier();
    Launch l{pixmono, tool, dir};
    l.uid = nobody;
    Env env;
    env.shim(faultshim, "rename:" + rom);
    const Outcome o = within(l);
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_EQ(readfile(path(rom)), "anterior");
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
  if (!findprogram("strace").empty()) {
    SCOPED_TRACE("the sync after the rename");
    earlier();
    Env env;
    env.set("ASAN_OPTIONS", "detect_leaks=0");
    const std::string trace = "/tmp/traza-" + basenameof(dir);
    std::vector<std::string> argv = {
        "strace", "-f", "-qq", "-y", "-e", "trace=fsync,syncfs,rename",
        "-o",     trace};
    argv.insert(argv.end(), tool.begin(), tool.end());
    Launch l{findprogram("strace"), argv, dir};
    l.uid = nobody;
    EXPECT_EQ(within(l).status, 0);
    const std::string t = readfile(trace);
    std::filesystem::remove(trace);
    const size_t renamed = t.find("rename(");
    ASSERT_NE(renamed, std::string::npos) << t;
    EXPECT_NE(t.find("sync", t.find('\n', renamed)), std::string::npos) << t;
    // The record of the temporary file's name reaches the disk before it.
    const size_t recorded = t.find("/.pixrom-temps-65534>");
    EXPECT_LT(recorded, renamed) << t;
    EXPECT_EQ(readfile(path(rom)).rfind("--", 0), 0u);
  }
  {
    SCOPED_TRACE("a temporary file replaced");
    earlier();
    std::filesystem::remove(path("otra.raw"));
    ASSERT_EQ(mkfifo(path("otra.raw").c_str(), 0644), 0);
    ASSERT_EQ(chown(path("otra.raw").c_str(), nobody, nobody), 0);
    Launch l{pixmono, tool, dir};
    l.uid = nobody;
    Running r = start(l);
    const Deadline until = secondsfromnow(30);
    const int fifo = openfeed(path("otra.raw"), until);
    EXPECT_GE(fifo, 0);
    // The temporary file: neither the record of it nor the lock.
    std::string temp;
    while (temp.empty() && std::chrono::steady_clock::now() < until) {
      for (const std::string& n : leftovers(dir)) {
        if (n.rfind(".pixrom-temps", 0) != 0 && n != ".pixrom-lock") temp = n;
      }
      usleep(1000);
    }
    ASSERT_NE(temp, "");
    std::filesystem::remove(path(temp));
    writefile(path(temp), "otro");
    EXPECT_TRUE(feed(fifo, pattern(64, 3), until));
    if (fifo >= 0) close(fifo);
    const Outcome o = finishwithin(r, 30);
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_EQ(readfile(path(rom)), "anterior");
    EXPECT_EQ(readfile(path(temp)), "otro");
    std::filesystem::remove(path(temp));
  }
}

// ---------------------------------------------------------------------------
// Random names that clash with a file already there, or with another name
// of the same set, are drawn again: a temporary file's name and a backup's
// (the shim makes chosen draws all zero bytes, the name ".pixrom-AAAAAA").
// A name that stays taken however often it is drawn fails the run, soon
// and losing nothing. And two runs draw different names.
TEST_F(CommitEdges, RandomNamesThatClashAreDrawnAgain) {
  const std::string clash = path(".pixrom-AAAAAA");
  struct Case {
    const char* what;
    const char* draws;  // the draws that give the clashing name
    bool planted;       // a file that another run holds under that name
    bool whole;         // the run goes through
  } cases[] = {
      {"a temporary name taken", "1", true, true},
      {"a temporary name drawn twice", "1-2", false, true},
      {"a backup name taken", "4", true, true},
      {"a backup name that is one of the set's temporary files", "1+4", false,
       true},
      {"two backups drawn alike", "4-5", false, true},
      {"every draw alike", "1-100000000", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    earlierset();
    const int holder = c.planted ? holdalone(clash, 60000) : -1;
    if (c.planted) {
      ASSERT_GT(holder, 0);
    }
    const auto began = std::chrono::steady_clock::now();
    Outcome o;
    {
      Env env;
      env.shim(commitshim, std::string("samerandom:") + c.draws);
      o = within({pixeltriad, colourargs(), dir});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began,
              std::chrono::seconds(10));
    releaselock(holder);
    if (c.whole) {
      EXPECT_EQ(o.status, 0) << o.out;
      expectnewset();
    } else {
      EXPECT_EQ(o.status, 1);
      EXPECT_NE(o.out.find("Error al crear el fichero " + colours[0] + "\n"),
                std::string::npos)
          << o.out;
      expectearlierset();
    }
    if (c.planted) {
      EXPECT_EQ(readfile(clash), "");
      std::filesystem::remove(clash);
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
  // Two runs killed at their rename leave their temporary files: the names
  // differ.
  std::vector<std::string> left;
  for (const char* sub : {"uno", "dos"}) {
    const std::string folder = path(sub);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writefile(folder + "/otra.raw", pattern(64, 3));
    Env env;
    env.shim(faultshim, "killrename:1");
    Running r = start({pixmono, {pixmono, "8", "8", "8", "otra"}, folder});
    EXPECT_EQ(finishwithin(r, 30).signal, SIGKILL);
    const std::vector<std::string> names = leftovers(folder);
    ASSERT_EQ(names.size(), 1u);
    left.push_back(names[0]);
  }
  EXPECT_NE(left[0], left[1]);
}

// A new temporary file that another run's clean-up locked in the instant
// before this run could mark it is that clean-up's to remove: the run
// leaves it and makes another, and the set goes through.
TEST_F(CommitEdges, ATemporaryFileThatAnotherRunTookIsLeftToItAndAnotherMade) {
  earlierset();
  Outcome o;
  {
    Env env;
    env.shim(commitshim, "marked:1");
    o = within({pixeltriad, colourargs(), dir});
  }
  EXPECT_EQ(o.status, 0) << o.out;
  expectnewset();
  // Here no clean-up had it: the run's own, under the set's lock, did.
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// An earlier file whose name becomes a link, or a folder, while the run
// writes cannot be kept by a backup: the set fails before any rename,
// naming that file, and the name stays as it was made.
TEST_F(CommitEdges, ATargetThatIsNoLongerARegularFileFailsTheSet) {
  const int side = 8;
  const std::string picture = pattern(3 * side * side, 1);
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a folder");
    earlierset(side);
    std::filesystem::remove(path("img.raw"));
    ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
    Running r = start({pixeltriad, colourargs(side), dir});
    const Deadline until = secondsfromnow(30);
    const int fifo = openfeed(path("img.raw"), until);
    EXPECT_GE(fifo, 0);
    EXPECT_TRUE(awaitleftovers(dir, 3, until));
    const std::string green = path(colours[1]);
    std::filesystem::remove(green);
    if (link) {
      std::filesystem::create_symlink("verde.txt", green);
    } else {
      ASSERT_EQ(mkdir(green.c_str(), 0755), 0);
    }
    EXPECT_TRUE(feed(fifo, picture, until));
    if (fifo >= 0) close(fifo);
    const Outcome o = finishwithin(r, 30);
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("Error al escribir el fichero " + colours[1] + "\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(readfile(path(colours[0])), "anterior " + colours[0]);
    EXPECT_EQ(readfile(path(colours[2])), "anterior " + colours[2]);
    EXPECT_EQ(link, std::filesystem::is_symlink(green));
    EXPECT_EQ(!link, std::filesystem::is_directory(green));
    std::filesystem::remove(path("img.raw"));
    std::filesystem::remove_all(green);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// A set across two folders whose lock cannot be had in one of them (held
// by another run past the wait, or a FIFO in its place) fails, changing
// nothing: the lock file that the run made in the other folder goes with
// it, whichever folder it locked first. The run is held in the middle by
// its raw file, a FIFO, while the lock is taken away.
TEST_F(CommitEdges, AFailedLockInOneFolderLeavesNoLockFileInTheOther) {
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  const int side = 8;
  const std::string picture = pattern(3 * side * side, 1);
  for (const bool held : {true, false}) {
    for (const std::string& where : {dir, path("sub")}) {
      SCOPED_TRACE(std::string(held ? "held" : "a FIFO") + " in " + where);
      earlierset(side);
      std::filesystem::remove(path(colours[0]));
      writefile(path("sub/rojo.vhd"), "anterior rojo");
      std::filesystem::create_symlink("sub/rojo.vhd", path(colours[0]));
      std::filesystem::remove(path("img.raw"));
      ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
      const std::string lock = where + "/.pixrom-lock";
      const std::string other =
          (where == dir ? path("sub") : dir) + "/.pixrom-lock";
      Running r;
      {
        Env env;
        env.set("PIXROM_LOCK_WAIT", "1");
        r = start({pixeltriad, colourargs(side), dir});
      }
      const Deadline until = secondsfromnow(30);
      const int fifo = openfeed(path("img.raw"), until);
      EXPECT_GE(fifo, 0);
      // Every temporary file is made before the raw file is read.
      EXPECT_TRUE(awaitleftovers(dir, 3, until));
      int holder = -1;
      if (held) {
        holder = holdalone(lock, 30000);
        EXPECT_GT(holder, 0);
      } else {
        EXPECT_EQ(mkfifo(lock.c_str(), 0644), 0);
      }
      EXPECT_TRUE(feed(fifo, picture, until));
      if (fifo >= 0) close(fifo);
      const Outcome o = finishwithin(r, 30);
      releaselock(holder);
      EXPECT_EQ(o.status, 1) << o.out;
      EXPECT_FALSE(std::filesystem::exists(other)) << "a lock file is left";
      for (size_t k = 1; k < colours.size(); ++k) {
        EXPECT_EQ(readfile(path(colours[k])), "anterior " + colours[k]);
      }
      EXPECT_EQ(readfile(path("sub/rojo.vhd")), "anterior rojo");
      std::filesystem::remove(lock);
      std::filesystem::remove(path("img.raw"));
      EXPECT_EQ(leftovers(path("sub")), std::vector<std::string>{});
      EXPECT_EQ(leftovers(dir), std::vector<std::string>{"sub"});
    }
  }
}

// Two outputs in one folder reached by two spellings of it (a folder and a
// link to it) share its one lock: the run does not wait for itself.
TEST_F(CommitEdges, OneFolderByTwoPathsIsLockedOnce) {
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  std::filesystem::create_directory_symlink("sub", path("alias"));
  earlierset();
  std::filesystem::remove(path(colours[0]));
  std::filesystem::remove(path(colours[1]));
  std::filesystem::create_symlink("sub/rojo.vhd", path(colours[0]));
  std::filesystem::create_symlink("alias/verde.vhd", path(colours[1]));
  // A leftover of the run's own user, so that the folder is no clean one.
  writefile(path("sub/.pixrom-viejo"), "");
  Env env;
  env.set("PIXROM_LOCK_WAIT", "20");
  const auto began = std::chrono::steady_clock::now();
  const Outcome o = within({pixeltriad, colourargs(), dir});
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(readfile(path("sub/rojo.vhd")).rfind("--", 0), 0u);
  EXPECT_EQ(readfile(path("sub/verde.vhd")).rfind("--", 0), 0u);
  EXPECT_EQ(leftovers(path("sub")), std::vector<std::string>{});
}

// A signal that would end the run, while it waits for another run's lock,
// ends it at once, as it would anywhere else: by that signal, its
// temporary files gone, every earlier file as it was, the other run's lock
// file left alone. Waits when the first output is made and when the set
// is put in place. A lock let go within a second is taken without a word.
TEST_F(CommitEdges, ASignalDuringALockWaitEndsTheRunAtOnce) {
  const std::string lock = path(".pixrom-lock");
  const int side = 8;
  const std::string picture = pattern(3 * side * side, 1);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool atfinish : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) +
                   (atfinish ? ", at the set" : ", at the first output"));
      earlierset(side);
      int holder = -1;
      if (!atfinish) {
        holder = holdalone(lock, 60000);
        ASSERT_GT(holder, 0);
      } else {
        std::filesystem::remove(path("img.raw"));
        ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
      }
      Running r;
      {
        Env env;
        env.set("PIXROM_LOCK_WAIT", "60");
        r = start({pixeltriad, colourargs(side), dir});
      }
      if (atfinish) {
        const Deadline until = secondsfromnow(30);
        const int fifo = openfeed(path("img.raw"), until);
        EXPECT_GE(fifo, 0);
        EXPECT_TRUE(awaitleftovers(dir, 3, until));
        holder = holdalone(lock, 60000);
        EXPECT_GT(holder, 0);
        EXPECT_TRUE(feed(fifo, picture, until));
        if (fifo >= 0) close(fifo);
      }
      usleep(700000);  // well inside the wait
      const auto sent = std::chrono::steady_clock::now();
      kill(r.pid, sig);
      const Outcome o = finishwithin(r, 10);
      EXPECT_LT(std::chrono::steady_clock::now() - sent,
                std::chrono::seconds(3));
      EXPECT_EQ(o.signal, sig);
      releaselock(holder);
      expectearlierset();
      EXPECT_TRUE(std::filesystem::exists(lock));
      std::filesystem::remove(lock);
      std::filesystem::remove(path("img.raw"));
      EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    }
  }
  earlierset(side);
  const int holder = holdalone(lock, 300);
  ASSERT_GT(holder, 0);
  const Outcome o = within({pixeltriad, colourargs(side), dir});
  releaselock(holder);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out.find("Esperando"), std::string::npos) << o.out;
  expectnewset();
}

// After a wait for another run's lock the signals are held again: one that
// comes while the set is being renamed finds it whole, and then ends the
// run.
TEST_F(CommitEdges, ASignalAfterALockWaitStillFindsTheSetWhole) {
  const std::string lock = path(".pixrom-lock");
  const int side = 8;
  earlierset(side);
  std::filesystem::remove(path("img.raw"));
  ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
  Running r;
  {
    Env env;
    env.set("PIXROM_LOCK_WAIT", "20");
    env.shim(faultshim, "slowrename:" + colours[1]);
    r = start({pixeltriad, colourargs(side), dir});
  }
  const Deadline until = secondsfromnow(30);
  const int fifo = openfeed(path("img.raw"), until);
  EXPECT_GE(fifo, 0);
  EXPECT_TRUE(awaitleftovers(dir, 3, until));
  // Let go by itself after a while, so that the run waits and then goes on.
  const int holder = holdalone(lock, 1200);
  EXPECT_GT(holder, 0);
  EXPECT_TRUE(feed(fifo, pattern(3 * side * side, 1), until));
  if (fifo >= 0) close(fifo);
  while (!std::filesystem::exists(path("renombrando")) &&
         std::chrono::steady_clock::now() < until) {
    usleep(1000);
  }
  EXPECT_TRUE(std::filesystem::exists(path("renombrando")));
  kill(r.pid, SIGTERM);
  const Outcome o = finishwithin(r, 30);
  EXPECT_EQ(o.signal, SIGTERM);
  releaselock(holder);
  std::filesystem::remove(path("renombrando"));
  std::filesystem::remove(path("img.raw"));
  expectnewset();
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// PIXROM_LOCK_WAIT=0 gives up at once.
TEST_F(CommitEdges, ALockWaitOfNoSecondsGivesUpAtOnce) {
  const std::string lock = path(".pixrom-lock");
  earlierset();
  const int holder = holdalone(lock, 60000);
  ASSERT_GT(holder, 0);
  Env env;
  env.set("PIXROM_LOCK_WAIT", "0");
  const auto began = std::chrono::steady_clock::now();
  const Outcome o = within({pixeltriad, colourargs(), dir});
  EXPECT_LT(std::chrono::steady_clock::now() - began,
            std::chrono::milliseconds(900));
  releaselock(holder);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("tras 0 s"), std::string::npos) << o.out;
  expectearlierset();
}

// ---------------------------------------------------------------------------
// The journal is readable by every user whose runs share the folder and
// writable by its own alone, whatever the umask: as a SIGKILL leaves it.
TEST_F(CommitEdges, AJournalIsReadableByAllWhateverTheUmask) {
  for (const mode_t mask : {mode_t{077}, mode_t{0277}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    earlierset();
    umask(mask);
    Outcome o;
    {
      Env env;
      env.shim(faultshim, "killrename:1");
      o = within({pixeltriad, colourargs(), dir});
    }
    umask(022);
    EXPECT_EQ(o.signal, SIGKILL);
    struct stat st {};
    ASSERT_EQ(lstat(path(journalname()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const Outcome next = other();
    EXPECT_EQ(next.status, 0) << next.out;
    expectearlierset();
    std::filesystem::remove(path(rom));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// A journal that cannot be written, synced or closed, and a temporary file
// that cannot be synced, fail the set before any rename: the message names
// its first file, every earlier file is as it was and nothing is left. So
// does a backup link that fails for any reason but a file system without
// hard links: the earlier file is never moved aside instead.
TEST_F(CommitEdges, AJournalOrANewFileThatDoesNotReachTheDiskFailsTheSet) {
  for (const char* fault : {"journal:write", "journal:fsync", "journal:close",
                            "tempsync", "linkio"}) {
    SCOPED_TRACE(fault);
    earlierset();
    Outcome o;
    {
      Env env;
      env.shim(commitshim, fault);
      o = within({pixeltriad, colourargs(), dir});
    }
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("Error al escribir el fichero " + colours[0] + "\n"),
              std::string::npos)
        << o.out;
    expectearlierset();
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
  // One file alone, without a journal.
  writefile(path(rom), "anterior");
  Env env;
  env.shim(commitshim, "tempsync");
  const Outcome o = other();
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Error al escribir el fichero " + rom + "\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(path(rom)), "anterior");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Runs `command` through bash in the folder, the tool as "$0": bash, for
// redirections of descriptors past 9.
Outcome shell(const std::string& dir, const std::string& command,
              const std::vector<std::string>& tool) {
  std::vector<std::string> argv = {"bash", "-c", command};
  argv.insert(argv.end(), tool.begin(), tool.end());
  Running r = start({"/bin/bash", argv, dir});
  return finishwithin(r, 30);
}

// An output name that leads to a descriptor that both reads and writes the
// raw file (`3<> img.raw`), in any spelling of the descriptor, is the run's
// own input: refused before anything is written, the raw file as it was.
TEST_F(CommitEdges, ADescriptorThatReadsAndWritesTheRawFileIsNoOutput) {
  const std::string raw = pattern(8, 5);
  writefile(path("img.raw"), raw);
  struct Case {
    std::vector<std::string> tool;
    std::string name;
    const char* to;  // the link's target; $$ is the run's own process
  } cases[] = {
      {{pixmono, "8", "4", "2", "img"}, "rom8b_img.vhd", "/dev/fd/3"},
      {{pixmem, "mem", "8", "4", "2", "img"}, "rom8b_img.mem", "/dev/fd/3"},
      {{pixmem, "mem", "8", "4", "2", "img"},
       "rom8b_img.mem",
       "/proc/thread-self/fd/3"},
      {{pixmem, "mem", "8", "4", "2", "img"}, "rom8b_img.mem", "/proc/$$/fd/3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " -> " + c.to);
    std::filesystem::remove(path(c.name));
    const Outcome o = shell(dir,
                            std::string("ln -s ") + c.to + " " + c.name +
                                " && exec \"$0\" \"$@\" 3<> img.raw",
                            c.tool);
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("Error al crear el fichero " + c.name + "\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(readfile(path("img.raw")), raw);
    EXPECT_TRUE(std::filesystem::is_symlink(path(c.name)));
    std::filesystem::remove(path(c.name));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// A descriptor that only reads, even a file that the run does not read,
// takes no output: refused before anything is written.
TEST_F(CommitEdges, ADescriptorThatOnlyReadsIsNoOutput) {
  writefile(path("img.raw"), pattern(8, 5));
  writefile(path("salida.txt"), "de antes");
  const Outcome o = shell(
      dir, "ln -s /dev/fd/3 rom8b_img.vhd && exec \"$0\" \"$@\" 3< salida.txt",
      {pixmono, "8", "4", "2", "img"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Error al crear el fichero rom8b_img.vhd\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(path("salida.txt")), "de antes");
}

// Root keeps a replaced file's owner, always: where even root may not set
// it (a file system that squashes root), the run fails before it writes.
TEST_F(CommitEdges, RootThatCannotKeepTheOwnerFailsBeforeItWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file away";
  writefile(path(rom), "anterior");
  ASSERT_EQ(chown(path(rom).c_str(), 65534, 65534), 0);
  Env env;
  env.shim(commitshim, "fchown");
  const Outcome o = other();
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Error al crear el fichero " + rom + "\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(path(rom)), "anterior");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A file system without owners that says so with EOPNOTSUPP takes the
// run, as one that says ENOSYS does, where the file already has the owner.
TEST_F(CommitEdges, OwnersThatTheFileSystemDoesNotKeepAreNoFailure) {
  writefile(path(rom), "anterior");
  Env env;
  env.shim(commitshim, "fchown:notsup");
  const Outcome o = other();
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(readfile(path(rom)).rfind("--", 0), 0u);
}

// A rollback whose backup cannot be removed keeps the journal, by which the
// next run removes the backup; the earlier set is back meanwhile.
TEST_F(CommitEdges, ARollbackThatLeavesABackupKeepsItsJournal) {
  earlierset();
  Outcome o;
  {
    Env env;
    env.shim(faultshim, "rename:" + colours[1] + ",unlink");
    o = within({pixeltriad, colourargs(), dir});
  }
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Aviso: no se pudo borrar "), std::string::npos)
      << o.out;
  expectearlierset();
  EXPECT_TRUE(std::filesystem::exists(path(journalname())));
  EXPECT_EQ(other().status, 0);
  expectearlierset();
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A descriptor that reads and writes a file that the run does not read is
// an output like any other: the ROM goes there, at its position.
TEST_F(CommitEdges, ADescriptorThatReadsAndWritesAnotherFileIsWritten) {
  writefile(path("img.raw"), pattern(8, 5));
  const std::vector<std::string> tool = {pixmono, "8", "4", "2", "img"};
  ASSERT_EQ(within({pixmono, tool, dir}).status, 0);
  const std::string made = readfile(path("rom8b_img.vhd"));
  std::filesystem::remove(path("rom8b_img.vhd"));
  writefile(path("salida.txt"), "");
  const Outcome o = shell(
      dir, "ln -s /dev/fd/3 rom8b_img.vhd && exec \"$0\" \"$@\" 3<> salida.txt",
      tool);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(readfile(path("salida.txt")), made);
  EXPECT_TRUE(std::filesystem::is_symlink(path("rom8b_img.vhd")));
}

// A ROM name that leads to one of the run's descriptors through the
// spellings that name the thread or the process, or by a number of more
// than one digit, is written there, appended to the log that it is.
TEST_F(CommitEdges, StandardOutputByThreadOrProcessIsAppendedTo) {
  writefile(path("img.raw"), pattern(64, 4));
  const std::vector<std::string> tool = {pixmono, "8", "8", "8", "img"};
  const Outcome plain = within({pixmono, tool, dir});
  ASSERT_EQ(plain.status, 0);
  const std::string made = readfile(path("rom8b_img.vhd"));
  struct Case {
    const char* link;
    const char* redirect;
    bool report;  // the run's report goes to the log too
  } cases[] = {{"/proc/thread-self/fd/1", ">> log.txt", true},
               {"/proc/$$/fd/1", ">> log.txt", true},
               {"/dev/fd/12", "12>> log.txt", false},
               {"/proc/self/fd/123", "123>> log.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    std::filesystem::remove(path("rom8b_img.vhd"));
    writefile(path("log.txt"), "linea anterior\n");
    const Outcome o =
        shell(dir,
              std::string("ln -s ") + c.link +
                  " rom8b_img.vhd && exec \"$0\" \"$@\" " + c.redirect,
              tool);
    EXPECT_EQ(o.status, 0);
    const std::string log = readfile(path("log.txt"));
    EXPECT_EQ(log.compare(0, 15, "linea anterior\n"), 0) << log;
    EXPECT_NE(log.find(made), std::string::npos);
    EXPECT_EQ(log.size(), 15 + made.size() + (c.report ? plain.out.size() : 0));
    EXPECT_TRUE(std::filesystem::is_symlink(path("rom8b_img.vhd")));
    std::filesystem::remove(path("log.txt"));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

}  // namespace

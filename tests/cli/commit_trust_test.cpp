// What another user may plant in a folder that both can write (a sticky
// folder such as /tmp, a shared set-group-ID folder): a journal under the
// run's own journal name, a FIFO, a link, a folder or a device as the
// journal or the lock, a lock held without end. None makes a run touch a
// file outside its own set, hang, or fail without saying why. The journal is
// written here in its own format (see commit_journal_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "deadline.h"
#include "harness.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;
const int planter = 65534;  // nobody
const int victim = 65533;   // a user without a name
const int sharedgroup = 65534;

std::string field(const std::string& s) {
  return std::to_string(s.size()) + ":" + s + "\n";
}

std::string idof(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
         std::to_string(st.st_uid);
}

// A journal: folders of four fields (path, identity, journal name, its
// identity), the index of the journal's own, entries of seven fields.
std::string journal(const std::vector<std::vector<std::string>>& folders,
                    const std::vector<std::vector<std::string>>& entries) {
  std::string t =
      "pixrom-journal 2\n" + std::to_string(folders.size()) + "\n0\n";
  for (const auto& f : folders) {
    for (const std::string& s : f) t += field(s);
  }
  t += std::to_string(entries.size()) + "\n";
  for (const auto& e : entries) {
    for (const std::string& s : e) t += field(s);
  }
  return t;
}

std::string plainjournal(int uid) {
  return ".pixrom-journal-" + std::to_string(uid);
}

class CommitTrust : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::canonical(scratchdir()).string();
    // Other users' runs reach their folders through it.
    chmod(dir.c_str(), 0755);
    for (int i = 0; i < 64; ++i) image += char(i * 4 + 1);
    // The ROM that a run of its own makes, for comparison.
    const std::string clean = scratchdir();
    writefile(clean + "/otra.raw", image);
    EXPECT_EQ(runtool(pixmono, {"8", "8", "8", "otra"}, clean).status, 0);
    reference = readfile(clean + "/" + rom);
    removetree(clean);
  }
  void TearDown() override { keepordelete(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  Outcome runin(const std::string& folder, int uid,
                const std::vector<unsigned>& groups = {}) {
    Launch l{pixmono, {pixmono, "8", "8", "8", "otra"}, folder};
    l.uid = uid;
    l.groups = groups;
    Running r = start(l);
    return finishwithin(r, 20);
  }

  std::string dir, image;
  std::string reference;
  const std::string rom = "rom8b_otra.vhd";
};

struct Plant {
  const char* what;
  // The journal's text, given the shared folder and the vault beside it.
  std::string (*text)(const std::string& shared, const std::string& vault);
};

// Each entry: folder, name, target, backup, temp, earlier, new. The
// journal's own name is a journal's, so that only what each plant names is
// at fault.
const Plant plants[] = {
    {"a target by absolute path",
     [](const std::string& s, const std::string& v) {
       return journal({{s + "/", idof(s), ".pixrom-journal-0", "0 0 0"}},
                      {{"0", "x", v + "/secreto", "", ".pixrom-nuevo", "-",
                        idof(v + "/secreto")}});
     }},
    {"a target through ../",
     [](const std::string& s, const std::string& v) {
       return journal({{s + "/", idof(s), ".pixrom-journal-0", "0 0 0"}},
                      {{"0", "x", "../vault/secreto", "", ".pixrom-nuevo", "-",
                        idof(v + "/secreto")}});
     }},
    {"a target in a symlinked folder",
     [](const std::string& s, const std::string& v) {
       return journal({{s + "/", idof(s), ".pixrom-journal-0", "0 0 0"},
                       {s + "/enlace/", idof(v), plainjournal(0), "0 0 0"}},
                      {{"1", "x", "secreto", "", ".pixrom-nuevo", "-",
                        idof(v + "/secreto")}});
     }},
    {"an empty backup",
     [](const std::string& s, const std::string&) {
       return journal({{s + "/", idof(s), ".pixrom-journal-0", "0 0 0"}},
                      {{"0", "x", "importante", "", ".pixrom-malo",
                        idof(s + "/importante"), idof(s + "/importante")}});
     }},
    {"another user's file as the backup",
     [](const std::string& s, const std::string&) {
       return journal({{s + "/", idof(s), ".pixrom-journal-0", "0 0 0"}},
                      {{"0", "x", "importante", ".pixrom-malo", ".pixrom-nuevo",
                        idof(s + "/.pixrom-malo"), idof(s + "/importante")}});
     }},
};

// A journal that another user planted under the run's own journal name, in
// a sticky folder and in a set-group-ID one, for a run of root and of
// another user: each is named and never carried out, the files it names
// stay as they were, and the run's own ROM is whole.
TEST_F(CommitTrust, AJournalOfAnotherUserIsNeverCarriedOut) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as other users";
  const std::string vault = path("vault");
  ASSERT_EQ(mkdir(vault.c_str(), 0700), 0);
  writefile(vault + "/secreto", "secreto");
  struct Folder {
    const char* what;
    mode_t mode;
    int gid;
  } folders[] = {{"a sticky folder", 01777, 0},
                 {"a set-group-ID folder", 02775, sharedgroup}};
  struct Runner {
    const char* what;
    int uid;  // -1: root
  } runners[] = {{"root", -1}, {"another user", victim}};
  for (const Folder& f : folders) {
    for (const Runner& r : runners) {
      for (const Plant& p : plants) {
        SCOPED_TRACE(std::string(f.what) + ", " + r.what + ", " + p.what);
        const std::string shared = path("compartida");
        removetree(shared);
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(chown(shared.c_str(), 0, f.gid), 0);
        ASSERT_EQ(chmod(shared.c_str(), f.mode), 0);
        writefile(shared + "/otra.raw", image);
        writefile(shared + "/importante", "importante");
        writefile(shared + "/.pixrom-malo", "malo");
        ASSERT_EQ(chown((shared + "/.pixrom-malo").c_str(), planter, planter),
                  0);
        std::filesystem::create_directory_symlink(vault, shared + "/enlace");
        const std::string name = plainjournal(r.uid < 0 ? 0 : r.uid);
        const std::string j = shared + "/" + name;
        writefile(j, p.text(shared, vault));
        ASSERT_EQ(chown(j.c_str(), planter, planter), 0);
        ASSERT_EQ(chmod(j.c_str(), 0644), 0);
        const Outcome o = runin(shared, r.uid, {unsigned(sharedgroup)});
        EXPECT_EQ(o.status, 0) << o.out;
        EXPECT_NE(o.out.find("Aviso: no se hace caso de " + name +
                             ": es de otro usuario (nobody); borrelo si no "
                             "es de una ejecucion suya\n"),
                  std::string::npos)
            << o.out;
        EXPECT_EQ(o.out.find("interrumpio"), std::string::npos) << o.out;
        EXPECT_EQ(readfile(vault + "/secreto"), "secreto");
        EXPECT_EQ(readfile(shared + "/importante"), "importante");
        EXPECT_EQ(readfile(shared + "/.pixrom-malo"), "malo");
        EXPECT_TRUE(std::filesystem::exists(j));
        EXPECT_EQ(readfile(shared + "/" + rom), reference);
        // Its own journal went under another name, and went.
        EXPECT_FALSE(std::filesystem::exists(j + ".1"));
      }
    }
  }
  removetree(path("compartida"));
}

// A set needs a journal; the name that another user's planted file holds
// is never written over: the run's journal goes under the next free name,
// and the planted file stays byte for byte.
TEST_F(CommitTrust, ASetsJournalNeverWritesOverAPlantedOne) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  std::string colour;
  for (int i = 0; i < 3 * 64; ++i) colour += char(i * 5);
  writefile(path("img.raw"), colour);
  const std::string j = path(plainjournal(0));
  const std::string planted = "pixrom-journal 2\nnada\n";
  writefile(j, planted);
  ASSERT_EQ(chown(j.c_str(), planter, planter), 0);
  ASSERT_EQ(chmod(j.c_str(), 0644), 0);
  const std::vector<std::string> roms = romfiles(true, '8', "img");
  for (const std::string& r : roms) writefile(path(r), "anterior");
  // The run's own journal, under the second name, is gone when it ends.
  Running r = start({pixeltriad, {pixeltriad, "8", "8", "8", "img"}, dir});
  const Outcome o = finishwithin(r, 20);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(readfile(j), planted);
  for (const std::string& rom : roms)
    EXPECT_NE(readfile(path(rom)), "anterior");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{plainjournal(0)});
}

// A journal of the run's own user that still names a file outside its
// folder, or a folder through a link, is named and not carried out; one
// that others may write is not trusted either.
TEST_F(CommitTrust, AnOwnJournalIsCarriedOutOnlyInsideItsFolders) {
  const std::string vault = path("vault");
  ASSERT_EQ(mkdir(vault.c_str(), 0700), 0);
  writefile(vault + "/secreto", "secreto");
  const std::string shared = path("compartida");
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  writefile(shared + "/otra.raw", image);
  writefile(shared + "/importante", "importante");
  writefile(shared + "/.pixrom-malo", "malo");
  std::filesystem::create_directory_symlink(vault, shared + "/enlace");
  const std::string name = plainjournal(int(geteuid()));
  const std::string j = shared + "/" + name;
  struct Case {
    const Plant& plant;
    mode_t mode;
    std::string why;  // "": a damaged journal, dropped without a word
  } cases[] = {
      {plants[0], 0644, "nombra ficheros fuera de su carpeta"},
      {plants[1], 0644, "nombra ficheros fuera de su carpeta"},
      {plants[3], 0644, ""},
      {plants[4], 0664, "otros usuarios pueden escribir en el"},
      {plants[4], 0646, "otros usuarios pueden escribir en el"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plant.what) + ", mode " +
                 std::to_string(c.mode));
    writefile(shared + "/.pixrom-malo", "malo");
    writefile(j, c.plant.text(shared, vault));
    ASSERT_EQ(chmod(j.c_str(), c.mode), 0);
    const Outcome o = runin(shared, -1);
    EXPECT_EQ(o.status, 0) << o.out;
    if (c.why.empty()) {
      EXPECT_EQ(o.out.find("Aviso"), std::string::npos) << o.out;
      EXPECT_FALSE(std::filesystem::exists(j));
    } else {
      EXPECT_NE(
          o.out.find("Aviso: no se hace caso de " + name + ": " + c.why + ";"),
          std::string::npos)
          << o.out;
      EXPECT_TRUE(std::filesystem::exists(j));
    }
    EXPECT_EQ(readfile(vault + "/secreto"), "secreto");
    EXPECT_EQ(readfile(shared + "/importante"), "importante");
    // A journal that is kept keeps what it names; a damaged one was never
    // synced, and its files, as any file of the run's own that no journal
    // names, are leftovers.
    EXPECT_EQ(std::filesystem::exists(shared + "/.pixrom-malo"),
              &c.plant == &plants[4]);
    EXPECT_EQ(readfile(shared + "/" + rom), reference);
    std::filesystem::remove(j);
  }
  // A second folder reached through a link, or one that is gone, is named
  // and left as it is.
  const std::string gone = path("nohay");
  const struct {
    const char* what;
    std::string folder, id;
  } folders[] = {{"through a link", shared + "/enlace/", idof(vault)},
                 {"that is gone", gone + "/", idof(vault)}};
  for (const auto& f : folders) {
    SCOPED_TRACE(f.what);
    writefile(j, journal({{shared + "/", idof(shared), name, "0 0 0"},
                          {f.folder, f.id, name, "0 0 0"}},
                         {{"1", "x", "secreto", "", ".pixrom-nuevo", "-",
                           idof(vault + "/secreto")}}));
    ASSERT_EQ(chmod(j.c_str(), 0644), 0);
    const Outcome o = runin(shared, -1);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("Aviso: " + f.folder +
                         ", carpeta del conjunto interrumpido de " + name +
                         ", no es la que era; alli no se toca nada\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(readfile(vault + "/secreto"), "secreto");
    EXPECT_EQ(readfile(shared + "/" + rom), reference);
  }
}

// A FIFO, a link, a folder or a device under the journal's or the lock's
// name is refused at once, named with what it is: the run neither waits on
// it nor reads through it. A journal so planted is not the run's to act
// on, and the run goes on; the lock is every run's, and the run stops,
// changing nothing.
TEST_F(CommitTrust, SpecialFilesAsTheJournalOrTheLockAreRefusedAtOnce) {
  writefile(path("otra.raw"), image);
  const std::string journalname = plainjournal(int(geteuid()));
  struct Case {
    const char* name;
    int (*make)(const char* path);
    const char* kind;
  } cases[] = {
      {journalname.c_str(), [](const char* p) { return mkfifo(p, 0644); },
       "una FIFO"},
      {journalname.c_str(),
       [](const char* p) { return symlink("/dev/zero", p); },
       "un enlace simbolico"},
      {journalname.c_str(), [](const char* p) { return symlink(p, p); },
       "un enlace simbolico"},
      {journalname.c_str(), [](const char* p) { return mkdir(p, 0755); },
       "una carpeta"},
      {".pixrom-lock", [](const char* p) { return mkfifo(p, 0644); },
       "una FIFO"},
      {".pixrom-lock", [](const char* p) { return symlink("otra.raw", p); },
       "un enlace simbolico"},
      {".pixrom-lock", [](const char* p) { return mkdir(p, 0755); },
       "una carpeta"},
      {".pixrom-lock",
       [](const char* p) { return mknod(p, S_IFCHR | 0666, makedev(1, 3)); },
       "un dispositivo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + c.kind);
    if (std::string(c.kind) == "un dispositivo" && geteuid() != 0) continue;
    writefile(path(rom), "anterior");
    ASSERT_EQ(c.make(path(c.name).c_str()), 0);
    const auto began = std::chrono::steady_clock::now();
    const Outcome o = runin(dir, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - began,
              std::chrono::seconds(5));
    if (std::string(c.name) == ".pixrom-lock") {
      EXPECT_EQ(o.status, 1);
      const std::string said =
          std::string("Error: .pixrom-lock es ") + c.kind +
          ", no un cerrojo de pixrom; borrelo para seguir\nError al crear el "
          "fichero " +
          rom + "\n";
      ASSERT_GE(o.out.size(), said.size()) << o.out;
      EXPECT_EQ(o.out.substr(o.out.size() - said.size()), said);
      EXPECT_EQ(readfile(path(rom)), "anterior");
    } else {
      EXPECT_EQ(o.status, 0);
      EXPECT_NE(o.out.find("Aviso: no se hace caso de " + journalname +
                           ": es " + c.kind + ";"),
                std::string::npos)
          << o.out;
      EXPECT_EQ(readfile(path(rom)), reference);
    }
    std::filesystem::remove(path(c.name));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// A lock that another user's process holds is waited for with a word after
// a second, for at most the set time (PIXROM_LOCK_WAIT seconds, 60 when it
// is not set); then the run fails naming the lock and its owner, and changes
// nothing. A lock let go meanwhile lets the run through.
TEST_F(CommitTrust, AHeldLockIsWaitedForWithAWordAndNotWithoutEnd) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  writefile(path("otra.raw"), image);
  const std::string lock = path(".pixrom-lock");
  const std::string word = "Esperando a que otra ejecucion termine en " + dir +
                           "/ (cerrojo de nobody)\n";
  struct Case {
    const char* wait;  // PIXROM_LOCK_WAIT, or null
    int holdms;        // how long the other process holds the lock
    bool through;
  } cases[] = {{"1", 30000, false}, {"3", 1800, true}, {nullptr, 1800, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait != nullptr ? c.wait : "unset");
    writefile(path(rom), "anterior");
    const int holder = holdlock(lock, planter, c.holdms);
    ASSERT_GT(holder, 0);
    Outcome o;
    const auto began = std::chrono::steady_clock::now();
    {
      Env env;
      if (c.wait != nullptr) {
        env.set("PIXROM_LOCK_WAIT", c.wait);
      } else {
        unsetenv("PIXROM_LOCK_WAIT");
      }
      o = runin(dir, -1);
    }
    const auto took = std::chrono::steady_clock::now() - began;
    releaselock(holder);
    EXPECT_EQ(o.out.find(word), o.out.rfind(word)) << "said more than once";
    if (c.through) {
      EXPECT_EQ(o.status, 0) << o.out;
      EXPECT_NE(o.out.find(word), std::string::npos) << o.out;
      EXPECT_EQ(readfile(path(rom)), reference);
    } else {
      EXPECT_EQ(o.status, 1);
      const std::string said =
          word +
          "Error: una ejecucion de nobody sigue con el cerrojo .pixrom-lock "
          "tras 1 s; espere a que termine o detengala (fuser .pixrom-lock la "
          "muestra)\nError al crear el fichero " +
          rom + "\n";
      ASSERT_GE(o.out.size(), said.size()) << o.out;
      EXPECT_EQ(o.out.substr(o.out.size() - said.size()), said);
      EXPECT_LT(took, std::chrono::seconds(4));
      EXPECT_EQ(readfile(path(rom)), "anterior");
    }
    std::filesystem::remove(lock);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

}  // namespace

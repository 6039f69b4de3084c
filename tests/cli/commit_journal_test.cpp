// The journal that a run which has gone leaves: a whole one is carried
// out by the next run in the folder, and anything but a whole one is no
// journal: the run drops it and puts back no file. The journal is written here
// in its own format, under the name ".pixrom-journal-UID": a line
// "pixrom-journal 2", a line with the count of folders and one with the index
// of the journal's own; for each folder four fields, each its length in
// decimal, a colon, the bytes and a line end: its whole path, its identity
// "device inode owner", the journal's name there and the journal's identity;
// then a line with the count of entries, and for each entry
// seven fields: the index of its folder, the name, the target, the backup,
// the temporary file (plain names in that folder), and the identities
// "device inode owner" of the earlier and of the new file ("-" for none).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;

std::string field(const std::string& s) {
  return std::to_string(s.size()) + ":" + s + "\n";
}

std::string idof(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
         std::to_string(st.st_uid);
}

std::string journalname() {
  return ".pixrom-journal-" + std::to_string(geteuid());
}

class CommitJournal : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::canonical(scratchdir()).string();
    std::string image;
    for (int i = 0; i < 64; ++i) image += char(i * 4);
    writefile(path("img.raw"), image);
  }
  void TearDown() override { keepordelete(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  // A set cut off after its earlier file was moved to its backup name and
  // before the new file took its place: the journal's next run puts the
  // earlier file back. Without a journal the two are only leftovers.
  void plantset() {
    std::filesystem::remove(path(rom));
    writefile(path(backup), "anterior");
    writefile(path(temp), "nuevo");
  }
  // The fields of the one entry of that set, in journal order.
  std::vector<std::string> fields() const {
    return {"0", rom, rom, backup, temp, idof(path(backup)), idof(path(temp))};
  }
  // The journal of a set in the one folder; the journal's own identity is
  // what the run finds.
  std::string journal(const std::vector<std::string>& f) const {
    std::string t = "pixrom-journal 2\n1\n0\n" + field(dir + "/") +
                    field(idof(dir)) + field(journalname()) + field("0 0 0") +
                    "1\n";
    for (const std::string& s : f) t += field(s);
    return t;
  }
  Outcome runover(const std::string& text) {
    writefile(path(journalname()), text);
    chmod(path(journalname()).c_str(), 0644);
    Outcome o = launch({pixmono, {pixmono, "8", "8", "8", "otra"}, dir});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_FALSE(std::filesystem::exists(path(journalname())));
    return o;
  }

  std::string dir;
  const std::string rom = "rom8b_img.vhd";
  const std::string backup = ".pixrom-Copia1";
  const std::string temp = ".pixrom-Nuevo1";
};

TEST_F(CommitJournal, AWholeJournalIsCarriedOut) {
  writefile(path("otra.raw"), readfile(path("img.raw")));
  plantset();
  runover(journal(fields()));
  EXPECT_EQ(readfile(path(rom)), "anterior");
  EXPECT_FALSE(std::filesystem::exists(path(backup)));
  EXPECT_FALSE(std::filesystem::exists(path(temp)));
}

TEST_F(CommitJournal, AnythingButAWholeJournalChangesNoFile) {
  writefile(path("otra.raw"), readfile(path("img.raw")));
  struct Case {
    const char* what;
    std::string (*damage)(std::vector<std::string> f, std::string whole);
  } cases[] = {
      {"another magic line",
       [](std::vector<std::string>, std::string t) {
         return t.replace(15, 1, "3");
       }},
      {"cut short by its last byte",
       [](std::vector<std::string>, std::string t) {
         return t.substr(0, t.size() - 1);
       }},
      {"a byte past its end",
       [](std::vector<std::string>, std::string t) { return t + "x"; }},
      {"a length of eleven digits",
       [](std::vector<std::string> f, std::string t) {
         const std::string name = field(f[1]);
         return t.replace(t.find(name), name.find(':'),
                          "000000000" + std::to_string(f[1].size()));
       }},
      {"a field not ended by a line end",
       [](std::vector<std::string> f, std::string t) {
         const size_t at = t.find(field(f[1])) + field(f[1]).size() - 1;
         return t.replace(at, 1, "x");
       }},
      {"an identity with a byte after the owner",
       [](std::vector<std::string> f, std::string t) {
         const std::string id = field(f[5]);
         return t.replace(t.find(id), id.size(), field(f[5] + "x"));
       }},
      {"no identity of the new file",
       [](std::vector<std::string> f, std::string t) {
         const std::string id = field(f[6]);
         return t.replace(t.rfind(id), id.size(), field("-"));
       }},
      {"a folder index past the folders",
       [](std::vector<std::string> f, std::string t) {
         const std::string entry = field(f[0]) + field(f[1]);
         return t.replace(t.find(entry), 4, field("1"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plantset();
    const std::vector<std::string> f = fields();
    const std::string damaged = c.damage(f, journal(f));
    ASSERT_NE(damaged, "");
    ASSERT_NE(damaged, journal(f));
    runover(damaged);
    EXPECT_FALSE(std::filesystem::exists(path(rom)));
  }
}

}  // namespace

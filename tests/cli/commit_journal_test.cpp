// The journal that a run which has gone leaves: a whole one is carried
// out by the next run in the folder, and anything but a whole one is no
// journal: the run drops it and puts back no file. The journal is written here
// in its own format: a line "pixrom-journal 1", a line with the count of
// entries, and for each entry six fields, each its length in decimal, a colon,
// the bytes and a line end: the name, the target, the backup, the temporary
// file (whole paths), and the identities "device inode" of the earlier and of
// the new file ("-" for none).
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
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
    return {rom,        path(rom),          path(backup),
            path(temp), idof(path(backup)), idof(path(temp))};
  }
  static std::string journal(const std::vector<std::string>& f) {
    std::string t = "pixrom-journal 1\n1\n";
    for (const std::string& s : f) t += field(s);
    return t;
  }
  Outcome runover(const std::string& text) {
    writefile(path(".pixrom-journal"), text);
    Outcome o = launch({pixmono, {pixmono, "8", "8", "8", "otra"}, dir});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_FALSE(std::filesystem::exists(path(".pixrom-journal")));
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
         return t.replace(15, 1, "2");
       }},
      {"cut short by its last byte",
       [](std::vector<std::string>, std::string t) {
         return t.substr(0, t.size() - 1);
       }},
      {"a byte past its end",
       [](std::vector<std::string>, std::string t) { return t + "x"; }},
      {"a length of eleven digits",
       [](std::vector<std::string> f, std::string t) {
         const std::string first = field(f[0]);
         return t.replace(t.find(first), first.find(':'),
                          "000000000" + std::to_string(f[0].size()));
       }},
      {"a field not ended by a line end",
       [](std::vector<std::string> f, std::string t) {
         const size_t at = t.find(field(f[0])) + field(f[0]).size() - 1;
         return t.replace(at, 1, "x");
       }},
      {"an identity with a byte after the inode",
       [](std::vector<std::string> f, std::string) {
         f[4] += "x";
         return journal(f);
       }},
      {"no identity of the new file",
       [](std::vector<std::string> f, std::string) {
         f[5] = "-";
         return journal(f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plantset();
    const std::vector<std::string> f = fields();
    const std::string damaged = c.damage(f, journal(f));
    ASSERT_NE(damaged, journal(f));
    runover(damaged);
    EXPECT_FALSE(std::filesystem::exists(path(rom)));
  }
}

}  // namespace

// The Windows build, run under wine: the same bytes as on Linux but with
// CR LF line ends, raw bytes that text mode would take for line ends still
// read as samples, and wildcards expanded by the tools' start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string winpixmono = PIXROM_WIN_BUILD "/pixmono/pixmono.exe";
const std::string winpixeltriad = PIXROM_WIN_BUILD "/pixeltriad/pixeltriad.exe";
const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;

std::string wine() {
  static const std::string path = [] {
    std::string w = findprogram("wine");
    return w.empty() ? findprogram("wine64") : w;
  }();
  return path;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class Windows : public testing::Test {
 protected:
  void SetUp() override {
    if (wine().empty()) GTEST_SKIP() << "wine is not on PATH";
    if (!std::filesystem::exists(winpixmono)) {
      GTEST_SKIP() << "no Windows build: the mingw-w64 cross compiler "
                      "(g++-mingw-w64-x86-64) is missing";
    }
    setenv("WINEPREFIX", PIXROM_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    linux = scratchdir();
    windows = scratchdir();
  }
  void TearDown() override {
    keepordelete(linux);
    keepordelete(windows);
  }

  // Runs the Windows build under wine; wine's own notes on standard error
  // are no business of the tool's.
  Outcome runwin(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"wine", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return launch({wine(), argv, windows});
  }

  Outcome runlinux(const std::string& exe,
                   const std::vector<std::string>& args) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return launch({exe, argv, linux});
  }

  void bothraw(const std::string& name, const std::string& bytes) {
    writefile(linux + "/" + name, bytes);
    writefile(windows + "/" + name, bytes);
  }

  std::string linux, windows;
};

TEST_F(Windows, EveryFileIsTheLinuxOutputWithCrLfLineEnds) {
  // 0x0D, 0x0A and 0x1A are a CR, an LF and the DOS end-of-file mark.
  std::string raw;
  for (int i = 0; i < 3 * 5 * 4; ++i) {
    const char special[] = {0x0d, 0x0a, 0x1a};
    raw += i % 2 ? special[i % 3] : char(i * 41);
  }
  bothraw("img.raw", raw);
  struct Run {
    const std::string& lin;
    const std::string& win;
    const char* mode;
  } runs[] = {{pixmono, winpixmono, "1"},
              {pixmono, winpixmono, "8"},
              {pixeltriad, winpixeltriad, "1"},
              {pixeltriad, winpixeltriad, "8"}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.win + " " + r.mode);
    Outcome l = runlinux(r.lin, {r.mode, "5", "4", "img"});
    Outcome w = runwin(r.win, {r.mode, "5", "4", "img"});
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.out, crlf(l.out));
  }
  std::vector<std::string> files = listdir(linux);
  EXPECT_EQ(listdir(windows), files);
  ASSERT_EQ(files.size(), 9u);  // the raw file and eight ROM files
  for (const std::string& f : files) {
    if (f == "img.raw") continue;
    EXPECT_EQ(
        firstdiff(readfile(windows + "/" + f), crlf(readfile(linux + "/" + f))),
        "")
        << f;
  }
  // The samples 13, 10 and 26 are in the tables as themselves.
  std::string gray = readfile(windows + "/rom8b_img.vhd");
  EXPECT_NE(gray.find("\"00001101\",\r\n"), std::string::npos);
  EXPECT_NE(gray.find("\"00001010\",\r\n"), std::string::npos);
  EXPECT_NE(gray.find("\"00011010\",\r\n"), std::string::npos);
}

TEST_F(Windows, AWildcardThatMatchesTwoFilesMakesTheCountWrong) {
  bothraw("a.raw", "\x01");
  bothraw("b.raw", "\x02");
  Outcome w = runwin(winpixmono, {"8", "1", "1", "*.raw"});
  Outcome l = runlinux(pixmono, {"8", "1", "1", "a.raw", "b.raw"});
  EXPECT_EQ(w.status, 1);
  // The invocation name differs (wine hands a Windows path); the rest of the
  // usage text is the same.
  const std::string name = "Uso: " + pixmono;
  ASSERT_EQ(l.out.compare(0, name.size(), name), 0);
  const std::string rest = crlf(l.out.substr(name.size()));
  ASSERT_GT(w.out.size(), rest.size());
  EXPECT_EQ(w.out.substr(w.out.size() - rest.size()), rest);
  EXPECT_EQ(w.out.compare(0, 5, "Uso: "), 0);
}

TEST_F(Windows, FailuresGiveTheSameMessagesAndStatus) {
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"8", "2", "2", "ausente"}},
               {{"1", "2", "2", "ausente"}},
               {{"3", "2", "2", "ausente"}},
               {{"8", "536870912", "1", "ausente"}}};
  for (const Case& c : cases) {
    Outcome l = runlinux(pixmono, c.args);
    Outcome w = runwin(winpixmono, c.args);
    EXPECT_EQ(w.out, crlf(l.out));
    EXPECT_EQ(w.status, l.status);
  }
}

}  // namespace

namespace {

// pixraw.exe, which Debian's libraries do not reach, reads PNM alone: the
// same raw bytes as on Linux, its console lines ending in CR LF, file names
// in any script, and wildcards expanded like the ROM tools'.
class WindowsPixraw : public Windows {
 protected:
  void SetUp() override {
    Windows::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists(winpixraw) || pixraw.empty()) {
      GTEST_SKIP() << "pixraw.exe is not built";
    }
    std::string rgb;
    for (int i = 0; i < 40 * 30 * 3; ++i) rgb += char(i * 37 % 251);
    card = "P6\n40 30\n255\n" + rgb;
  }
  const std::string winpixraw = PIXROM_WIN_BUILD "/pixraw/pixraw.exe";
  const std::string pixraw = PIXROM_PIXRAW;
  std::string card;
};

TEST_F(WindowsPixraw, WritesTheLinuxRawFile) {
  bothraw("tarjeta.ppm", card);
  for (const char* flag : {"-c", "-d"}) {
    SCOPED_TRACE(flag);
    Outcome l = runlinux(pixraw, {flag, "tarjeta.ppm"});
    Outcome w = runwin(winpixraw, {flag, "tarjeta.ppm"});
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.out, crlf(l.out));
    EXPECT_EQ(firstdiff(readfile(windows + "/tarjeta.raw"),
                        readfile(linux + "/tarjeta.raw")),
              "");
  }
}

TEST_F(WindowsPixraw, TakesUnicodeNamesAndWildcards) {
  // Japanese for Japan: no Windows code page but UTF-16 holds it.
  const std::string japan = "\xe6\x97\xa5\xe6\x9c\xac";
  bothraw(japan + ".ppm", card);
  Outcome l = runlinux(pixraw, {"--formato=clave", japan + ".ppm"});
  Outcome w = runwin(winpixraw, {"--formato=clave", japan + ".ppm"});
  ASSERT_EQ(l.status, 0);
  EXPECT_EQ(w.status, 0) << w.out;
  EXPECT_EQ(w.out, crlf(l.out));
  EXPECT_EQ(firstdiff(readfile(windows + "/imagen.raw"),
                      readfile(linux + "/imagen.raw")),
            "");
  // One match is the picture; two make the command line wrong.
  w = runwin(winpixraw, {"--formato=clave", "*.ppm"});
  EXPECT_EQ(w.out, crlf(l.out));
  bothraw("otra.ppm", card);
  w = runwin(winpixraw, {"*.ppm"});
  EXPECT_EQ(w.status, 1);
  EXPECT_EQ(w.out.compare(0, 5, "Uso: "), 0) << w.out;
  // Folders end at either slash on Windows.
  w = runwin(winpixraw, {"--formato=clave", ".\\otra.ppm"});
  EXPECT_NE(w.out.find("nombre=otra\r\n"), std::string::npos) << w.out;
  writefile(windows + "/foto.png", "\x89PNG\r\n\x1a\n");
  w = runwin(winpixraw, {"foto.png"});
  EXPECT_EQ(w.out, crlf("Error: pixraw no lee la imagen foto.png: es PNG, "
                        "JPEG, GIF o WebP, y esta version solo lee PNM\n"));
  EXPECT_EQ(w.status, 1);
}

}  // namespace

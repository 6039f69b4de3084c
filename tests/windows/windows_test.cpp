// The Windows build, run under wine: the same bytes as on Linux but with
// CR LF line ends, raw bytes that text mode would take for line ends still
// read as samples, wildcards expanded by the tools' start-up, and a set of
// ROM files replaced as one unit, or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "deadline.h"
#include "forge.h"
#include "harness.h"

namespace {

const std::string winpixmono = PIXROM_WIN_BUILD "/pixmono/pixmono.exe";
const std::string winpixeltriad = PIXROM_WIN_BUILD "/pixeltriad/pixeltriad.exe";
const std::string winpixmem = PIXROM_WIN_BUILD "/pixmem/pixmem.exe";
const std::string pixmem = PIXROM_PIXMEM;
const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;

std::string wine() {
  static const std::string path = [] {
    std::string w = findprogram("wine");
    return w.empty() ? findprogram("wine64") : w;
  }();
  return path;
}

// Wine makes the Windows code page of a program from the Unix locale, and
// a name beyond ASCII reaches a program whole only under a UTF-8 one,
// which a login shell may not have (su - gives POSIX): the tests set it
// themselves. Empty when the system has no UTF-8 locale.
std::string utf8locale() {
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    locale_t l = newlocale(LC_ALL_MASK, name, locale_t(0));
    if (l != locale_t(0)) {
      freelocale(l);
      return name;
    }
  }
  return "";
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
    if (!utf8locale().empty()) setenv("LC_ALL", utf8locale().c_str(), 1);
    linux = scratchdir();
    windows = scratchdir();
    warmwine();
  }
  void TearDown() override {
    keepordelete(linux);
    keepordelete(windows);
  }

  // Wine's server, started by the first program that finds none, keeps
  // every descriptor that program inherited, the test's output pipes among
  // them, until it ends a few seconds after the last program: each run
  // would wait for it. Started here through the shell on /dev/null, with no
  // pipe of ours, and kept ten seconds past the last program, it serves
  // every run of the test.
  void warmwine() {
    const std::string server = findprogram("wineserver");
    if (server.empty()) return;
    const std::string quiet = " </dev/null >/dev/null 2>&1";
    const std::string command = "timeout 120 '" + server + "' -p10" + quiet +
                                "; timeout 120 '" + wine() + "' '" +
                                winpixmono + "'" + quiet;
    EXPECT_NE(std::system(command.c_str()), -1);
  }

  // Runs the Windows build under wine; wine's own notes on standard error
  // are no business of the tool's.
  Outcome runwin(const std::string& exe, const std::vector<std::string>& args) {
    Running r = startwin(exe, args);
    return finishwithin(r, 120);
  }
  Running startwin(const std::string& exe,
                   const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"wine", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return start({wine(), argv, windows});
  }

  // Earlier colour ROM files of their own content, named in plane order.
  std::vector<std::string> plantcolour() {
    const std::vector<std::string> files = romfiles(true, '8', "img");
    for (const std::string& f : files) {
      writefile(windows + "/" + f, "anterior " + f);
    }
    return files;
  }
  // The arguments of pixeltriad 8 over a square img.raw of that side.
  static std::vector<std::string> squareargs(int side) {
    const std::string n = std::to_string(side);
    return {"8", n, n, "img"};
  }
  // The colour set as it stands in the Windows folder, in plane order.
  std::vector<std::string> colourset() {
    std::vector<std::string> set;
    for (const std::string& f : romfiles(true, '8', "img")) {
      set.push_back(readfile(windows + "/" + f));
    }
    return set;
  }
  // Rounds of eight runs at once of four sizes over img.raw, each run
  // under the wine prefix (the logon) of its turn: none may fail, and
  // every final set must be the one a single run of some size makes.
  void concurrentrounds(const std::vector<std::string>& prefixes) {
    const int sides[] = {20, 70, 130, 200};
    std::vector<std::vector<std::string>> sets;
    for (int side : sides) {
      const Outcome o = runwin(winpixeltriad, squareargs(side));
      ASSERT_EQ(o.status, 0) << o.out << o.err;
      sets.push_back(colourset());
    }
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      std::vector<Running> runs;
      for (int i = 0; i < 8; ++i) {
        setenv("WINEPREFIX", prefixes[i % prefixes.size()].c_str(), 1);
        runs.push_back(startwin(winpixeltriad, squareargs(sides[i % 4])));
      }
      setenv("WINEPREFIX", prefixes[0].c_str(), 1);
      for (Running& r : runs) {
        Outcome o = finishwithin(r, 120);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
      }
      EXPECT_NE(std::find(sets.begin(), sets.end(), colourset()), sets.end())
          << "a set mixed from several runs";
      EXPECT_EQ(leftovers(windows), std::vector<std::string>{});
    }
  }

  void expectplanted(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
      EXPECT_EQ(readfile(windows + "/" + f), "anterior " + f) << f;
    }
    EXPECT_EQ(leftovers(windows), std::vector<std::string>{});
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

// pixmem's files too, in every format: its line ends are the ROM tools'.
TEST_F(Windows, PixmemWritesTheLinuxFilesWithCrLfLineEnds) {
  std::string raw;
  for (int i = 0; i < 3 * 5 * 4; ++i) {
    const char special[] = {0x0d, 0x0a, 0x1a};
    raw += i % 2 ? special[i % 3] : char(i * 41);
  }
  bothraw("c.raw", raw);
  bothraw("g.raw", raw.substr(0, 5 * 4));
  for (const char* format : {"mem", "memb", "coe", "mif", "hex", "mi", "v"}) {
    for (const char* mode : {"1", "rgb888"}) {
      SCOPED_TRACE(std::string(format) + " " + mode);
      const std::string base = mode[0] == '1' ? "g" : "c";
      Outcome l = runlinux(pixmem, {format, mode, "5", "4", base});
      Outcome w = runwin(winpixmem, {format, mode, "5", "4", base});
      ASSERT_EQ(l.status, 0) << l.out;
      EXPECT_EQ(w.status, 0);
      EXPECT_EQ(w.out, crlf(l.out));
    }
  }
  const std::vector<std::string> files = listdir(linux);
  EXPECT_EQ(listdir(windows), files);
  ASSERT_EQ(files.size(), 16u);  // two raw files and fourteen memory files
  for (const std::string& f : files) {
    if (f == "c.raw" || f == "g.raw") continue;
    EXPECT_EQ(
        firstdiff(readfile(windows + "/" + f), crlf(readfile(linux + "/" + f))),
        "")
        << f;
  }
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

// A ROM that another program holds open without delete sharing, and one
// that is read-only, cannot be replaced: the run says so before it writes
// anything, and the set stays as it was.
TEST_F(Windows, AHeldOpenOrReadOnlyRomFailsTheRunBeforeAnythingIsWritten) {
  const std::string holdopen = PIXROM_WIN_BUILD "/holdopen.exe";
  ASSERT_TRUE(std::filesystem::exists(holdopen));
  writefile(windows + "/img.raw", std::string(3 * 60 * 40, '\x5a'));
  const std::vector<std::string> files = plantcolour();
  const std::vector<std::string> args = {"8", "60", "40", "img"};
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    Running holder = startwin(holdopen, {files[k], "suelta", "abierto"});
    const Deadline until = secondsfromnow(60);
    while (!std::filesystem::exists(windows + "/abierto") &&
           std::chrono::steady_clock::now() < until) {
      usleep(10000);
    }
    ASSERT_TRUE(std::filesystem::exists(windows + "/abierto"));
    Outcome w = runwin(winpixeltriad, args);
    writefile(windows + "/suelta", "");
    EXPECT_EQ(finishwithin(holder, 60).status, 0);
    std::filesystem::remove(windows + "/suelta");
    std::filesystem::remove(windows + "/abierto");
    EXPECT_EQ(w.status, 1);
    EXPECT_NE(w.out.find("Error al crear el fichero " + files[k] + "\r\n"),
              std::string::npos)
        << w.out;
    expectplanted(files);
  }
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k] + " read-only");
    const std::string p = windows + "/" + files[k];
    chmod(p.c_str(), 0444);
    Outcome w = runwin(winpixeltriad, args);
    chmod(p.c_str(), 0644);
    EXPECT_EQ(w.status, 1);
    EXPECT_NE(w.out.find("Error al crear el fichero " + files[k] + "\r\n"),
              std::string::npos)
        << w.out;
    expectplanted(files);
  }
}

// Ctrl-C (SIGINT, which wine hands to the console's control handler) and
// termination (SIGTERM, SIGHUP, which end the process at once) in the
// middle of a run: the temporary files go and the earlier set stays.
TEST_F(Windows, ATerminationInTheMiddleOfARunLosesNothing) {
  const std::string image(3 * 300 * 300, '\x33');
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::vector<std::string> files = plantcolour();
    const std::string raw = windows + "/img.raw";
    std::filesystem::remove(raw);
    ASSERT_EQ(mkfifo(raw.c_str(), 0600), 0);
    Running r = startwin(winpixeltriad, {"8", "300", "300", "img"});
    const Deadline until = secondsfromnow(60);
    const int fifo = openfeed(raw, until);
    EXPECT_GE(fifo, 0) << "the run never opened its raw file";
    EXPECT_TRUE(feed(fifo, image.substr(0, image.size() / 2), until));
    EXPECT_TRUE(awaitleftovers(windows, files.size(), until));
    kill(r.pid, sig);
    Outcome o = finishwithin(r, 60);
    if (fifo >= 0) close(fifo);
    EXPECT_NE(o.status, 0);
    expectplanted(files);
  }
}

// Runs at once on the same names, of different sizes: none fails, and
// every final set comes whole from one run.
TEST_F(Windows, ConcurrentRunsSucceedAndLeaveEachSetFromOneRun) {
  writefile(windows + "/img.raw", std::string(3 * 200 * 200, '\x77'));
  concurrentrounds({PIXROM_WINE_PREFIX});
}

// Runs from two logons, two wine servers each with a prefix of its own, on
// the same names still replace their sets one after another: the lock is a
// file in the folder, which no logon can open while another holds it.
TEST_F(Windows, RunsFromTwoLogonsLeaveEachSetFromOneRun) {
  const std::string first = PIXROM_WINE_PREFIX;
  const std::string second = first + "-second";
  setenv("WINEPREFIX", second.c_str(), 1);
  warmwine();  // the first run in a new prefix sets it up: seconds
  setenv("WINEPREFIX", first.c_str(), 1);
  writefile(windows + "/img.raw", std::string(3 * 200 * 200, '\x66'));
  concurrentrounds({first, second});
}

// Readers of a ROM while runs replace it, over and over, always find its
// name: the new file takes it in one rename.
TEST_F(Windows, AReaderNeverFindsTheRomNameMissing) {
  writefile(windows + "/img.raw", std::string(64 * 64, '\x55'));
  const std::vector<std::string> args = {"8", "64", "64", "img"};
  ASSERT_EQ(runwin(winpixmono, args).status, 0);
  const std::string rom = windows + "/rom8b_img.vhd";
  std::atomic<bool> stop{false};
  std::atomic<long> opens{0}, missing{0};
  std::thread reader([&] {
    while (!stop) {
      const int fd = open(rom.c_str(), O_RDONLY);
      if (fd >= 0) {
        close(fd);
      } else if (errno == ENOENT) {
        ++missing;
      }
      ++opens;
    }
  });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(runwin(winpixmono, args).status, 0);
  stop = true;
  reader.join();
  EXPECT_GT(opens.load(), 1000);
  EXPECT_EQ(missing.load(), 0) << "of " << opens.load() << " opens";
  EXPECT_EQ(leftovers(windows), std::vector<std::string>{});
}

// On Windows a backslash separates folders too: the temporary file goes
// into the output's own folder, and nothing is left anywhere.
TEST_F(Windows, ABackslashInTheBaseNameIsAFolder) {
  std::filesystem::create_directory(windows + "/sub");
  std::filesystem::create_directory(windows + "/rom8b_sub");
  writefile(windows + "/sub/img.raw", "\x01\x02\x03\x04");
  Outcome w = runwin(winpixmono, {"8", "2", "2", "sub\\img"});
  EXPECT_EQ(w.status, 0) << w.out;
  EXPECT_TRUE(std::filesystem::exists(windows + "/rom8b_sub/img.vhd"));
  EXPECT_EQ(leftovers(windows + "/rom8b_sub"), std::vector<std::string>{});
  EXPECT_EQ(leftovers(windows), (std::vector<std::string>{"rom8b_sub", "sub"}));
}

}  // namespace

namespace {

// pixraw.exe reads PNM and BMP with its own decoders, and PNG, JPEG and GIF
// through the Windows Imaging Component: the same raw bytes and messages as
// on Linux, its console lines ending in CR LF, file names in any script,
// and wildcards expanded like the ROM tools'.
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
    card = pnm(6, 40, 30, rgb);
  }
  // ImageMagick itself, run in the Windows folder; false where it is
  // missing.
  bool magick(const std::string& args) {
    const std::string im = imagemagick();
    return !im.empty() && launch({"/usr/bin/timeout",
                                  {"timeout", "-k", "5", "120", "/bin/sh", "-c",
                                   im + " " + args},
                                  windows})
                                  .status == 0;
  }
  // Runs both builds alike on a picture both folders hold; the Windows
  // run's outcome.
  Outcome expectsame(const std::vector<std::string>& args) {
    Outcome l = runlinux(pixraw, args);
    Outcome w = runwin(winpixraw, args);
    EXPECT_EQ(w.out, crlf(l.out));
    EXPECT_EQ(w.status, l.status);
    return w;
  }
  // The same, and the raw file each writes.
  Outcome expectsameraw(const std::vector<std::string>& args,
                        const std::string& raw) {
    Outcome w = expectsame(args);
    EXPECT_EQ(
        firstdiff(readfile(windows + "/" + raw), readfile(linux + "/" + raw)),
        "");
    return w;
  }
  const std::string winpixraw = PIXROM_WIN_BUILD "/pixraw/pixraw.exe";
  const std::string pixraw = PIXROM_PIXRAW;
  std::string card;
};

TEST_F(WindowsPixraw, WritesTheLinuxRawFile) {
  bothraw("tarjeta.ppm", card);
  for (const char* flag : {"-c", "-d"}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(expectsameraw({flag, "tarjeta.ppm"}, "tarjeta.raw").status, 0);
  }
}

// Indexed colour: the same index file and palette, dithered or not, as
// the quantiser's arithmetic is the same on both.
TEST_F(WindowsPixraw, PaletteRunsGiveTheLinuxFiles) {
  bothraw("tarjeta.ppm", card);
  const std::vector<std::vector<std::string>> runs = {
      {"--paleta", "16", "tarjeta.ppm"},
      {"--paleta", "16", "--difuminado", "tarjeta.ppm"},
      {"--paleta", "256", "-t", "80x60", "tarjeta.ppm"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[args.size() - 2]);
    EXPECT_EQ(expectsameraw(args, "tarjeta.raw").status, 0);
    EXPECT_EQ(firstdiff(readfile(windows + "/tarjeta_paleta.raw"),
                        readfile(linux + "/tarjeta_paleta.raw")),
              "");
  }
}

TEST_F(WindowsPixraw, TakesUnicodeNamesAndWildcards) {
  if (utf8locale().empty()) {
    GTEST_SKIP() << "no UTF-8 locale is installed (locale -a), under which "
                    "wine hands a program a name beyond ASCII";
  }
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
  EXPECT_EQ(w.out.compare(0, 26, "Error: sobra el argumento "), 0) << w.out;
  EXPECT_NE(w.out.find("\r\nUso: "), std::string::npos) << w.out;
  // Folders end at either slash on Windows.
  w = runwin(winpixraw, {"--formato=clave", ".\\otra.ppm"});
  EXPECT_NE(w.out.find("nombre=otra\r\n"), std::string::npos) << w.out;
  // The system's codec opens the picture again by that name.
  ASSERT_TRUE(magick(japan + ".ppm " + japan + ".png"));
  writefile(linux + "/" + japan + ".png",
            readfile(windows + "/" + japan + ".png"));
  EXPECT_EQ(expectsameraw({"-c", japan + ".png"}, "imagen.raw").status, 0);
}

// PNG, JPEG and GIF, drawn by ImageMagick from the card, each in grey and
// in colour: the Linux raw file and report. JPEG at quality 90 keeps its
// colour at full resolution, where the decoders agree to the bit; a GIF
// frame smaller than the picture lies on see-through black.
TEST_F(WindowsPixraw, PngJpegAndGifGiveTheLinuxRawFile) {
  writefile(windows + "/tarjeta.ppm", card);
  const char* const made[] = {
      "tarjeta.png",
      "PNG8:paleta.png",
      "-interlace PNG entrelazada.png",
      "-evaluate multiply 0.997 -depth 16 PNG48:hondo.png",
      "-alpha set -channel A -evaluate set 60% "
      "PNG32:alfa.png",
      "-colorspace gray gris.png",
      "-quality 90 foto.jpg",
      "-colorspace gray -quality 90 gris.jpg",
      "-quality 90 -interlace JPEG progresiva.jpg",
      "tarjeta.gif",
      "-interlace GIF entrelazada.gif",
      "-crop 20x10+5+5 recorte.gif"};
  for (const char* m : made) {
    const std::string imoptions = m;
    const std::string name = imoutput(imoptions);
    SCOPED_TRACE(name);
    ASSERT_TRUE(magick("tarjeta.ppm " + imoptions)) << "ImageMagick is missing";
    writefile(linux + "/" + name, readfile(windows + "/" + name));
    // Colour, grey, and grey resized and dithered.
    const std::vector<std::vector<std::string>> runs = {
        {"-c"}, {}, {"-d", "--tamano=13x7"}};
    for (std::vector<std::string> args : runs) {
      SCOPED_TRACE(args.empty() ? "grey" : args[0]);
      args.insert(args.end(), {"-o", "salida", name});
      EXPECT_EQ(expectsameraw(args, "salida.raw").status, 0);
    }
  }
  // A JPEG stored a quarter turn left, as its EXIF orientation (6) says,
  // is turned on both.
  const std::string exif(
      "\xff\xe1\x00\x22"
      "Exif\0\0MM\0*\0\0\0\x08\0\x01"
      "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0",
      36);
  const std::string jpeg = readfile(windows + "/foto.jpg");
  writefile(windows + "/girada.jpg", jpeg.substr(0, 2) + exif + jpeg.substr(2));
  writefile(linux + "/girada.jpg", readfile(windows + "/girada.jpg"));
  Outcome turned = expectsameraw({"-c", "girada.jpg"}, "girada.raw");
  EXPECT_EQ(turned.status, 0);
  EXPECT_NE(turned.out.find("orientacion EXIF 6"), std::string::npos)
      << turned.out;
  // An animation gives its first frame and says so.
  ASSERT_TRUE(magick("tarjeta.ppm -negate tarjeta.ppm -delay 10 animada.gif"));
  writefile(linux + "/animada.gif", readfile(windows + "/animada.gif"));
  EXPECT_EQ(expectsameraw({"-c", "animada.gif"}, "animada.raw").status, 0);
}

// What the system's codec would take, or decode at any size, is refused
// as on Linux, before any pixel, and the earlier raw file stays: files cut
// short at several points (wine's codecs take a PNG or GIF that lacks only
// its last records), a PNG chunk with a wrong CRC (wine's codec does not
// check them), a header that declares more than the file holds.
TEST_F(WindowsPixraw, DamagedPicturesAreRefusedAndTheEarlierRawFileStays) {
  writefile(windows + "/tarjeta.ppm", card);
  std::vector<std::pair<std::string, std::string>> cases;  // name, bytes
  for (const char* imoptions : {"tarjeta.png", "-interlace PNG entrelazada.png",
                                "-quality 90 foto.jpg", "tarjeta.gif"}) {
    const std::string name = imoutput(imoptions);
    ASSERT_TRUE(magick(std::string("tarjeta.ppm ") + imoptions))
        << "ImageMagick is missing";
    const std::string whole = readfile(windows + "/" + name);
    for (size_t keep : {whole.size() / 2, whole.size() * 9 / 10,
                        whole.size() - 12, whole.size() - 1}) {
      cases.push_back({std::to_string(keep) + name, whole.substr(0, keep)});
    }
    if (name == "tarjeta.png") {
      std::string bad = whole;
      bad[29] = char(bad[29] ^ 1);  // IHDR's CRC
      cases.push_back({"crc.png", bad});
    }
  }
  // 16384 x 16384 in a few bytes, every record whole and checked.
  const std::string ihdr =
      "IHDR" + be32(16384) + be32(16384) + std::string("\x08\x02\0\0\0", 5);
  cases.push_back({"enorme.png", "\x89PNG\r\n\x1a\n" + be32(13) + ihdr +
                                     be32(crc(ihdr)) + be32(0) + "IEND" +
                                     be32(crc("IEND"))});
  const std::string side("\x00\x40", 2), zero("\0\0", 2);
  cases.push_back({"enorme.gif", "GIF89a" + side + side + "\x80" + zero +
                                     std::string(6, '\x7f') + "," + zero +
                                     zero + side + side + std::string(1, '\0') +
                                     "\x02\x02\x44\x01" + std::string(1, '\0') +
                                     ";"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    bothraw(c.first, c.second);
    bothraw("previa.raw", "anterior");
    Outcome w = expectsame({"-c", "-o", "previa", c.first});
    EXPECT_EQ(w.out,
              "Error: la imagen " + c.first + " esta danada o incompleta\r\n");
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(readfile(windows + "/previa.raw"), "anterior");
  }
}

}  // namespace

// pixraw's processor and wall time on a 4000 x 3000 PNG against libspng
// alone (the libraw program), measured by getrusage beside the wall clock:
// the check of the image data's end must cost next to nothing. Pictures
// drawn here (a photo-like scene, written by libpng with its adaptive
// filters, Paeth among them): grey, RGB, and RGB with a palette entry
// made transparent (tRNS), where the rows are not the file's own and the
// stream is inflated a second time on a thread of its own. Medians of
// alternated runs.
//
//   pngcpu PIXRAW LIBRAW [RUNS] [FOLDER]
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "scene.h"
#include "spawn.h"

extern char** environ;

namespace {

struct Times {
  double wall, cpu;
};

Times timed(const std::vector<std::string>& argv, const std::string& dir) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) !=
      0) {
    std::printf("No se puede arrancar %s\n", args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("Ha fallado %s\n", args[0]);
    std::exit(1);
  }
  const double cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                     double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  return {wall, cpu};
}

// With `trns`, a tRNS chunk makes one grey or colour transparent, so that
// libspng gives RGBA rows that are not the file's own.
bool writepng(const std::string& name, int w, int h, int channels, bool trns) {
  const auto samples = scene(w, h, channels, false);
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color_16 key{};
  key.red = key.green = key.blue = key.gray = 1;
  if (trns) png_set_tRNS(png, info, nullptr, 0, &key);
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    rows[size_t(y)] = const_cast<png_bytep>(&samples[size_t(y) * w * channels]);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("Uso: %s PIXRAW LIBRAW [RUNS] [CARPETA]\n", argv[0]);
    return 1;
  }
  const BenchArgs a = benchargs(argc, argv, 2, 3);
  struct Picture {
    const char* label;
    const char* file;
    int channels;
    bool trns;
  };
  const Picture pictures[] = {
      {"gris", "cpu-gris.png", 1, false},
      {"RGB", "cpu-rgb.png", 3, false},
      {"RGB con tRNS", "cpu-trns.png", 3, true},
  };
  std::printf(
      "pixraw en 4000x3000 frente a libspng sola, medianas de %d "
      "ejecuciones alternadas\n\n"
      "| imagen | lib CPU ms | lib pared ms | pixraw CPU | pixraw pared |\n"
      "|---|---:|---:|---:|---:|\n",
      a.runs);
  for (const Picture& p : pictures) {
    const std::string name = a.dir + "/" + p.file;
    if (!writepng(name, 4000, 3000, p.channels, p.trns)) {
      std::printf("No se puede escribir %s\n", name.c_str());
      return 1;
    }
    std::vector<std::vector<std::string>> commands = {
        {a.programs[1], p.file, "lib.raw"},
        {a.programs[0], "-c", "-o", "px", p.file},
    };
    // A grey picture gives its grey samples, as the library's does.
    if (p.channels == 1) commands[1].erase(commands[1].begin() + 1);
    std::vector<double> wall[2], cpu[2];
    for (const auto& c : commands) timed(c, a.dir);  // warm the cache
    for (int i = 0; i < a.runs; ++i) {
      for (size_t k = 0; k < 2; ++k) {
        const size_t which = (k + size_t(i)) % 2;
        const Times t = timed(commands[which], a.dir);
        wall[which].push_back(t.wall);
        cpu[which].push_back(t.cpu);
      }
    }
    const double lc = median(cpu[0]), lw = median(wall[0]);
    std::printf("| %s | %.0f | %.0f | %.3f | %.3f |\n", p.label, lc * 1e3,
                lw * 1e3, median(cpu[1]) / lc, median(wall[1]) / lw);
    std::fflush(stdout);
  }
  return 0;
}

// Times pixraw against ImageMagick's convert, netpbm and the library alone
// (the libraw program) on 4000 x 3000 pictures drawn here, a photo-like
// scene and noise, as PNG (plain and interlaced) and JPEG: medians of
// interleaved runs, ratios to the library alone, peak memory; a colour
// picture made grey, and dithered, against the library's own colour
// decoding. Then pixraw's peak memory on the largest picture it takes,
// 16384 x 16384.
//
//   pixrawbench PIXRAW LIBRAW [RUNS] [FOLDER]
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "scene.h"
#include "spawn.h"

namespace {

// Runs argv in folder. A child's peak memory as wait4 gives it starts from
// its parent's, which holds pictures here: where GNU time is at hand, it
// measures the child alone.
Result measured(std::vector<std::string> argv, const std::string& folder) {
  const std::string report = std::filesystem::absolute(folder + "/time.txt");
  if (access("/usr/bin/time", X_OK) != 0) return runcmd(argv, folder);
  argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
  Result r = runcmd(argv, folder);
  r.maxrsskib = std::atol(readtext(report).c_str());
  return r;
}

// Adam7 needs libpng's own writer; the simplified one writes no
// interlaced files.
bool writeinterlaced(const std::string& name, int w, int h, int channels,
                     const std::vector<unsigned char>& samples) {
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
               PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    rows[size_t(y)] = const_cast<png_bytep>(&samples[size_t(y) * w * channels]);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool writepng(const std::string& name, int w, int h, int channels,
              const std::vector<unsigned char>& samples, bool fast) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(w);
  image.height = png_uint_32(h);
  image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  if (fast) image.flags = PNG_IMAGE_FLAG_FAST;
  const int ok = png_image_write_to_file(&image, name.c_str(), 0,
                                         samples.data(), 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}

bool writejpeg(const std::string& name, int w, int h, int channels,
               const std::vector<unsigned char>& samples) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = channels;
  info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        &samples[size_t(info.next_scanline) * w * channels]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(f) == 0;
}

struct Picture {
  const char* label;
  const char* file;
  int channels;
  bool noise;
  bool interlaced;
  const char* option;  // pixraw's: -c for colour, -d to dither, "" grey
};

// The median time of pixraw's runs.
double timepicture(const Picture& p, const std::string& pixraw,
                   const std::string& libraw, int runs,
                   const std::string& dir) {
  const bool colour = std::string(p.option) == "-c";
  const bool isjpeg = std::string(p.file).find(".jpg") != std::string::npos;
  std::vector<std::vector<std::string>> commands = {
      {libraw, p.file, "lib.raw"},
      {pixraw, p.file, "-o", "px"},
      {"/usr/bin/convert", p.file, "-depth", "8",
       std::string(colour ? "rgb" : "gray") + ":im.raw"},
      {"sh", "-c",
       std::string(isjpeg ? "jpegtopnm " : "pngtopnm ") + p.file +
           " > nb.pnm 2>/dev/null"},
  };
  if (*p.option) commands[1].insert(commands[1].begin() + 1, p.option);
  const char* const outputs[] = {"lib.raw", "px.raw", "im.raw", "nb.pnm"};
  std::vector<std::vector<double>> times(commands.size());
  std::vector<long> peak(commands.size(), 0);
  for (auto& c : commands) runcmd(c, dir);  // warm the cache
  // The order turns each run, so that none always follows the same one.
  for (int i = 0; i < runs; ++i) {
    for (size_t k = 0; k < commands.size(); ++k) {
      const size_t which = (k + size_t(i)) % commands.size();
      // Each writes a new file, none pays for freeing its last one.
      std::filesystem::remove(dir + "/" + outputs[which]);
      const Result r = measured(commands[which], dir);
      times[which].push_back(r.seconds);
      peak[which] = std::max(peak[which], r.maxrsskib);
    }
  }
  // The library alone gives the picture's own samples: only a run that
  // keeps them can equal it.
  const bool keeps = colour || p.channels == 1;
  const bool same = readtext(dir + "/px.raw") == readtext(dir + "/lib.raw");
  const double base = median(times[0]);
  std::printf(
      "| %-18s | %6.0f | %5.2f | %5.2f | %5.2f | 1.00 | %4ld MB / %ld "
      "MB | %s |\n",
      p.label, base * 1e3, median(times[1]) / base, median(times[2]) / base,
      median(times[3]) / base, (peak[1] + 512) / 1024, (peak[0] + 512) / 1024,
      !keeps ? "-"
      : same ? "iguales"
             : "DISTINTOS");
  return median(times[1]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("Uso: %s PIXRAW LIBRAW [RUNS] [CARPETA]\n", argv[0]);
    return 1;
  }
  const BenchArgs a = benchargs(argc, argv, 2);
  const std::string &pixraw = a.programs[0], &libraw = a.programs[1];
  const std::string& dir = a.dir;
  const int runs = a.runs;
  const int w = 4000, h = 3000;
  const Picture pictures[] = {
      {"foto PNG, gris", "foto-gris.png", 1, false, false, ""},
      {"foto PNG, color", "foto-color.png", 3, false, false, "-c"},
      {"foto PNG a gris", "foto-color.png", 3, false, false, ""},
      {"  y --difuminado", "foto-color.png", 3, false, false, "-d"},
      {"ruido PNG, color", "ruido-color.png", 3, true, false, "-c"},
      {"entrelazada, gris", "entrelazada-gris.png", 1, false, true, ""},
      {"entrelazada, color", "entrelazada-color.png", 3, false, true, "-c"},
      {"JPEG q90, gris", "foto-gris.jpg", 1, false, false, ""},
      {"JPEG q90, color", "foto-color.jpg", 3, false, false, "-c"},
  };
  for (const Picture& p : pictures) {
    const std::string name = dir + "/" + p.file;
    if (std::filesystem::exists(name)) continue;
    const auto samples = scene(w, h, p.channels, p.noise);
    const bool ok = std::string(p.file).find(".jpg") != std::string::npos
                        ? writejpeg(name, w, h, p.channels, samples)
                    : p.interlaced
                        ? writeinterlaced(name, w, h, p.channels, samples)
                        : writepng(name, w, h, p.channels, samples, false);
    if (!ok) {
      std::printf("No se puede escribir %s\n", name.c_str());
      return 1;
    }
  }
  std::printf(
      "pixraw en %dx%d, medianas de %d ejecuciones alternadas; tiempo de la "
      "biblioteca sola y cocientes respecto de ella\n\n",
      w, h, runs);
  std::printf(
      "| imagen             | lib ms | pixraw | convert | netpbm | lib | "
      "memoria pixraw / lib | raw |\n"
      "|---|---:|---:|---:|---:|---:|---:|---|\n");
  std::vector<double> pixrawtimes;
  for (const Picture& p : pictures) {
    pixrawtimes.push_back(timepicture(p, pixraw, libraw, runs, dir));
  }
  std::printf("\n--difuminado / sin el (foto PNG a gris): %.2f\n",
              pixrawtimes[3] / pixrawtimes[2]);
  // The largest picture: its raw file is 256 MiB, pixraw's memory stays
  // that of a few rows.
  const int side = 16384;
  const auto big = scene(side, side, 1, false);
  if (!writepng(dir + "/enorme.png", side, side, 1, big, true)) return 1;
  const Result r = measured({pixraw, "enorme.png"}, dir);
  std::printf("\npixraw en %dx%d: %.2f s, %ld KiB de memoria como maximo\n",
              side, side, r.seconds, r.maxrsskib);
  for (const char* f : {"enorme.png", "enorme.raw"}) {
    std::filesystem::remove(dir + "/" + f);
  }
  return 0;
}

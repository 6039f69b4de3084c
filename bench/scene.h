// The benchmarks' made-up photo, the same every run.
#ifndef PIXROM_BENCH_SCENE_H_
#define PIXROM_BENCH_SCENE_H_

#include <vector>

/// A scene with the long smooth gradients, edges and fine grain of a photo,
/// `channels` samples a pixel; with `noise`, every sample random instead.
std::vector<unsigned char> scene(int w, int h, int channels, bool noise);

#endif  // PIXROM_BENCH_SCENE_H_

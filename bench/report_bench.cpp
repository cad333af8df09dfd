// Benchmarks of the report library: a full and a short report of the bundled
// example image, and a difference report of the image against itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "kds_db.h"
#include "kdsprint.h"

#ifndef KDS_SOURCE_DIR
#define KDS_SOURCE_DIR "."
#endif

namespace {

kds_image *example_image() {
  static kds_image *image = [] {
    char error[512] = "";
    kds_image *img = kds_image_load(KDS_SOURCE_DIR "/examples/example.kds.json", error, sizeof error);
    if (img == nullptr) std::fprintf(stderr, "%s\n", error);
    return img;
  }();
  return image;
}

void BM_PrintKDS(benchmark::State &state) {
  kds_image *image = example_image();
  if (image == nullptr) {
    state.SkipWithError("example image not loaded");
    return;
  }
  for (auto _ : state) {
    if (PrintKDS((int32_t)state.range(0), image, "/dev/null") != 1) state.SkipWithError("PrintKDS failed");
  }
}
BENCHMARK(BM_PrintKDS)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PrintDeltaKDS(benchmark::State &state) {
  kds_image *image = example_image();
  if (image == nullptr) {
    state.SkipWithError("example image not loaded");
    return;
  }
  for (auto _ : state) {
    if (PrintDeltaKDS(0, image, image, "a", "b", "/dev/null") != 1)
      state.SkipWithError("PrintDeltaKDS failed");
  }
}
BENCHMARK(BM_PrintDeltaKDS)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Benchmarks of the report library: a full and a short report of the bundled
// example image, and a difference report of the image against itself.
//
// With KDS_BENCH_DENSE=IMAGE (and KDS_BENCH_DENSE_CHANGED=IMAGE) set, also the
// loading (bytes per second) and the full report of a dense image, and its
// difference report against the changed copy (bench/make_dense_image.py
// writes both).
//
// The report file: BM_PrintFile writes the same full report to a regular
// file in KDS_BENCH_DIR (default: the temporary directory), replacing the
// previous one each time as the library does (a temporary file, flushed to
// the disk, renamed over the report), with the flush (Arg 1) and without it
// (Arg 0); BM_PrintKDS/0 writes it to /dev/null. The flush is left out by
// this program's own fsync, which stands in for the C library's in the
// report library (a symbol of the executable comes first): the library
// itself has no switch for it.
#include <benchmark/benchmark.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kds_db.h"
#include "kdsprint.h"

#ifndef KDS_SOURCE_DIR
#define KDS_SOURCE_DIR "."
#endif

// The report library's fsync: passed on to the system, or left out (and
// counted either way, so that a run shows the flush was really reached).
std::atomic<bool> skip_flush{false};
std::atomic<long> flush_calls{0};

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  flush_calls.fetch_add(1, std::memory_order_relaxed);
  if (skip_flush.load(std::memory_order_relaxed)) return 0;
  return (int)syscall(SYS_fsync, fd);
}

namespace {

kds_image *example_image() {
  static kds_image *image = [] {
    char error[512] = "";
    kds_image *img =
        kds_image_load(KDS_SOURCE_DIR "/examples/example.kds.json", error, sizeof error);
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
    if (PrintKDS((int32_t)state.range(0), image, "/dev/null") != 1)
      state.SkipWithError("PrintKDS failed");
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

// The report file in the benchmark's directory: a name of this process's own.
std::string report_path() {
  const char *dir = std::getenv("KDS_BENCH_DIR");
  std::filesystem::path base =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
  return (base / ("kdsprint-bench-" + std::to_string(getpid()) + ".txt")).string();
}

// A full report of `image` to a regular file, replaced at every iteration,
// with the flush to the disk (flush) or without it.
void print_to_file(benchmark::State &state, kds_image *image, bool flush) {
  const std::string path = report_path();
  skip_flush = !flush;
  flush_calls = 0;
  for (auto _ : state)
    if (PrintKDS(0, image, path.c_str()) != 1) state.SkipWithError("PrintKDS failed");
  skip_flush = false;
  if (flush_calls.load() < (long)state.iterations())
    state.SkipWithError("the report library's fsync was not reached");
  std::error_code ignored;
  state.counters["bytes"] = (double)std::filesystem::file_size(path, ignored);
  std::filesystem::remove(path, ignored);
}

void BM_PrintFile(benchmark::State &state) {
  kds_image *image = example_image();
  if (image == nullptr) {
    state.SkipWithError("example image not loaded");
    return;
  }
  print_to_file(state, image, state.range(0) != 0);
}
BENCHMARK(BM_PrintFile)->ArgName("flush")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

kds_image *load_or_null(const char *path) {
  char error[512] = "";
  kds_image *img = kds_image_load(path, error, sizeof error);
  if (img == nullptr) std::fprintf(stderr, "%s\n", error);
  return img;
}

void BM_LoadDense(benchmark::State &state, const char *path) {
  const auto size = std::filesystem::file_size(path);
  for (auto _ : state) {
    kds_image *image = load_or_null(path);
    if (image == nullptr) {
      state.SkipWithError("dense image not loaded");
      return;
    }
    kds_image_free(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_PrintDense(benchmark::State &state, kds_image *image) {
  for (auto _ : state)
    if (PrintKDS(0, image, "/dev/null") != 1) state.SkipWithError("PrintKDS failed");
}

void BM_PrintDenseFile(benchmark::State &state, kds_image *image) {
  print_to_file(state, image, state.range(0) != 0);
}

void BM_DeltaDense(benchmark::State &state, kds_image *a, kds_image *b) {
  for (auto _ : state)
    if (PrintDeltaKDS(0, a, b, "a", "b", "/dev/null") != 1)
      state.SkipWithError("PrintDeltaKDS failed");
}

} // namespace

int main(int argc, char **argv) {
  const char *dense = std::getenv("KDS_BENCH_DENSE");
  const char *changed = std::getenv("KDS_BENCH_DENSE_CHANGED");
  kds_image *dense_image = dense ? load_or_null(dense) : nullptr;
  kds_image *changed_image = changed ? load_or_null(changed) : nullptr;
  if (dense_image != nullptr) {
    benchmark::RegisterBenchmark("BM_LoadDense", BM_LoadDense, dense)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PrintDense", BM_PrintDense, dense_image)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PrintDenseFile", BM_PrintDenseFile, dense_image)
        ->ArgName("flush")
        ->Arg(1)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond);
    if (changed_image != nullptr)
      benchmark::RegisterBenchmark("BM_DeltaDense", BM_DeltaDense, dense_image, changed_image)
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kds_image_free(changed_image);
  kds_image_free(dense_image);
  return 0;
}

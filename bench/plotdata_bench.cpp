// Reading a plot data file of 1,000,000 points (half lines, half curves, in
// 10,000 paths), with the boxes and the move to the origin.
//
// Counters: points per second, and the heap the read list holds per point
// (malloc's own overhead included).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plotdata/plot_text.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace {

constexpr int kPaths = 10000;
constexpr int kPointsPerPath = 100;
constexpr int64_t kPoints = int64_t{kPaths} * kPointsPerPath;

// Writes a test file once per shape and points the job at it.
//   scattered: points spread over a square, so most curves lie inside the
//              box their path has reached (the usual case of a drawing);
//   rising:    every point further up and right than the last, so every
//              curve widens the box;
//   zigzag:    rising, but every curve overshoots and turns back in both
//              axes: no shortcut of the box walk applies at the top (the
//              most work for it).
enum Shape { kScattered = 0, kRising = 1, kZigzag = 2 };
constexpr int kShapes = 3;

struct Fixture {
  std::string path[kShapes];
  Fixture() {
    AllocateRecords();
    SetDefaults();
    for (int shape = 0; shape < kShapes; ++shape) Write(static_cast<Shape>(shape));
  }
  void Write(Shape shape) {
    plottext::PlotImage image;
    uint32_t seed = 1;
    int32_t along = 0;
    int turn = 0;
    auto next = [&] {
      if (shape == kRising) return along += 7;
      if (shape == kZigzag) {  // per curve: up 300, back 250, on 100 (x and y alike)
        static const int32_t kSteps[6] = {300, 300, -250, -250, 100, 100};
        return along += kSteps[turn++ % 6];
      }
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int32_t>(seed >> 12);  // 0 .. 1M
    };
    for (int i = 0; i < kPaths; ++i) {
      plottext::PathImage p;
      p.value = static_cast<int16_t>(i);
      for (int j = 0; j < kPointsPerPath; ++j) {
        plottext::PointImage pt;
        turn = 0;
        if (j % 2 == 0) {  // a move first, then lines
          pt.kind = j == 0 ? 'M' : 'L';
          pt.x[0] = next();
          pt.y[0] = next();
        } else {
          pt.kind = 'C';
          for (int k = 0; k < 3; ++k) {
            pt.x[k] = next();
            pt.y[k] = next();
          }
        }
        p.points.push_back(pt);
      }
      image.paths.push_back(std::move(p));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    plottext::EncodePlotBytes(image, &bytes, &error);
    path[shape] = (std::filesystem::temp_directory_path() /
                   ("bladerun-bench-" + std::to_string(::getpid()) + "-" + std::to_string(shape) + ".plt"))
                      .string();
    std::ofstream(path[shape], std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Use(Shape shape) {
    char* name = gRecords->job->listEntry.dataFileName;
    const size_t size = sizeof gRecords->job->listEntry.dataFileName;
    std::memset(name, 0, size);
    std::memcpy(name, path[shape].data(), std::min(path[shape].size(), size - 1));
  }
  ~Fixture() {
    for (const auto& p : path) std::filesystem::remove(p);
  }
};
Fixture& F(Shape shape) {
  static Fixture f;
  f.Use(shape);
  return f;
}

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_ReadPlotFile(benchmark::State& state) {
  F(static_cast<Shape>(state.range(0)));
  double bytesPerPoint = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    if (ReadPlotFile() != 1) state.SkipWithError("read failed");
    state.PauseTiming();
    bytesPerPoint = static_cast<double>(HeapInUse() - before) / kPoints;
    FreePaths(gRecords->job->paths);
    gRecords->job->paths = nullptr;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["heap_bytes_per_point"] = bytesPerPoint;
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ReadPlotFile)->ArgName("shape")->DenseRange(0, kShapes - 1)->Unit(benchmark::kMillisecond);

// The parts, to see where the time goes.
void BM_PathBounds(benchmark::State& state) {
  F(static_cast<Shape>(state.range(0)));
  ReadPlotFile();
  for (auto _ : state) PathBounds(gRecords->job->paths);
  state.SetItemsProcessed(state.iterations() * kPoints);
  FreePaths(gRecords->job->paths);
  gRecords->job->paths = nullptr;
}
BENCHMARK(BM_PathBounds)->ArgName("shape")->DenseRange(0, kShapes - 1)->Unit(benchmark::kMillisecond);

void BM_FreePaths(benchmark::State& state) {
  F(kScattered);
  for (auto _ : state) {
    state.PauseTiming();
    ReadPlotFile();
    state.ResumeTiming();
    FreePaths(gRecords->job->paths);
    gRecords->job->paths = nullptr;
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FreePaths)->Unit(benchmark::kMillisecond);

}  // namespace

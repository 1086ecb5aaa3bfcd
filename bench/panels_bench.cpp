// Cutting a plot of 1000 closed outlines (100 points each, half lines, half
// curves) spread over 4 m x 4 m into panels: one row band, and one column
// strip of a row. Counter: input points per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

#include "panels/panels.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace {

constexpr int kOutlines = 1000;
constexpr int kPointsPerOutline = 100;
constexpr int32_t kSpan = 400000;  // 4 m in 1/100 mm
constexpr int32_t kBand = 50000;   // panels of 0.5 m

PointRecord* Point(char kind, int32_t x, int32_t y) {
  PointRecord* p = NewPoint();
  p->kind = kind;
  p->x[0] = x;
  p->y[0] = y;
  return p;
}

// Outlines of radius up to 30 cm around random centres, wobbling so that
// they cross a cut line several times.
PathRecord* MakePlot() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> centre(30000, kSpan - 30000);
  std::uniform_real_distribution<double> radius(5000, 30000);
  PathRecord* head = nullptr;
  PathRecord* last = nullptr;
  for (int i = 0; i < kOutlines; ++i) {
    PathRecord* path = NewPath();
    path->number = i + 1;
    const int32_t cx = centre(rng), cy = centre(rng);
    const double r = radius(rng);
    auto at = [&](int k, double wobble) {
      const double a = 6.283185307179586 * k / kPointsPerOutline;
      const double rr = r * (1.0 + wobble * ((k % 7) - 3) / 30.0);
      return std::pair<int32_t, int32_t>{cx + int32_t(rr * std::cos(a)),
                                         cy + int32_t(rr * std::sin(a))};
    };
    auto [x0, y0] = at(0, 1.0);
    AppendPoint(path, Point('M', x0, y0));
    for (int k = 1; k < kPointsPerOutline; ++k) {
      auto [x, y] = at(k, 1.0);
      if (k == kPointsPerOutline - 1) {
        x = x0;
        y = y0;
      }
      if (k % 2 == 0) {
        AppendPoint(path, Point('L', x, y));
      } else {
        auto [ax, ay] = at(k, 1.3);
        PointRecord* c = Point('C', ax, ay);
        c->x[1] = (ax + x) / 2;
        c->y[1] = (ay + y) / 2;
        c->x[2] = x;
        c->y[2] = y;
        AppendPoint(path, c);
      }
    }
    path->prev = last;
    (last ? last->next : head) = path;
    last = path;
  }
  PathBounds(head);
  return head;
}

struct Fixture {
  PathRecord* plot;
  Fixture() {
    AllocateRecords();
    SetDefaults();
    plot = MakePlot();
  }
};
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_SplitRow(benchmark::State& state) {
  PathRecord* plot = Shared().plot;
  int32_t low = 0;
  for (auto _ : state) {
    PathRecord* row = SplitRow(plot, low, low + kBand, kEdgeJoinPairs);
    benchmark::DoNotOptimize(row);
    FreePaths(row);
    low = (low + kBand) % kSpan;
  }
  // Every row split walks the whole list; only crossing paths are clipped.
  state.counters["points/s"] = benchmark::Counter(
      double(state.iterations()) * kOutlines * kPointsPerOutline, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitRow)->Unit(benchmark::kMillisecond);

void BM_SplitColumnOfRow(benchmark::State& state) {
  PathRecord* row = SplitRow(Shared().plot, 150000, 150000 + kBand, kEdgeJoinPairs);
  PathBounds(row);
  int64_t points = 0;
  for (const PathRecord* p = row; p; p = p->next) {
    for (const PointRecord* q = p->firstPoint; q; q = q->next) ++points;
  }
  int32_t low = 0;
  for (auto _ : state) {
    PathRecord* panel = SplitColumn(row, low, low + kBand, kEdgeJoinPairs);
    benchmark::DoNotOptimize(panel);
    FreePaths(panel);
    low = (low + kBand) % kSpan;
  }
  FreePaths(row);
  state.counters["points/s"] =
      benchmark::Counter(double(state.iterations()) * points, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitColumnOfRow)->Unit(benchmark::kMillisecond);

}  // namespace

// Biarc fitting speed at the tolerances devices use, on cubic segments of
// lettering (5 to 30 mm) and of large sign work (5 to 200 mm).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "curves/curves.h"

namespace {

long gArcs = 0;

int32_t CountArcs(int32_t, int32_t count, int32_t kind, ArcBuffer&, double*) {
  gArcs += kind == kPieceStraight ? 1 : count;
  return 1;
}

// Whole-unit segments of sizes from 5 mm to maxSize: arches, S-bends and
// arbitrary ones (loops, cusps), fixed seed.
std::vector<BezierSegment> Segments(double maxSize) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0), size(500.0, maxSize);
  std::vector<BezierSegment> out;
  for (int i = 0; i < 1024; ++i) {
    const double s = size(rng);
    const double x0 = std::round(u(rng) * 50000), y0 = std::round(u(rng) * 50000);
    auto R = [](double v) { return std::round(v); };
    BezierSegment b{};
    switch (i % 3) {
      case 0:  // arch
        b = {x0, R(x0 + 0.2 * s), R(x0 + 0.8 * s), R(x0 + s), y0, R(y0 + (0.3 + 0.4 * u(rng)) * s),
             R(y0 + (0.3 + 0.4 * u(rng)) * s), R(y0 + 0.1 * u(rng) * s)};
        break;
      case 1:  // S-bend
        b = {x0, R(x0 + 0.4 * s), R(x0 + 0.6 * s), R(x0 + s), y0, R(y0 + 0.4 * s),
             R(y0 - 0.4 * s), R(y0 + 0.2 * u(rng) * s)};
        break;
      default:  // anything
        b = {x0, R(x0 + u(rng) * s), R(x0 + u(rng) * s), R(x0 + u(rng) * s), y0,
             R(y0 + u(rng) * s), R(y0 + u(rng) * s), R(y0 + u(rng) * s)};
        break;
    }
    out.push_back(b);
  }
  return out;
}

void BM_FitCurve(benchmark::State& state) {
  const double tolerance = static_cast<double>(state.range(0)) / 10.0;
  const std::vector<BezierSegment> segments = Segments(static_cast<double>(state.range(1)));
  FitState fit{};
  FitInit(fit);
  FitSetTolerances(fit, tolerance, 0.0001);
  ArcBuffer arcs{};
  gArcs = 0;
  long fitted = 0;
  size_t i = 0;
  for (auto _ : state) {
    BezierSegment s = segments[i++ % segments.size()];
    benchmark::DoNotOptimize(FitCurve(fit, s, arcs, CountArcs));
    ++fitted;
  }
  state.SetItemsProcessed(fitted);
  state.counters["arcs_per_segment"] = fitted ? static_cast<double>(gArcs) / fitted : 0;
  state.counters["segments_per_second"] =
      benchmark::Counter(static_cast<double>(fitted), benchmark::Counter::kIsRate);
}

}  // namespace

// Tolerance in tenths of a data unit (2.0 and 20.0), largest segment size in
// data units (30 mm lettering, 200 mm sign work).
BENCHMARK(BM_FitCurve)
    ->ArgNames({"tol_x10", "max_size"})
    ->Args({20, 3000})
    ->Args({200, 3000})
    ->Args({20, 20000})
    ->Args({200, 20000});

// Curve fitting speed at the tolerances devices use, on the shared curve sets:
// lettering (5 to 30 mm) and sign work (5 to 200 mm), both fitters.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/curve_sets.h"
#include "curves/curves.h"

namespace {

long gArcs = 0;

int32_t CountArcs(int32_t, int32_t count, int32_t kind, ArcBuffer&, double*) {
  gArcs += kind == kPieceStraight ? 1 : count;
  return 1;
}

const std::vector<BezierSegment>& Set(int which) {
  static const auto sets = curve_sets::Load();
  static const std::vector<BezierSegment> empty;
  auto it = sets.find(which == 0 ? "lettering" : "sign");
  return it == sets.end() ? empty : it->second;
}

void BM_FitCurve(benchmark::State& state) {
  const double tolerance = static_cast<double>(state.range(0)) / 10.0;
  const std::vector<BezierSegment>& segments = Set(static_cast<int>(state.range(1)));
  if (segments.empty()) {
    state.SkipWithError("bench/data/curves.txt is missing");
    return;
  }
  FitState fit{};
  FitInit(fit);
  FitSetTolerances(fit, tolerance, 0.0001);
  FitSetMethod(fit, static_cast<int32_t>(state.range(2)));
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

// Tolerance in tenths of a data unit (2.0 and 20.0); the set (0 lettering,
// 1 sign work); the method (0 the walk, 1 the tangent fitter).
BENCHMARK(BM_FitCurve)
    ->ArgNames({"tol_x10", "sign", "method"})
    ->ArgsProduct({{20, 200}, {0, 1}, {kFitWalk, kFitTangent}});

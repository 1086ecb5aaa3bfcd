// The fitters side by side on the shared curve sets: pieces (arcs and lines)
// per curve of the walk, of the tangent fitter and of gcodetools' biarc()
// (counts kept in bench/data), how many curves end up beyond the tolerance
// and the largest deviation, measured densely both ways.
//
//   build/bench/curves_table
#include <cstdio>
#include <string>
#include <vector>

#include "bench/curve_sets.h"
#include "curves/curves.h"
#include "tests/support/arc_chain.h"

namespace {

struct Result {
  long pieces = 0;
  int curves = 0;
  int chords = 0;  // the walk gives these up (parallel end tangents)
  int beyond = 0;
  double worst = 0;  // largest deviation, data units
};

Result Run(const std::vector<BezierSegment>& set, double tolerance, int32_t method) {
  Result r;
  for (const BezierSegment& s : set) {
    FitState fit{};
    FitInit(fit);
    FitSetTolerances(fit, tolerance, 0.0001);
    FitSetMethod(fit, method);
    ArcBuffer arcs{};
    BezierSegment work = s;
    arc_chain::Calls().clear();
    if (!FitCurve(fit, work, arcs, arc_chain::Record)) {
      ++r.chords;
      continue;
    }
    const auto chain = arc_chain::Elements(s.x0, s.y0);
    ++r.curves;
    r.pieces += static_cast<long>(chain.size());
    const double d = arc_chain::Deviation(s, chain);
    if (d > tolerance * (1 + 1e-9)) ++r.beyond;
    if (d > r.worst) r.worst = d;
  }
  return r;
}

double Mean(const std::vector<int>& v) {
  double sum = 0;
  for (int n : v) sum += n;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

}  // namespace

int main() {
  const auto sets = curve_sets::Load();
  const auto gcodetools = curve_sets::LoadGcodetoolsCounts();
  if (sets.empty()) {
    std::fprintf(stderr, "curves_table: %s/curves.txt is missing\n", curve_sets::DataDir().c_str());
    return 1;
  }
  std::printf("%-10s %5s | %-28s | %-28s | %s\n", "set", "tol", "walk: pieces beyond worst",
              "tangent: pieces beyond worst", "gcodetools pieces (depth 4 / 10)");
  for (const char* name : {"random", "lettering", "sign"}) {
    auto it = sets.find(name);
    if (it == sets.end()) continue;
    for (double tol : {2.0, 20.0}) {
      const Result walk = Run(it->second, tol, kFitWalk);
      const Result tangent = Run(it->second, tol, kFitTangent);
      const auto g4 = gcodetools.find({name, tol, 4});
      const auto g10 = gcodetools.find({name, tol, 10});
      std::printf("%-10s %5.0f | %6.2f %4d/%-4d %7.2f%s | %6.2f %4d/%-4d %7.2f   | %6.2f / %6.2f\n",
                  name, tol, walk.curves ? static_cast<double>(walk.pieces) / walk.curves : 0.0,
                  walk.beyond, walk.curves, walk.worst,
                  walk.chords ? (" +" + std::to_string(walk.chords) + "ch").c_str() : "",
                  tangent.curves ? static_cast<double>(tangent.pieces) / tangent.curves : 0.0,
                  tangent.beyond, tangent.curves, tangent.worst,
                  g4 == gcodetools.end() ? 0.0 : Mean(g4->second),
                  g10 == gcodetools.end() ? 0.0 : Mean(g10->second));
    }
  }
  return 0;
}

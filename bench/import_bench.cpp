// Importing drawings of many cubic curves: time per import, and the peak
// memory of the process (run one size at a time with --benchmark_filter to
// read the peak of that size alone).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "import/import.h"

namespace {

// A drawing of `curves` cubic segments, ten to a path, spread over an A4 page.
std::string CurveDrawing(int curves) {
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='210mm' height='297mm' viewBox='0 0 210 297'>\n"
      "<g transform='translate(5,5)'>\n";
  char buf[160];
  for (int i = 0; i < curves; i += 10) {
    const double x = (i / 10 % 40) * 5.0, y = (i / 400 % 55) * 5.0;
    std::snprintf(buf, sizeof buf, "<path d='M%.3f,%.3f", x, y);
    svg += buf;
    for (int k = 0; k < 10 && i + k < curves; ++k) {
      std::snprintf(buf, sizeof buf, " c0.5,-1.2 1.5,1.2 2,0.%d", k);
      svg += buf;
    }
    svg += "'/>\n";
  }
  svg += "</g></svg>\n";
  return svg;
}

void BM_ImportCurves(benchmark::State& state) {
  const std::string svg = CurveDrawing(static_cast<int>(state.range(0)));
  std::vector<plottext::PathImage> paths;
  svgimport::ImportReport report;
  for (auto _ : state) {
    const int result = svgimport::ImportSvgText(svg, "bench.svg", {}, &paths, &report);
    if (result != svgimport::kImportDone) state.SkipWithError(report.error.c_str());
    benchmark::DoNotOptimize(paths.data());
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
  state.counters["svg_MB"] = svg.size() / 1048576.0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportCurves)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// The cut order side by side: the drawing's own order, a plain nearest-
// neighbour order (the next cut is the one whose start lies nearest to the
// knife; no inner-first rule, no choice of start) and ours, for sheets and
// for a roll. Each row reports, as counters:
//   cuts        paths cut one by one
//   violations  inner shapes cut after a shape around them
//   travel_m    pen-up travel, metres
//   back_m      backward media travel (toward smaller x), metres, cuts and moves
//   back_up_m   the part of back_m made with the pen up
// The drawings go through the importer: its test drawings, and lettering
// (rows of letters with counters inside a frame, each letter one path with
// its outline first, as text converted to paths comes out). The time rows
// order 100,000 cuts of lettering.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "import/import.h"
#include "order/order.h"

namespace {

using plottext::PathImage;

// ---- lettering ----

// One letter as SVG path data, height h, at (x, y) (SVG y down).
std::string Glyph(char c, double x, double y, double h) {
  const double w = 0.7 * h, s = 0.15 * h;  // width, stroke
  char b[1024];
  switch (c) {
    case 'O':  // ring
      std::snprintf(b, sizeof b,
                    "M%.3f,%.3f A%.3f,%.3f 0 1 0 %.3f,%.3f A%.3f,%.3f 0 1 0 %.3f,%.3f Z "
                    "M%.3f,%.3f A%.3f,%.3f 0 1 0 %.3f,%.3f A%.3f,%.3f 0 1 0 %.3f,%.3f Z",
                    x + w, y + h / 2, w / 2, h / 2, x, y + h / 2, w / 2, h / 2, x + w, y + h / 2,
                    x + w - s, y + h / 2, w / 2 - s, h / 2 - s, x + s, y + h / 2, w / 2 - s, h / 2 - s,
                    x + w - s, y + h / 2);
      break;
    case 'A':  // triangle with a triangular counter and a notch
      std::snprintf(b, sizeof b,
                    "M%.3f,%.3f L%.3f,%.3f L%.3f,%.3f L%.3f,%.3f L%.3f,%.3f L%.3f,%.3f Z "
                    "M%.3f,%.3f L%.3f,%.3f L%.3f,%.3f Z",
                    x, y + h, x + w / 2, y, x + w, y + h, x + w - s, y + h, x + w / 2, y + 2 * s,
                    x + s, y + h, x + w / 2, y + 0.4 * h, x + w / 2 + 0.12 * h, y + 0.7 * h,
                    x + w / 2 - 0.12 * h, y + 0.7 * h);
      break;
    case 'B':  // two counters
      std::snprintf(b, sizeof b,
                    "M%.3f,%.3f H%.3f V%.3f H%.3f Z M%.3f,%.3f H%.3f V%.3f H%.3f Z "
                    "M%.3f,%.3f H%.3f V%.3f H%.3f Z",
                    x, y, x + w, y + h, x, x + s, y + s, x + w - s, y + h / 2 - s / 2, x + s, x + s,
                    y + h / 2 + s / 2, x + w - s, y + h - s, x + s);
      break;
    case 'D':  // a round side and a counter
      std::snprintf(b, sizeof b,
                    "M%.3f,%.3f H%.3f A%.3f,%.3f 0 0 1 %.3f,%.3f H%.3f Z "
                    "M%.3f,%.3f H%.3f A%.3f,%.3f 0 0 1 %.3f,%.3f H%.3f Z",
                    x, y, x + w / 2, w / 2, h / 2, x + w / 2, y + h, x, x + s, y + s, x + w / 2,
                    w / 2 - s, h / 2 - s, x + w / 2, y + h - s, x + s);
      break;
    case 'E':  // no counter
      std::snprintf(b, sizeof b,
                    "M%.3f,%.3f H%.3f V%.3f H%.3f V%.3f H%.3f V%.3f H%.3f V%.3f H%.3f V%.3f H%.3f Z",
                    x, y, x + w, y + s, x + s, y + h / 2 - s / 2, x + w * 0.8, y + h / 2 + s / 2, x + s,
                    y + h - s, x + w, y + h, x);
      break;
    case 'e':  // lower case: round, a small counter near its top
      std::snprintf(b, sizeof b,
                    "M%.3f,%.3f A%.3f,%.3f 0 1 0 %.3f,%.3f A%.3f,%.3f 0 1 0 %.3f,%.3f Z "
                    "M%.3f,%.3f H%.3f A%.3f,%.3f 0 0 0 %.3f,%.3f Z",
                    x + w, y + 0.7 * h, w / 2, 0.3 * h, x, y + 0.7 * h, w / 2, 0.3 * h, x + w,
                    y + 0.7 * h, x + s, y + 0.65 * h, x + w - s, w / 2 - s, 0.18 * h, x + s, y + 0.65 * h);
      break;
    default:  // 'I'
      std::snprintf(b, sizeof b, "M%.3f,%.3f H%.3f V%.3f H%.3f Z", x + w / 3, y, x + w / 3 + s, y + h,
                    x + w / 3);
      break;
  }
  return b;
}

// Lines of text along the roll (x), stacked across it, inside a frame that
// is drawn first, as sign makers do.
std::string Lettering(int letters, double h) {
  const char* text = "BOADEeIOBeAD";
  const int perLine = 48;
  const int lines = (letters + perLine - 1) / perLine;
  const double pitch = 0.9 * h, lead = 1.5 * h;
  const double width = perLine * pitch + 2 * h, height = lines * lead + 2 * h;
  std::string svg;
  char head[256];
  std::snprintf(head, sizeof head,
                "<svg xmlns='http://www.w3.org/2000/svg' width='%.0fmm' height='%.0fmm' viewBox='0 0 %.3f %.3f'>\n",
                width, height, width, height);
  svg += head;
  char frame[256];
  std::snprintf(frame, sizeof frame, "<rect x='%.3f' y='%.3f' width='%.3f' height='%.3f'/>\n", h / 2, h / 2,
                width - h, height - h);
  svg += frame;
  for (int i = 0; i < letters; ++i) {
    const int line = i / perLine, col = i % perLine;
    svg += "<path d='" + Glyph(text[i % 12], h + col * pitch, h + line * lead, h) + "'/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

// ---- the peer's order ----

std::vector<PathImage> NearestNeighbour(const std::vector<PathImage>& paths) {
  std::vector<PathImage> cuts = cutorder::SplitCuts(paths);
  double kx = std::numeric_limits<double>::infinity(), ky = kx;
  for (const PathImage& c : cuts)
    for (const plottext::PointImage& p : c.points) kx = std::min<double>(kx, p.x[0]), ky = std::min<double>(ky, p.y[0]);
  std::vector<bool> done(cuts.size(), false);
  std::vector<PathImage> out;
  for (size_t n = 0; n < cuts.size(); ++n) {
    size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < cuts.size(); ++i) {
      if (done[i] || cuts[i].points.empty()) {
        if (!done[i] && bestD == std::numeric_limits<double>::infinity()) best = i;
        continue;
      }
      const double d = std::hypot(cuts[i].points[0].x[0] - kx, cuts[i].points[0].y[0] - ky);
      if (d < bestD) bestD = d, best = i;
    }
    done[best] = true;
    const plottext::PointImage& last = cuts[best].points.empty() ? plottext::PointImage{} : cuts[best].points.back();
    if (!cuts[best].points.empty()) {
      const int k = last.kind == 'C' ? 2 : 0;
      kx = last.x[k];
      ky = last.y[k];
    }
    out.push_back(cuts[best]);
  }
  return out;
}

// ---- drawings ----

std::vector<PathImage> Import(const std::string& svg, const std::string& name) {
  std::vector<PathImage> paths;
  svgimport::ImportReport report;
  if (svgimport::ImportSvgText(svg, name, {}, &paths, &report) != svgimport::kImportDone)
    std::fprintf(stderr, "%s: %s\n", name.c_str(), report.error.c_str());
  return paths;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum Method { kDrawing, kNearest, kOursSheets, kOursRoll };
const char* kMethodNames[] = {"drawing", "nearest", "ours_sheets", "ours_roll"};

void Figures(benchmark::State& state, const std::vector<PathImage>& drawing, Method method) {
  std::vector<PathImage> result;
  for (auto _ : state) {
    switch (method) {
      case kDrawing:
        result = drawing;
        break;
      case kNearest:
        result = NearestNeighbour(drawing);
        break;
      case kOursSheets:
      case kOursRoll: {
        result = drawing;
        cutorder::OrderOptions options;
        options.roll = method == kOursRoll;
        cutorder::OrderPaths(&result, options);
        break;
      }
    }
    benchmark::DoNotOptimize(result.data());
  }
  const cutorder::CutFigures f = cutorder::MeasureCut(result);
  state.counters["cuts"] = static_cast<double>(f.cuts);
  state.counters["violations"] = static_cast<double>(f.violations);
  state.counters["travel_m"] = f.penUpTravel / 100000;
  state.counters["back_m"] = f.backwardMedia / 100000;
  state.counters["back_up_m"] = f.backwardPenUp / 100000;
}

void Register(const std::string& name, const std::vector<PathImage>& drawing) {
  for (Method m : {kDrawing, kNearest, kOursSheets, kOursRoll})
    benchmark::RegisterBenchmark(("BM_Figures/" + name + "/" + kMethodNames[m]).c_str(),
                                 [drawing, m](benchmark::State& s) { Figures(s, drawing, m); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

void Time(benchmark::State& state, const std::vector<PathImage>& drawing, bool roll) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<PathImage> paths = drawing;
    state.ResumeTiming();
    cutorder::OrderOptions options;
    options.roll = roll;
    cutorder::OrderPaths(&paths, options);
    benchmark::DoNotOptimize(paths.data());
  }
  state.counters["cuts"] = static_cast<double>(cutorder::SplitCuts(drawing).size());
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* fixture : {"inkscape-a4", "plain-pixels", "plain-points"}) {
    const std::string file = std::string(BLADERUN_IMPORT_FIXTURES) + "/" + fixture + ".svg";
    Register(fixture, Import(ReadFile(file), file));
  }
  Register("lettering_800", Import(Lettering(800, 20), "lettering"));
  Register("lettering_4000_small", Import(Lettering(4000, 8), "lettering"));
  // 100,000 cuts: about 62,500 letters with their counters.
  const std::vector<PathImage> big = Import(Lettering(62500, 8), "lettering");
  benchmark::RegisterBenchmark("BM_Order100k/sheets", [big](benchmark::State& s) { Time(s, big, false); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Order100k/roll", [big](benchmark::State& s) { Time(s, big, true); })
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

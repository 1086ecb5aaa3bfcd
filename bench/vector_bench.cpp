// Vector output on one drawing of random cubic curves, written as an
// HPGL-like family 0 stream into a file on the host backend.
//
// BM_CurveBytes/<mode>: bytes of device stream per curve when every mode is
// tuned to the same largest deviation as the arcs of mode 1 at bhValue 20
// (mode 0 by its segment length, mode 2 by bhValue); counters bytes_per_curve,
// largest_deviation (data units) and bytes_vs_arcs. The time is that of
// OutputPlot for the whole drawing.
//
// BM_LinePoints: OutputPlot of plain lines, per point; counter tick_pump_share
// is the part of a point's time spent on its busy tick (command 333 to a
// window that animates at most every 800 ms, like the tray) and PumpMessage.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/text_stream.h"
#include "engine/vector_output.h"
#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace {

constexpr int kCurves = 200;
constexpr double kCell = 40000;
constexpr int kCellsPerRow = 20;
constexpr double kArcTolerance = 20;

struct Curve {
  double x[4], y[4];
};
using benchtext::Polyline;

std::pair<double, double> At(const Curve& c, double t) {
  const double u = 1 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b0 * c.x[0] + b1 * c.x[1] + b2 * c.x[2] + b3 * c.x[3],
          b0 * c.y[0] + b1 * c.y[1] + b2 * c.y[2] + b3 * c.y[3]};
}

// Arches, S-shapes and loops of 2000 to 20000 units, one per grid cell.
std::vector<Curve> Drawing() {
  std::mt19937 rng(4711);
  auto r = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  std::vector<Curve> out;
  for (int i = 0; i < kCurves; ++i) {
    const double s = r(2000, 20000);
    Curve c{};
    switch (i % 3) {
      case 0:  // arch
        c = {{0, r(-0.3, 0.3) * s, r(0.7, 1.3) * s, s}, {0, r(0.4, 0.8) * s, r(0.4, 0.8) * s, 0}};
        break;
      case 1:  // S
        c = {{0, r(0.2, 0.6) * s, r(0.4, 0.8) * s, s}, {0, r(0.3, 0.6) * s, r(-0.6, -0.3) * s, 0}};
        break;
      default:  // loop
        c = {{0, 1.2 * s / 2, -0.8 * s / 2, r(0.1, 0.3) * s / 2},
             {0, r(0.5, 0.8) * s / 2, r(0.5, 0.8) * s / 2, 0}};
        break;
    }
    const double ox = (i % kCellsPerRow) * kCell + 12000, oy = (i / kCellsPerRow) * kCell + 12000;
    for (int k = 0; k < 4; ++k) {
      c.x[k] = std::round(c.x[k] + ox);
      c.y[k] = std::round(c.y[k] + oy);
    }
    out.push_back(c);
  }
  return out;
}

PathRecord* PlotOf(const std::vector<Curve>& curves) {
  PathRecord* head = nullptr;
  PathRecord* last = nullptr;
  for (const Curve& c : curves) {
    PathRecord* path = NewPath();
    PointRecord* m = NewPoint();
    m->kind = 'M';
    m->x[0] = static_cast<int32_t>(c.x[0]);
    m->y[0] = static_cast<int32_t>(c.y[0]);
    AppendPoint(path, m);
    PointRecord* p = NewPoint();
    p->kind = 'C';
    for (int k = 0; k < 3; ++k) {
      p->x[k] = static_cast<int32_t>(c.x[k + 1]);
      p->y[k] = static_cast<int32_t>(c.y[k + 1]);
    }
    AppendPoint(path, p);
    AppendPath(head, last, path);
  }
  PathBounds(head);
  return head;
}

using World = benchtext::TextJobWorld;

World& TheWorld() {
  static World world("vector-bench");
  return world;
}


double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

struct Result {
  double bytesPerCurve = 0;
  double commandsPerCurve = 0;
  double largestDeviation = 0;
};

// Outputs the drawing with the current options; bytes and the largest
// distance of a curve sample from its cut.
Result Run(const std::vector<Curve>& curves) {
  World& w = TheWorld();
  w.Open(w.path);
  PathRecord* plot = PlotOf(curves);
  OutputPlot(plot, 1);
  FreePaths(plot);
  w.Close();
  std::ifstream f(w.path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Result r;
  r.bytesPerCurve = static_cast<double>(text.size()) / curves.size();
  r.commandsPerCurve =
      static_cast<double>(std::count(text.begin(), text.end(), ';')) / curves.size();
  auto cells = benchtext::ReadStream(text, kCell, kCellsPerRow);
  for (size_t i = 0; i < curves.size(); ++i) {
    const auto& lines = cells[static_cast<int>(i)];
    for (int k = 0; k <= 400; ++k) {
      auto q = At(curves[i], k / 400.0);
      double best = 1e300;
      for (const Polyline& l : lines) {
        for (size_t j = 1; j < l.size(); ++j) {
          best = std::min(best, SegmentDistance(q.first, q.second, l[j - 1].first, l[j - 1].second,
                                                l[j].first, l[j].second));
        }
      }
      r.largestDeviation = std::max(r.largestDeviation, best);
    }
  }
  return r;
}

void SetMode(int mode, double bhValue, int segment) {
  JobRecord& job = *gRecords->job;
  job.settings.bhMode = mode;
  job.settings.bhValue = bhValue;
  job.header->set(hdr::segmentLength, static_cast<int16_t>(segment));
}

// Tunes a mode's one parameter (the largest value, so the fewest bytes) to
// stay within the deviation of the arcs, by bisection.
template <typename Apply>
double Tune(const std::vector<Curve>& curves, double lo, double hi, double target, Apply apply) {
  for (int i = 0; i < 14; ++i) {
    const double mid = (lo + hi) / 2;
    apply(mid);
    if (Run(curves).largestDeviation <= target)
      lo = mid;
    else
      hi = mid;
  }
  apply(lo);
  return lo;
}

void BM_CurveBytes(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  World& w = TheWorld();
  static const std::vector<Curve> curves = Drawing();
  SetMode(1, kArcTolerance, 50);
  static const Result arcs = Run(curves);
  if (mode == 0) {
    Tune(curves, 1, 2000, arcs.largestDeviation,
         [](double s) { SetMode(0, kArcTolerance, static_cast<int>(s)); });
  } else if (mode == 2) {
    Tune(curves, 0.5, 200, arcs.largestDeviation, [](double v) { SetMode(2, v, 50); });
  } else {
    SetMode(mode, kArcTolerance, 50);
  }
  const Result r = Run(curves);
  PathRecord* plot = PlotOf(curves);
  for (auto _ : state) {
    w.Open("/dev/null");
    PathRecord* copy = CopyPaths(plot);
    benchmark::DoNotOptimize(OutputPlot(copy, 1));
    FreePaths(copy);
  }
  FreePaths(plot);
  w.Close();
  state.counters["bytes_per_curve"] = r.bytesPerCurve;
  state.counters["largest_deviation"] = r.largestDeviation;
  state.counters["commands_per_curve"] = r.commandsPerCurve;
  state.counters["bytes_vs_arcs"] = r.bytesPerCurve / arcs.bytesPerCurve;
  state.counters["bh_value"] = gRecords->job->settings.bhValue;
  state.counters["segment_length"] = gRecords->job->header->segmentLength();
}
BENCHMARK(BM_CurveBytes)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

// The tray's gate: at most one animation step every 800 ms.
intptr_t GatedTray(WindowHandle, uint32_t msg, uintptr_t w, intptr_t) {
  static uint32_t lastStep;
  static int frame;
  if (msg == kMsgCommand && w == 333) {
    const uint32_t now = TickCount();
    if (now - lastStep >= 800) {
      lastStep = now;
      frame = frame % 8 + 1;
    }
  }
  return 0;
}

void BM_LinePoints(benchmark::State& state) {
  TheWorld();
  RegisterWindowClass("VectorBenchTray", GatedTray);
  gRecords->app->ownerWindow = CreateHiddenWindow("VectorBenchTray", "tray");
  SetMode(0, kArcTolerance, 50);
  constexpr int kPoints = 100000;
  PathRecord* plot = NewPath();
  for (int i = 0; i < kPoints; ++i) {
    PointRecord* p = NewPoint();
    p->kind = i % 100 == 0 ? 'M' : 'L';
    p->x[0] = (i * 37) % 30000;
    p->y[0] = (i * 91) % 30000;
    AppendPoint(plot, p);
  }
  PathBounds(plot);
  // What the tick and the poll cost alone.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kPoints; ++i) {
    SendWindowMessage(gRecords->app->ownerWindow, kMsgCommand, 333, 0);
    PumpMessage();
  }
  const double tickNs =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
      kPoints;
  World& w = TheWorld();
  double totalNs = 0;
  for (auto _ : state) {
    w.Open("/dev/null");
    const auto s0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(OutputPlot(plot, 1));
    totalNs +=
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - s0).count();
  }
  w.Close();
  FreePaths(plot);
  const double pointNs = totalNs / state.iterations() / kPoints;
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["ns_per_point"] = pointNs;
  state.counters["tick_pump_ns"] = tickNs;
  state.counters["tick_pump_share"] = tickNs / pointNs;
}
BENCHMARK(BM_LinePoints)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

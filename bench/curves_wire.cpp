// Bytes on the wire per curve at equal largest deviation: fitted arcs (the
// walk in the full arc form, the tangent fitter in the compact form) against
// the best chord streams: the engine's adaptive chords (curve mode 2, its
// tolerance tuned to the arcs' deviation), the fewest chords any chord
// stream could use (each chord as long as the deviation allows, points in
// one comma list per path), and Inkscape's HPGL export at the flatness tuned
// to the tolerance (bench/data/inkscape_hpgl.txt, made by
// bench/inkscape_hpgl.py). Also the chords as 5-byte binary move frames.
//
//   build/curves_wire
//
// Every stream is written as an HPGL-like family 0 stream in data units
// (deviceScale 1, no decimals) and read back: the deviation is that of 400
// samples of each curve from what was cut in its cell.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/curve_sets.h"
#include "bench/text_stream.h"
#include "curves/curves.h"
#include "engine/vector_output.h"
#include "platform/api/files.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace {

// The layout bench/inkscape_hpgl.py uses too: a cell per curve.
constexpr double kCell = 50000;
constexpr int kPerRow = 20;
constexpr double kMargin = 1000;
constexpr int kFrameBytes = 5;  // a binary move frame

using benchtext::Polyline;

FitPoint At(const BezierSegment& c, double t) { return BezierPoint(c, t); }

// Lettering, and the sign curves whose control polygon spans 20 to 200 mm,
// each moved into its cell.
std::map<std::string, std::vector<BezierSegment>> WireCurves() {
  const auto sets = curve_sets::Load();
  std::map<std::string, std::vector<BezierSegment>> out;
  auto span = [](const BezierSegment& c) {
    const double w = std::max({c.x0, c.x1, c.x2, c.x3}) - std::min({c.x0, c.x1, c.x2, c.x3});
    const double h = std::max({c.y0, c.y1, c.y2, c.y3}) - std::min({c.y0, c.y1, c.y2, c.y3});
    return std::max(w, h);
  };
  auto add = [&](const std::string& name, const BezierSegment& c) {
    auto& v = out[name];
    const int i = static_cast<int>(v.size());
    const double dx = (i % kPerRow) * kCell + kMargin - std::min({c.x0, c.x1, c.x2, c.x3});
    const double dy = (i / kPerRow) * kCell + kMargin - std::min({c.y0, c.y1, c.y2, c.y3});
    v.push_back({c.x0 + dx, c.x1 + dx, c.x2 + dx, c.x3 + dx, c.y0 + dy, c.y1 + dy, c.y2 + dy,
                 c.y3 + dy});
  };
  if (auto it = sets.find("lettering"); it != sets.end())
    for (const auto& c : it->second) add("lettering", c);
  if (auto it = sets.find("sign"); it != sets.end())
    for (const auto& c : it->second)
      if (span(c) >= 2000 && span(c) <= 20000) add("curves20-200", c);
  return out;
}

PathRecord* PlotOf(const std::vector<BezierSegment>& curves) {
  PathRecord* head = nullptr;
  PathRecord* last = nullptr;
  for (const BezierSegment& c : curves) {
    PathRecord* path = NewPath();
    PointRecord* m = NewPoint();
    m->kind = 'M';
    m->x[0] = static_cast<int32_t>(c.x0);
    m->y[0] = static_cast<int32_t>(c.y0);
    AppendPoint(path, m);
    PointRecord* p = NewPoint();
    p->kind = 'C';
    const double xs[3] = {c.x1, c.x2, c.x3}, ys[3] = {c.y1, c.y2, c.y3};
    for (int k = 0; k < 3; ++k) {
      p->x[k] = static_cast<int32_t>(xs[k]);
      p->y[k] = static_cast<int32_t>(ys[k]);
    }
    AppendPoint(path, p);
    AppendPath(head, last, path);
  }
  PathBounds(head);
  return head;
}

// A family 0 job writing into a file, its pen lowered before arcs, with
// the chord length the chord modes take.
struct World : benchtext::TextJobWorld {
  World() : TextJobWorld("curves-wire") { gRecords->job->header->set(hdr::segmentLength, static_cast<int16_t>(50)); }
};

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

double LargestDeviation(const std::vector<BezierSegment>& curves, const std::string& text) {
  auto cells = benchtext::ReadStream(text, kCell, kPerRow);
  double worst = 0;
  for (size_t i = 0; i < curves.size(); ++i) {
    const auto& lines = cells[static_cast<int>(i)];
    for (int k = 0; k <= 400; ++k) {
      const FitPoint q = At(curves[i], k / 400.0);
      double best = 1e300;
      for (const Polyline& l : lines)
        for (size_t j = 1; j < l.size(); ++j)
          best = std::min(best, SegmentDistance(q.x, q.y, l[j - 1].first, l[j - 1].second,
                                                l[j].first, l[j].second));
      worst = std::max(worst, best);
    }
  }
  return worst;
}

struct Stream {
  double bytesPerCurve = 0;
  double deviation = 0;
  double piecesPerCurve = 0;  // arcs and lines, or chords
};

// The drawing through the engine with curve mode `mode` at tolerance bh.
Stream Engine(World& w, const std::vector<BezierSegment>& curves, int mode, double bh,
              int fitter, int form) {
  JobRecord& job = *gRecords->job;
  job.settings.bhMode = mode;
  job.settings.bhValue = bh;
  job.settings.cfFitter = fitter;
  job.settings.cfArcForm = form;
  PortRecord& port = *gRecords->port;
  port.portMode = kPortModeFile;
  port.fileHandle = FileCreate(w.path);
  PathRecord* plot = PlotOf(curves);
  OutputPlot(plot, 1);
  FreePaths(plot);
  FileClose(port.fileHandle);
  port.fileHandle = -1;
  std::ifstream f(w.path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Stream s;
  s.bytesPerCurve = static_cast<double>(text.size()) / curves.size();
  s.deviation = LargestDeviation(curves, text);
  // Pieces: arc commands and pen-down points after the first PD of a curve.
  long pieces = 0;
  std::stringstream in(text);
  std::string cmd;
  while (std::getline(in, cmd, ';')) {
    if (cmd.find("AA") != std::string::npos) ++pieces;
    if (cmd.find("PD") != std::string::npos && cmd.size() > 3) ++pieces;
  }
  s.piecesPerCurve = static_cast<double>(pieces) / curves.size();
  return s;
}

// Whether the chord from the curve point at a to the one at b, both rounded
// to whole units as a stream writes them, keeps the stretch within dev.
bool ChordFits(const BezierSegment& c, double a, double b, double dev) {
  const FitPoint p = At(c, a), q = At(c, b);
  const double px = std::round(p.x), py = std::round(p.y);
  const double qx = std::round(q.x), qy = std::round(q.y);
  for (int k = 1; k < 64; ++k) {
    const FitPoint r = At(c, a + (b - a) * k / 64);
    if (SegmentDistance(r.x, r.y, px, py, qx, qy) > dev) return false;
  }
  return true;
}

// The fewest chords: from each point the longest chord that keeps to dev
// (bisection on the parameter), written as one PU and one PD list per curve.
Stream FewestChords(const std::vector<BezierSegment>& curves, double dev, long* points) {
  std::string text;
  long n = 0;
  char buf[64];
  for (const BezierSegment& c : curves) {
    std::snprintf(buf, sizeof buf, "PU%.0f,%.0f;PD", std::round(c.x0), std::round(c.y0));
    text += buf;
    ++n;
    double a = 0;
    bool first = true;
    while (a < 1) {
      double lo = a, hi = 1;
      if (ChordFits(c, a, 1, dev)) {
        lo = 1;
      } else {
        for (int i = 0; i < 40; ++i) {
          const double mid = (lo + hi) / 2;
          (ChordFits(c, a, mid, dev) ? lo : hi) = mid;
        }
        if (lo <= a) lo = std::min(1.0, a + 1e-6);
      }
      const FitPoint q = At(c, lo);
      std::snprintf(buf, sizeof buf, "%s%.0f,%.0f", first ? "" : ",", std::round(q.x), std::round(q.y));
      text += buf;
      first = false;
      ++n;
      a = lo;
    }
    text += ";";
  }
  *points = n;
  Stream s;
  s.bytesPerCurve = static_cast<double>(text.size()) / curves.size();
  s.deviation = LargestDeviation(curves, text);
  s.piecesPerCurve = static_cast<double>(n - static_cast<long>(curves.size())) / curves.size();
  return s;
}

struct Inkscape {
  double bytesPerCurve = 0, deviation = 0;
};

std::map<std::pair<std::string, double>, Inkscape> LoadInkscape() {
  std::map<std::pair<std::string, double>, Inkscape> out;
  std::ifstream in(curve_sets::DataDir() + "/inkscape_hpgl.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name;
    double tol, flat;
    Inkscape r;
    f >> name >> tol >> flat >> r.bytesPerCurve >> r.deviation;
    if (f) out[{name, tol}] = r;
  }
  return out;
}

}  // namespace

int main() {
  const auto sets = WireCurves();
  if (sets.empty()) {
    std::fprintf(stderr, "curves_wire: %s/curves.txt is missing\n", curve_sets::DataDir().c_str());
    return 1;
  }
  const auto inkscape = LoadInkscape();
  World world;
  std::printf("bytes per curve (largest deviation on the wire, data units) with every stream\n"
              "tuned to stay within tol on the wire; ratio = compact arcs / best chord stream\n");
  std::printf("%-13s %4s | %-24s | %-24s | %-24s | %-18s | %-16s | %5s | %-22s | %s\n", "set", "tol",
              "walk, full form [bh]", "tangent, compact [bh]", "adaptive chords [bh]", "fewest chords",
              "Inkscape HPGL", "ratio", "binary: 5-byte frames", "tangent at bh = tol");
  for (const auto& [name, curves] : sets) {
    for (double tol : {2.0, 20.0}) {
      // Every stream at the largest tolerance asked for whose deviation on
      // the wire stays within tol. The wire deviation does not grow steadily
      // with it (centres and ends round to whole units, up to a unit or so),
      // so a bisection lands anywhere below the best: the tolerances are
      // tried from the top down on a fine grid instead.
      auto tuned = [&](int mode, int fitter, int form, double* bh) {
        for (double b = 4 * tol; b > 0.05; b /= 1.04) {
          Stream s = Engine(world, curves, mode, b, fitter, form);
          if (s.deviation <= tol) {
            *bh = b;
            return s;
          }
        }
        *bh = 0.05;
        return Engine(world, curves, mode, 0.05, fitter, form);
      };
      double walkBh, arcsBh, chordBh;
      const Stream walk = tuned(1, kFitWalk, 0, &walkBh);
      const Stream arcs = tuned(1, kFitTangent, 1, &arcsBh);
      const Stream adaptive = tuned(2, 0, 0, &chordBh);
      const Stream untuned = Engine(world, curves, 1, tol, kFitTangent, 1);
      long points = 0;
      const Stream fewest = FewestChords(curves, tol, &points);
      double best = std::min(adaptive.bytesPerCurve, fewest.bytesPerCurve);
      char ink[32] = "-";
      if (auto it = inkscape.find({name, tol}); it != inkscape.end()) {
        std::snprintf(ink, sizeof ink, "%6.1f (%5.2f)", it->second.bytesPerCurve, it->second.deviation);
        best = std::min(best, it->second.bytesPerCurve);
      }
      // A binary dialect sends every chord point as one frame; arcs have no
      // frame there and stay command lines.
      const double binary = static_cast<double>(points) * kFrameBytes / curves.size();
      std::printf("%-13s %4.0f | %6.1f (%5.2f) [%5.2f] | %6.1f (%5.2f) [%5.2f] | %6.1f (%5.2f) [%5.2f] | "
                  "%6.1f (%5.2f)    | %-16s | %5.2f | %5.1f B, ratio %5.2f | %6.1f (%5.2f)\n",
                  name.c_str(), tol, walk.bytesPerCurve, walk.deviation, walkBh, arcs.bytesPerCurve,
                  arcs.deviation, arcsBh, adaptive.bytesPerCurve, adaptive.deviation, chordBh,
                  fewest.bytesPerCurve, fewest.deviation, ink, arcs.bytesPerCurve / best, binary,
                  arcs.bytesPerCurve / binary, untuned.bytesPerCurve, untuned.deviation);
    }
  }
  return 0;
}

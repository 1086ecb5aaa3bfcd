// Shared by the vector output tests: an HPGL-like family 0 job on a scripted
// serial device, plot lists built from small tables, and stream comparison
// that names the first differing offset.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/vector_output.h"
#include "output/output.h"
#include "plotdata/plotdata.h"
#include "tests/output_test_fixture.h"

namespace vt {

// A point: kind letter, pair 0, and for curves pairs 1 and 2.
struct Pt {
  char kind;
  int32_t x0, y0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct PathSpec {
  std::vector<Pt> points;
  char kind = 'N';
};

// A plot list from the path descriptions, with the paths' boxes computed. The caller
// frees it (FreePaths).
inline PathRecord* MakePlot(const std::vector<PathSpec>& paths) {
  PathRecord* head = nullptr;
  PathRecord* last = nullptr;
  for (const PathSpec& want : paths) {
    PathRecord* path = NewPath();
    path->kind = want.kind;
    for (const Pt& p : want.points) {
      PointRecord* point = NewPoint();
      point->kind = p.kind;
      point->x[0] = p.x0;
      point->y[0] = p.y0;
      point->x[1] = p.x1;
      point->y[1] = p.y1;
      point->x[2] = p.x2;
      point->y[2] = p.y2;
      AppendPoint(path, point);
    }
    AppendPath(head, last, path);
  }
  PathBounds(head);
  return head;
}

inline std::string Text(const fake::Bytes& b) {
  return std::string(b.begin(), b.end());
}

// Empty when equal, else where and how they differ.
inline std::string FirstDifference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return "";
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  return "first difference at offset " + std::to_string(i) + ": actual \"" + actual.substr(i, 40) +
         "\", expected \"" + expected.substr(i, 40) + "\"";
}

using Polyline = std::vector<std::pair<double, double>>;

inline double DistanceToSegment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Distance from (x, y) to the nearest segment of the polyline.
inline double DistanceToPolyline(double x, double y, const Polyline& line) {
  double best = std::numeric_limits<double>::infinity();
  if (line.size() == 1) return std::hypot(x - line[0].first, y - line[0].second);
  for (size_t i = 1; i < line.size(); ++i) {
    best = std::min(best, DistanceToSegment(x, y, line[i - 1].first, line[i - 1].second,
                                            line[i].first, line[i].second));
  }
  return best;
}

}  // namespace vt

// Family 0 with PU / PD, "," and ";", whole device units equal to data units.
class VectorTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    HeaderBlock& h = *job().header;
    std::strcpy(h.text(hdr::penUp), "PU");
    std::strcpy(h.text(hdr::penDown), "PD");
    std::strcpy(h.text(hdr::separator), ",");
    std::strcpy(h.text(hdr::terminator), ";");
    h.set(hdr::scaleDivisor, 1.0f);
    h.set(hdr::segmentLength, int16_t{120});
    job().settings.ppFactor = 100.0;  // deviceScale 1
    job().deviceScale = 1.0;
    ASSERT_EQ(OpenFamily(0), 1);
    job().penState = 'X';
  }
  void TearDown() override {
    FreePaths(plot_);
    CloseOutput();
    OutputTest::TearDown();
  }
  // Everything sent so far (the serial buffer is flushed first).
  std::string Stream() {
    WriteCommByte("", 0, 1);
    return vt::Text(dev().received);
  }
  // Outputs the plot as one full plot; the list is freed at the end of the test.
  int Output(const std::vector<vt::PathSpec>& paths) {
    plot_ = vt::MakePlot(paths);
    return OutputPlot(plot_, 1);
  }
  // The part of the stream that starts with the first command of expected,
  // as long as expected; empty when that command is not there.
  std::string MovesLike(const std::string& expected) {
    std::string s = Stream();
    size_t at = s.find(expected.substr(0, expected.find(';') + 1));
    if (at == std::string::npos) return "";
    return s.substr(at, expected.size());
  }
  // What follows the moves of expected in the stream.
  std::string After(const std::string& expected) {
    std::string s = Stream();
    size_t at = s.find(expected);
    return at == std::string::npos ? "" : s.substr(at + expected.size());
  }

  PathRecord* plot_ = nullptr;
};

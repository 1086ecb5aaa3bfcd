// Curve output read back by independent readers: many random cubic curves go
// through OutputPlot, hp2xx (HPGL with AA arcs, and the chord modes) or rs274
// (G02/G03 arcs) reads the stream, and the cut is measured against the curve
// both ways. The readers are separate programs; without them the test skips.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "curves/curves.h"
#include "tests/support/process.h"
#include "tests/vector_test_support.h"

using vt::Polyline;
using vt::Pt;

namespace {

constexpr int32_t kCell = 40000;  // every curve has a grid cell of its own
constexpr int kCellsPerRow = 20;
constexpr double kRounding = 3.0;    // whole device units, angle texts, reader's arc chords
constexpr double kFaultRatio = 1.5;  // chord modes: deviation above 1.5 x bhValue is a fault

struct Curve {
  double x[4], y[4];
  const char* family;
};

double Rand(std::mt19937& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Random curves of every awkward kind, each inside its own cell.
std::vector<Curve> RandomCurves(int perKind, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Curve> out;
  auto add = [&](const char* family, double (*shape)(std::mt19937&, double*, double*)) {
    for (int i = 0; i < perKind; ++i) {
      Curve c{};
      c.family = family;
      shape(rng, c.x, c.y);
      const int cell = static_cast<int>(out.size());
      const double ox = (cell % kCellsPerRow) * kCell + 5000.0;
      const double oy = (cell / kCellsPerRow) * kCell + 5000.0;
      for (int k = 0; k < 4; ++k) {
        c.x[k] = std::round(c.x[k] + ox);
        c.y[k] = std::round(c.y[k] + oy);
      }
      out.push_back(c);
    }
  };
  add("s-shape", [](std::mt19937& r, double* x, double* y) {
    const double s = Rand(r, 500, 20000);
    x[0] = 0, y[0] = 12000, x[3] = s, y[3] = Rand(r, -0.3, 0.3) * s + s / 2 + 12000;
    x[1] = Rand(r, 0.1, 0.6) * s, y[1] = Rand(r, 0.3, 1.0) * s + 12000;
    x[2] = Rand(r, 0.4, 0.9) * s, y[2] = Rand(r, -0.5, 0.2) * s + 12000;
    return 0.0;
  });
  add("loop", [](std::mt19937& r, double* x, double* y) {
    const double s = Rand(r, 500, 10000);
    x[0] = 15000, y[0] = 0, x[3] = Rand(r, 0.1, 0.4) * s + 15000, y[3] = 0;
    x[1] = Rand(r, 1.0, 1.5) * s + 15000, y[1] = Rand(r, 0.5, 1.2) * s;
    x[2] = Rand(r, -1.2, -0.5) * s + 15000, y[2] = Rand(r, 0.5, 1.2) * s;
    return 0.0;
  });
  add("cusp", [](std::mt19937& r, double* x, double* y) {
    const double s = Rand(r, 500, 15000);
    x[0] = 0, y[0] = 0, x[3] = s, y[3] = 0;
    x[1] = s + Rand(r, -0.02, 0.02) * s, y[1] = s;
    x[2] = Rand(r, -0.02, 0.02) * s, y[2] = s;
    return 0.0;
  });
  add("near-straight", [](std::mt19937& r, double* x, double* y) {
    const double s = Rand(r, 2000, 25000);
    const double a = Rand(r, 0, 6.28);
    const double b1 = Rand(r, -40, 40), b2 = Rand(r, -40, 40);
    const double px[4] = {-s / 2, -s / 6, s / 6, s / 2}, py[4] = {0, b1, b2, 0};
    for (int k = 0; k < 4; ++k) {
      x[k] = px[k] * std::cos(a) - py[k] * std::sin(a) + 15000;
      y[k] = px[k] * std::sin(a) + py[k] * std::cos(a) + 15000;
    }
    return 0.0;
  });
  add("tiny", [](std::mt19937& r, double* x, double* y) {
    for (int k = 0; k < 4; ++k) x[k] = Rand(r, 0, 60), y[k] = Rand(r, 0, 60);
    return 0.0;
  });
  // Circular arcs in the usual four-point form, their handles a few units
  // off: the fitter's single-arc shortcut takes them.
  add("arc", [](std::mt19937& r, double* x, double* y) {
    const double radius = Rand(r, 300, 14000), sweep = Rand(r, 0.3, 1.57);
    const double a0 = Rand(r, 0, 6.28), k = 4.0 / 3.0 * std::tan(sweep / 4) * radius;
    const double cx = 15000, cy = 15000, a1 = a0 + sweep;
    x[0] = cx + radius * std::cos(a0), y[0] = cy + radius * std::sin(a0);
    x[3] = cx + radius * std::cos(a1), y[3] = cy + radius * std::sin(a1);
    const double k1 = k + Rand(r, -6, 6), k2 = k + Rand(r, -6, 6);
    x[1] = x[0] - k1 * std::sin(a0), y[1] = y[0] + k1 * std::cos(a0);
    x[2] = x[3] + k2 * std::sin(a1), y[2] = y[3] - k2 * std::cos(a1);
    return 0.0;
  });
  add("long", [](std::mt19937& r, double* x, double* y) {
    for (int k = 0; k < 4; ++k) x[k] = Rand(r, 0, 30000), y[k] = Rand(r, 0, 30000);
    return 0.0;
  });
  // Curves that run back along themselves, loops and S-bends, fixed: the
  // turn-around once lost a 1.6 mm spur.
  struct Fixed {
    const char* family;
    double x[4], y[4];
  };
  const Fixed fixed[] = {
      {"turn-around", {9203, 8616, 10384, 10116}, {57081, 56483, 58517, 57541}},
      {"cusp", {0, 10000, 0, 10000}, {0, 6000, 6000, 0}},
      {"loop", {0, 15000, -5000, 3000}, {0, 8000, 8000, 0}},
      {"tight loop", {0, 3000, -2000, 500}, {0, 2500, 2500, 0}},
      {"S-bend", {0, 4000, 6000, 10000}, {0, 5000, -5000, 0}},
      {"S-bend, parallel ends", {0, 5000, 5000, 10000}, {0, 0, 3000, 3000}},
  };
  for (const Fixed& f : fixed) {
    Curve c{};
    c.family = f.family;
    const double minX = *std::min_element(f.x, f.x + 4), minY = *std::min_element(f.y, f.y + 4);
    const int cell = static_cast<int>(out.size());
    const double ox = (cell % kCellsPerRow) * kCell + 5000.0 - minX;
    const double oy = (cell / kCellsPerRow) * kCell + 5000.0 - minY;
    for (int k = 0; k < 4; ++k) c.x[k] = f.x[k] + ox, c.y[k] = f.y[k] + oy;
    out.push_back(c);
  }
  return out;
}

// B(t) of a curve.
std::pair<double, double> At(const Curve& c, double t) {
  const double u = 1 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b0 * c.x[0] + b1 * c.x[1] + b2 * c.x[2] + b3 * c.x[3],
          b0 * c.y[0] + b1 * c.y[1] + b2 * c.y[2] + b3 * c.y[3]};
}

Polyline Samples(const Curve& c, int n) {
  Polyline s;
  for (int k = 0; k <= n; ++k) s.push_back(At(c, static_cast<double>(k) / n));
  return s;
}

// Distance from (x, y) to the curve: every local minimum among 1024 samples
// is refined by a golden-section search (a loop can bring another branch
// nearer at the samples than the true nearest point).
double DistanceToCurve(const Curve& c, double x, double y) {
  auto dist = [&](double t) {
    auto q = At(c, t);
    return std::hypot(q.first - x, q.second - y);
  };
  constexpr int kCoarse = 1024;
  std::vector<double> d(kCoarse + 1);
  for (int k = 0; k <= kCoarse; ++k) d[k] = dist(static_cast<double>(k) / kCoarse);
  double best = *std::min_element(d.begin(), d.end());
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int k = 0; k <= kCoarse; ++k) {
    if ((k > 0 && d[k - 1] < d[k]) || (k < kCoarse && d[k + 1] < d[k])) continue;
    double lo = std::max(0.0, (k - 1.0) / kCoarse), hi = std::min(1.0, (k + 1.0) / kCoarse);
    for (int i = 0; i < 50; ++i) {
      const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
      if (dist(a) < dist(b))
        hi = b;
      else
        lo = a;
    }
    best = std::min(best, dist((lo + hi) / 2));
  }
  return best;
}

int CellOf(double x, double y) {
  return static_cast<int>(std::floor(y / kCell)) * kCellsPerRow +
         static_cast<int>(std::floor(x / kCell));
}

// Runs a reader program on a file, for at most a minute: its standard output,
// followed by its error output when asked. True when it ended well.
bool RunReader(const std::vector<std::string>& args, std::string* out, bool withErrors = false) {
  const std::string base = fake::WindowsDir() + "/reader";
  const int code = proc::Run(args, base, 60000);
  *out += proc::ReadWhole(base + ".out");
  if (withErrors) *out += proc::ReadWhole(base + ".err");
  return code == 0;
}

bool HaveProgram(const char* path) {
  return ::access(path, X_OK) == 0;
}

std::string TempFile(const std::string& name, const std::string& text) {
  std::string path = fake::WindowsDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// hp2xx's HPGL output: "PU x,y;" starts a polyline, "PD x,y;" extends it.
std::vector<Polyline> ReadHp2xx(const std::string& text) {
  std::vector<Polyline> lines;
  std::stringstream in(text);
  std::string cmd;
  while (std::getline(in, cmd, ';')) {
    while (!cmd.empty() && std::isspace(static_cast<unsigned char>(cmd[0]))) cmd.erase(0, 1);
    double x, y;
    if (cmd.rfind("PU", 0) == 0 && std::sscanf(cmd.c_str() + 2, "%lf,%lf", &x, &y) == 2) {
      lines.push_back({{x, y}});
    } else if (cmd.rfind("PD", 0) == 0 && std::sscanf(cmd.c_str() + 2, "%lf,%lf", &x, &y) == 2) {
      if (lines.empty()) lines.push_back({{0, 0}});
      lines.back().push_back({x, y});
    }
  }
  return lines;
}

// rs274's canonical calls, in data units: traverses start a polyline, feeds
// extend it, arcs are walked in steps of at most half a degree.
std::vector<Polyline> ReadRs274(const std::string& text, double unitsPerMm, std::string* error) {
  std::vector<Polyline> lines;
  double cx = 0, cy = 0;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    double a[6];
    int rot;
    size_t at;
    if ((at = line.find("STRAIGHT_TRAVERSE(")) != std::string::npos &&
        std::sscanf(line.c_str() + at + 18, "%lf, %lf", &a[0], &a[1]) == 2) {
      cx = a[0] * unitsPerMm, cy = a[1] * unitsPerMm;
      lines.push_back({{cx, cy}});
    } else if ((at = line.find("STRAIGHT_FEED(")) != std::string::npos &&
               std::sscanf(line.c_str() + at + 14, "%lf, %lf", &a[0], &a[1]) == 2) {
      cx = a[0] * unitsPerMm, cy = a[1] * unitsPerMm;
      if (lines.empty()) lines.push_back({{0, 0}});
      lines.back().push_back({cx, cy});
    } else if ((at = line.find("ARC_FEED(")) != std::string::npos &&
               std::sscanf(line.c_str() + at + 9, "%lf, %lf, %lf, %lf, %d", &a[0], &a[1], &a[2],
                           &a[3], &rot) == 5) {
      const double ex = a[0] * unitsPerMm, ey = a[1] * unitsPerMm;
      const double mx = a[2] * unitsPerMm, my = a[3] * unitsPerMm;
      double a0 = std::atan2(cy - my, cx - mx), a1 = std::atan2(ey - my, ex - mx);
      const double r0 = std::hypot(cx - mx, cy - my), r1 = std::hypot(ex - mx, ey - my);
      double sweep = a1 - a0;
      if (rot > 0 && sweep <= 0) sweep += 2 * M_PI;
      if (rot < 0 && sweep >= 0) sweep -= 2 * M_PI;
      sweep += (rot > 0 ? 1 : -1) * 2 * M_PI * (std::abs(rot) - 1);
      const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 360))));
      if (lines.empty()) lines.push_back({{cx, cy}});
      for (int k = 1; k <= n; ++k) {
        const double f = static_cast<double>(k) / n;
        const double r = r0 + (r1 - r0) * f;
        lines.back().push_back(
            {mx + r * std::cos(a0 + sweep * f), my + r * std::sin(a0 + sweep * f)});
      }
      cx = ex, cy = ey;
    } else if (line.find("rror") != std::string::npos ||
               line.find("differs") != std::string::npos) {
      *error += line + "\n";
    }
  }
  return lines;
}

// The fitter's own pieces of a curve (for the points it tests), and the
// largest radius among its arcs.
std::vector<std::pair<double, double>>& PieceEnds() {
  static std::vector<std::pair<double, double>> ends;
  return ends;
}
double& LargestRadius() {
  static double r;
  return r;
}
int32_t RecordPiece(int32_t first, int32_t count, int32_t kind, ArcBuffer& arcs, double*) {
  const ArcRecord& last = arcs.slot[kind == kPieceStraight ? first + 1 : first + count - 1];
  PieceEnds().push_back({last.endX, last.endY});
  if (kind != kPieceStraight) {
    for (int i = first; i < first + count; ++i) {
      LargestRadius() = std::max(LargestRadius(), arcs.slot[i].radius);
    }
  }
  return 1;
}

// Parameter of the curve point nearest to p, searched from t0 on.
double NearestParameter(const Curve& c, double px, double py, double t0) {
  double best = t0, bestD = 1e300;
  for (int k = 0; k <= 4000; ++k) {
    const double t = t0 + (1 - t0) * k / 4000.0;
    auto q = At(c, t);
    const double d = std::hypot(q.first - px, q.second - py);
    if (d < bestD) bestD = d, best = t;
  }
  return best;
}

// The sample points of the fitter's pieces (quarter points of each piece).
Polyline TestedPoints(const Curve& c, double tolerance, int32_t method) {
  FitState fit{};
  FitInit(fit);
  FitSetTolerances(fit, tolerance, 0.0001);
  FitSetMethod(fit, method);
  BezierSegment seg{c.x[0], c.x[1], c.x[2], c.x[3], c.y[0], c.y[1], c.y[2], c.y[3]};
  ArcBuffer arcs{};
  PieceEnds().clear();
  LargestRadius() = 0;
  Polyline tested;
  if (!FitCurve(fit, seg, arcs, RecordPiece) || PieceEnds().size() < 2) return tested;
  double t0 = 0;
  for (auto& e : PieceEnds()) {
    const double t1 = NearestParameter(c, e.first, e.second, t0);
    for (int q = 1; q <= 3; ++q) tested.push_back(At(c, t0 + (t1 - t0) * q / 4));
    t0 = t1;
  }
  return tested;
}

struct Measure {
  double worstTested = 0;  // / tolerance, at the fitter's sample points
  double worstCurveToCut = 0;
  double worstCutToCurve = 0;
  double worstEnd = 0;  // data units
  const char* worstFamily = "";
  int curves = 0;
};

// Measures every curve against the polylines of its cell.
// How many chords the chord modes give a curve whose count follows from
// its control polygon (mode 0 always, modes 2 and 5 up to 800 units); 0 when
// the tolerance decides (the fitting modes and the adaptive chords).
int ChordCount(const Curve& c, int mode, int segment) {
  double len = 0;
  for (int k = 1; k < 4; ++k) len += std::hypot(c.x[k] - c.x[k - 1], c.y[k] - c.y[k - 1]);
  int n = static_cast<int>(len / segment);
  if (mode == 2 || mode == 5) {
    if (len > 800) return 0;
    n *= len <= 600 ? 4 : 3;
  } else if (mode == 0) {
    n *= len < 500 ? 3 : len < 1000 ? 2 : 1;
  } else {
    return 0;
  }
  return std::max(n, 1);
}

// Measures every curve against the polylines of its cell. Curves whose chord
// count is fixed by their length are held to what that many chords can do.
void MeasureCuts(const std::vector<Curve>& curves, const std::vector<Polyline>& lines,
                 double tolerance, int mode, int segment, Measure* m, int32_t method = kFitWalk) {
  const bool fitted = mode == 1 || mode == 8 || mode == 9;
  std::map<int, std::vector<Polyline>> linesOf;
  for (const Polyline& l : lines) {
    if (l.size() < 2) continue;
    linesOf[CellOf(l[0].first, l[0].second)].push_back(l);
  }
  for (size_t i = 0; i < curves.size(); ++i) {
    const Curve& c = curves[i];
    SCOPED_TRACE(std::string("curve ") + std::to_string(i) + " (" + c.family + ")");
    const std::vector<Polyline>& cut = linesOf[static_cast<int>(i)];
    ASSERT_FALSE(cut.empty()) << "nothing was cut";
    auto toCut = [&](double x, double y) {
      double d = 1e300;
      for (const Polyline& l : cut) d = std::min(d, vt::DistanceToPolyline(x, y, l));
      return d;
    };
    double curveToCut = 0, cutToCurve = 0;
    for (auto& p : Samples(c, 1500)) curveToCut = std::max(curveToCut, toCut(p.first, p.second));
    for (const Polyline& l : cut) {
      for (auto& p : l) cutToCurve = std::max(cutToCurve, DistanceToCurve(c, p.first, p.second));
    }
    const Polyline tested = fitted ? TestedPoints(c, tolerance, method) : Polyline{};
    // An arc command gives its angle to 0.001 degree and hp2xx draws it in
    // 1 degree chords: both grow with the radius (9 units at 10 m).
    const double slack = kRounding + (fitted ? 5e-5 * LargestRadius() : 0.0);
    const auto& last = cut.back().back();
    const double end = std::hypot(last.first - c.x[3], last.second - c.y[3]);
    EXPECT_LE(end, kRounding) << "the cut ends at the curve's end";
    if (fitted) {
      for (auto& q : tested) {
        const double d = toCut(q.first, q.second);
        EXPECT_LE(d, tolerance + slack)
            << "at a point the fitter tested: " << q.first << "," << q.second;
        m->worstTested = std::max(m->worstTested, d / tolerance);
      }
    }
    if (const int n = ChordCount(c, mode, segment)) {
      // The same number of chords between exact curve points.
      Polyline ideal;
      for (int k = 0; k <= n; ++k) ideal.push_back(At(c, static_cast<double>(k) / n));
      double bound = 0;
      for (auto& p : Samples(c, 1500)) {
        bound = std::max(bound, vt::DistanceToPolyline(p.first, p.second, ideal));
      }
      EXPECT_LE(curveToCut, bound + slack) << n << " chords";
      EXPECT_LE(cutToCurve, slack) << n << " chords";
      continue;
    }
    // Fitted curves keep the tolerance itself, short of what the device and
    // the reader round; the chord modes are held to a share beyond it.
    const double ratio = fitted ? 1.0 : kFaultRatio;
    EXPECT_LE(curveToCut, ratio * tolerance + slack) << "curve to cut";
    EXPECT_LE(cutToCurve, ratio * tolerance + slack) << "cut to curve";
    if (curveToCut / tolerance > m->worstCurveToCut) m->worstFamily = c.family;
    m->worstCurveToCut = std::max(m->worstCurveToCut, curveToCut / tolerance);
    m->worstCutToCurve = std::max(m->worstCutToCurve, cutToCurve / tolerance);
    m->worstEnd = std::max(m->worstEnd, end);
    ++m->curves;
  }
}

std::vector<vt::PathSpec> PlotOf(const std::vector<Curve>& curves) {
  std::vector<vt::PathSpec> paths;
  for (const Curve& c : curves) {
    auto i = [](double v) { return static_cast<int32_t>(v); };
    paths.push_back({{{'M', i(c.x[0]), i(c.y[0])},
                      {'C', i(c.x[1]), i(c.y[1]), i(c.x[2]), i(c.y[2]), i(c.x[3]), i(c.y[3])}}});
  }
  return paths;
}

struct OracleCase {
  int mode;
  double tolerance;
  int fitter = 0;   // option CF: 1 the tangent fitter
  int arcForm = 0;  // 1 the compact arc form
};

class VectorOracle : public VectorTest, public ::testing::WithParamInterface<OracleCase> {
 protected:
  void Report(const char* what, const Measure& m) {
    std::printf(
        "[ oracle ] %s: %d curves held to bhValue; largest deviation / bhValue: tested points "
        "%.3f, "
        "curve to cut %.3f (%s), cut to curve %.3f; largest end miss %.2f units\n",
        what, m.curves, m.worstTested, m.worstCurveToCut, m.worstFamily, m.worstCutToCurve,
        m.worstEnd);
    RecordProperty("curveToCut", std::to_string(m.worstCurveToCut));
  }
};

// HPGL stream, read back by hp2xx: mode 1 arcs (AA with a 1 degree chord
// angle for the reader) and the chord modes 0, 2 and 5.
TEST_P(VectorOracle, Hp2xxReadsCutsWithinTheTolerance) {
  if (!HaveProgram("/usr/bin/hp2xx")) GTEST_SKIP() << "hp2xx is not installed";
  const int mode = GetParam().mode;
  DeviceSettings& s = job().settings;
  s.bhMode = mode;
  s.bhValue = GetParam().tolerance;
  s.cfFitter = GetParam().fitter;
  s.cfArcForm = GetParam().arcForm;
  std::strcpy(s.bhName, "AA");
  // An arc is drawn with the pen as it is: the description puts it down first.
  s.icGiven = 1;
  s.icValue = 2;
  std::strcpy(s.icName1, "PD");
  job().header->set(hdr::segmentLength, int16_t{50});
  const std::vector<Curve> curves = RandomCurves(12, 1234 + mode);
  ASSERT_EQ(Output(PlotOf(curves)), 1);
  const std::string path = TempFile("oracle.hpgl", "IN;SP1;" + Stream() + "PU;");
  std::string read;
  ASSERT_TRUE(RunReader(
      {"/usr/bin/hp2xx", "-q", "-t", "-x0", "-y0", "-X40000", "-Y40000", "-m", "hpgl", "-f", "-", path},
      &read));
  Measure m;
  MeasureCuts(curves, ReadHp2xx(read), s.bhValue, mode, job().header->segmentLength(), &m,
              s.cfFitter);
  Report(("hp2xx, mode " + std::to_string(mode) + ", bhValue " +
          std::to_string(static_cast<int>(s.bhValue)) + ", CF " + std::to_string(s.cfFitter) + "," +
          std::to_string(s.cfArcForm))
             .c_str(),
         m);
}

INSTANTIATE_TEST_SUITE_P(Modes, VectorOracle,
                         ::testing::Values(OracleCase{1, 20}, OracleCase{1, 5}, OracleCase{1, 2},
                                           OracleCase{1, 20, 1}, OracleCase{1, 2, 1},
                                           OracleCase{1, 20, 1, 1}, OracleCase{1, 2, 1, 1},
                                           OracleCase{0, 20}, OracleCase{2, 20}, OracleCase{2, 5},
                                           OracleCase{5, 20}));

// G-code stream in millimetres with G02/G03 and centres relative to the
// start, read back by rs274, which rejects arcs whose radii disagree.
class VectorGcodeOracle : public VectorTest,
                          public ::testing::WithParamInterface<std::pair<int, int>> {};

// The reader itself must refuse an arc whose end is off its circle, or its
// silence would prove nothing.
TEST_F(VectorTest, Rs274RefusesAnArcOffItsCircle) {
  if (!HaveProgram("/usr/bin/rs274")) GTEST_SKIP() << "rs274 is not installed";
  const std::string path =
      TempFile("bad.ngc", "G21 G17 G90 F1000\nG0 X10 Y0\nG3 X0 Y10.2 I-10 J0\nM2\n");
  std::string read, errors;
  RunReader({"/usr/bin/rs274", "-g", path}, &read, true);
  ReadRs274(read, 100.0, &errors);
  EXPECT_NE(errors, "") << read;
}

TEST_P(VectorGcodeOracle, Rs274ReadsArcCutsWithinTheTolerance) {
  if (!HaveProgram("/usr/bin/rs274")) GTEST_SKIP() << "rs274 is not installed";
  const int mode = GetParam().first;
  HeaderBlock& h = *job().header;
  std::strcpy(h.text(hdr::penUp), "G0");
  std::strcpy(h.text(hdr::penDown), "G1");
  std::strcpy(h.text(hdr::beforeX), " X");
  std::strcpy(h.text(hdr::separator), " Y");
  std::strcpy(h.text(hdr::terminator), "\n");
  h.set(hdr::decimals, int16_t{3});
  job().settings.ppFactor = 1.0;  // 0.01 mm per data unit: millimetres
  DeviceSettings& s = job().settings;
  s.bhMode = mode;
  s.bhValue = 20;
  s.cfFitter = GetParam().second;
  std::strcpy(s.bhName1, "G3");
  std::strcpy(s.bhName2, "G2");
  const std::vector<Curve> curves = RandomCurves(8, 77);
  ASSERT_EQ(Output(PlotOf(curves)), 1);
  // Mode 8 gives absolute centres (G90.1), mode 9 centres from the start.
  const std::string program = std::string("G21 G17 G90 G94 F1000") + (mode == 8 ? " G90.1" : "") +
                              "\n" + Stream() + "\nM2\n";
  const std::string path = TempFile("oracle.ngc", program);
  std::string read;
  RunReader({"/usr/bin/rs274", "-g", path}, &read, true);
  std::string errors;
  const std::vector<Polyline> lines = ReadRs274(read, 100.0, &errors);
  EXPECT_EQ(errors, "") << "rs274 refused the stream";
  Measure m;
  MeasureCuts(curves, lines, s.bhValue, mode, job().header->segmentLength(), &m, s.cfFitter);
  std::printf(
      "[ oracle ] rs274, mode %d: %d curves held to bhValue; largest deviation / bhValue: tested "
      "points "
      "%.3f, curve to cut %.3f (%s), cut to curve %.3f; largest end miss %.2f units\n",
      mode + 10 * s.cfFitter, m.curves, m.worstTested, m.worstCurveToCut, m.worstFamily, m.worstCutToCurve,
      m.worstEnd);
}

INSTANTIATE_TEST_SUITE_P(Modes, VectorGcodeOracle,
                         ::testing::Values(std::pair{8, 0}, std::pair{9, 0}, std::pair{8, 1},
                                           std::pair{9, 1}));

}  // namespace

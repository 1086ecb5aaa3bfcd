// Vector output: the path walk of one plot and the knife features of every
// pen move. All state is in the JobRecord and the PcRecord.
#include "engine/vector_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "curves/curves.h"
#include "engine/arc_emit.h"
#include "engine/device_start.h"
#include "engine/moves.h"
#include "numbers/numbers.h"
#include "output/output.h"
#include "platform/api/messages.h"
#include "plotdata/plotdata.h"
#include "records/operating_modes.h"
#include "records/records.h"
#include "records/window_commands.h"
#include "records/text_field.h"

namespace {

constexpr double kFlatLimit = 0.0001;
constexpr double kStraightAngle = 3.14159;   // the angle taken when two moves are perpendicular
constexpr double kCutAfterPlotLift = 200.0;  // data units added to the y origin
constexpr double kOffsetLimit = 1e8;         // data units (1 km)
constexpr double kDragShortMove = 10.0;      // drag knife ignores moves shorter in x and y
constexpr double kMarkHalf = 10.0;           // half size of the cross and square marks
// Adaptive flattening: parameter step unit, and how often the half step may
// be halved again before a chord is taken as it is.
constexpr double kAdaptiveStep = 1.0 / 150.0;
constexpr int kAdaptiveHalvings = 10;
constexpr double kArcEndMiss = 1.0;  // data units an arc may stop short of its end
constexpr double kPi = 3.14159265358979323846;
// Control polygon lengths that pick the number of chords.
constexpr double kAdaptiveAbove = 800.0;
constexpr double kModeTwoFourfoldUpTo = 600.0;
constexpr double kModeZeroThreefoldBelow = 500.0;
constexpr double kModeZeroTwofoldBelow = 1000.0;

JobRecord& Job() {
  return *gRecords->job;
}
DeviceSettings& Opt() {
  return gRecords->job->settings;
}

bool AtCurrent(double x, double y) {
  return x == Job().currentX && y == Job().currentY;
}

// Sends the texts a and b as one line. Returns 1, or 0 when lineFeed failed.
int SendLine(std::string_view a, std::string_view b) {
  char* line = gRecords->port->lineBuffer;
  const size_t size = sizeof gRecords->port->lineBuffer;
  const size_t la = CopyText(line, size, a);
  CopyText(line + la, size - la, b);
  return lineFeed() < 0 ? 0 : 1;
}

// An option's name field, which need not hold a terminator.
template <size_t N>
std::string_view Name(const char (&field)[N]) {
  return FieldText(field, N);
}

// The signed turn from direction (lx, ly) to (nx, ny), as the knife features
// measure it; kStraightAngle when the two are perpendicular (or one is zero).
double TurnAngle(double nx, double ny, double lx, double ly) {
  const double dot = nx * lx + ny * ly;
  if (dot == 0) return kStraightAngle;
  return std::atan2(nx * ly - ny * lx, dot);
}

// Unit vector from a to b; (0, 0) when they coincide.
void UnitVector(double ax, double ay, double bx, double by, double* ux, double* uy) {
  const double dx = bx - ax, dy = by - ay;
  const double d = std::hypot(dx, dy);
  if (d > 0) {
    *ux = dx / d;
    *uy = dy / d;
  } else {
    *ux = *uy = 0;
  }
}

// ---- step 1/2 of a move: repeat filter and the third axis ----

// Returns 1 when the move is done (dropped or finished), 0 to go on, -1 when
// the pen change of the third axis failed.
int FilterMove(double x, double y, char pen) {
  JobRecord& job = Job();
  const DeviceSettings& opt = Opt();
  if (!opt.threeD) {
    if (pen == job.penState && AtCurrent(x, y)) return 1;
    if (opt.emMode == kEmDropLiftInPlace && pen == 'U' && AtCurrent(x, y)) {
      if (!job.originLiftSent && x == 0 && y == 0) {
        job.originLiftSent = 1;
        return 0;
      }
      job.firstPenDown = 1;
      return 1;
    }
    return 0;
  }
  const char state = job.penState;
  if ((state == 'U' || state == 'D' || state == 'X') && job.lastPen3D) {
    if (pen != job.lastPen3D) {
      if (pen == 'U' && opt.emMode == kEmDropLiftInPlace && AtCurrent(x, y)) {
        job.penState = job.lastPen3D = 'U';
        return 1;
      }
      // The pen change goes out in place before the move itself.
      const int r = WriteMove(std::trunc(job.currentX), std::trunc(job.currentY), pen);
      job.penState = job.lastPen3D = pen;
      if (!r) return -1;
    }
    if (pen == 'U' && AtCurrent(x, y)) return 1;
    return 0;
  }
  if (opt.emMode == kEmDropLiftInPlace && pen == 'U' && AtCurrent(x, y)) return 1;
  job.lastPen3D = pen;
  return 0;
}

// ---- dashed cutting ----

int DashMark(double px, double py, int mode) {
  int r = 1;
  switch (mode) {
    case kPcDash:
      r = WriteMove(px, py, 'D');
      break;
    case kPcDot:
      WriteMove(px, py, 'D');
      r = WriteMove(px, py, 'U');
      break;
    case kPcCross:
      WriteMove(px - kMarkHalf, py + kMarkHalf, 'U');
      WriteMove(px + kMarkHalf, py - kMarkHalf, 'D');
      WriteMove(px - kMarkHalf, py - kMarkHalf, 'U');
      r = WriteMove(px + kMarkHalf, py + kMarkHalf, 'D');
      break;
    default:  // kPcSquare and anything else
      WriteMove(px - kMarkHalf, py + kMarkHalf, 'U');
      WriteMove(px + kMarkHalf, py + kMarkHalf, 'D');
      WriteMove(px + kMarkHalf, py - kMarkHalf, 'D');
      WriteMove(px - kMarkHalf, py - kMarkHalf, 'D');
      r = WriteMove(px - kMarkHalf, py + kMarkHalf, 'D');
      break;
  }
  return r;
}

int DashedMove(double x, double y, char pen) {
  JobRecord& job = Job();
  PcRecord& pc = *gRecords->pc;
  if (pen != 'D') {
    job.dashRun = 0;
    const int r = WriteMove(x, y, 'U');
    pc.pcState = 1;
    job.currentX = x;
    job.currentY = y;
    return r;
  }
  const double sx = job.currentX, sy = job.currentY;
  const double wx = x - sx, wy = y - sy;
  const double len = std::hypot(wx, wy);
  if (len == 0) return WriteMove(x, y, 'D');

  double lx, ly;
  UnitVector(job.previousX, job.previousY, sx, sy, &lx, &ly);
  const double angle = TurnAngle(wx / len, wy / len, lx, ly);
  if (pc.pcState == 0 && std::fabs(angle) > pc.pcAngle) {
    pc.pcState = 1;  // a corner always starts with a cut
    job.dashRun = 0;
  }

  const double cutLength = pc.pcDistance1, gapLength = pc.pcDistance2;
  const bool exactCuts = pc.pcState == 1;
  bool cut = pc.pcState == 1;
  double s = 0;
  int r = 1;
  int idle = 0;  // elements in a row that did not advance
  while (s < len) {
    double step;
    if (cut) {
      step = pc.pcMode == kPcDash ? std::min(cutLength - job.dashRun, len - s) : 0.0;
      step = std::max(step, 0.0);  // a run left by other option values restarts
      s += step;
      double px, py;
      if (exactCuts) {
        px = sx + wx * s / len;
        py = sy + wy * s / len;
      } else {
        px = sx + std::trunc(wx * s / len);
        py = sy + std::trunc(wy * s / len);
      }
      r = DashMark(px, py, pc.pcMode);
      pc.pcState = 1;
      job.dashRun += step;
      if (job.dashRun >= cutLength) job.dashRun = 0;
    } else {
      step = std::max(std::min(gapLength - job.dashRun, len - s), 0.0);
      s += step;
      r = WriteMove(sx + std::trunc(wx * s / len), sy + std::trunc(wy * s / len), 'U');
      pc.pcState = 0;
      job.dashRun += step;
      if (job.dashRun >= gapLength) job.dashRun = 0;
    }
    cut = !cut;
    // Lengths of 0 or below would repeat the same spot for ever: the rest of
    // the line is then cut plainly (marks: travelled with the pen up).
    idle = step > 0 ? 0 : idle + 1;
    if (idle >= 2) {
      r = WriteMove(x, y, pc.pcMode == kPcDash ? 'D' : 'U');
      break;
    }
  }
  job.currentX = x;
  job.currentY = y;
  return r;
}

// ---- drag knife ----

int DragKnifeMove(double x, double y, char pen, bool* directionsDone) {
  JobRecord& job = Job();
  const SmRecord& sm = *gRecords->sm;
  const double cx = job.currentX, cy = job.currentY;
  if (std::fabs(x - cx) < kDragShortMove && std::fabs(y - cy) < kDragShortMove) {
    // Too short to steer the knife: the directions stay. The pen state
    // follows the move, so that a figure starting next to the last one
    // is still recognised when it closes.
    const int r = WriteMove(x, y, pen);
    job.penState = pen;
    *directionsDone = true;
    return r;
  }
  const double o = sm.smCount, a = sm.smValue;
  UnitVector(cx, cy, x, y, &job.newDirX, &job.newDirY);
  const double phi = TurnAngle(job.newDirX, job.newDirY, job.lastDirX, job.lastDirY);
  int r;
  if (pen == 'D') {
    if (job.penState == 'U' || (job.penState == 'D' && job.firstDirX == 0 && job.firstDirY == 0)) {
      job.pathStartX = cx;
      job.pathStartY = cy;
      job.firstDirX = job.newDirX;
      job.firstDirY = job.newDirY;
    }
    if (job.penState == 'D' && std::fabs(phi) > a) {
      DragKnifeCorner(cx, cy, job.lastDirX, job.lastDirY, job.newDirX, job.newDirY, phi);
    }
    r = WriteMove(x, y, 'D');
  } else {
    if (job.penState == 'D') {
      if (cx == job.pathStartX && cy == job.pathStartY) {  // a closed figure
        const double psi = TurnAngle(job.firstDirX, job.firstDirY, job.lastDirX, job.lastDirY);
        if (std::fabs(psi) > a && !DragKnifeCorner(cx, cy, job.lastDirX, job.lastDirY,
                                                   job.firstDirX, job.firstDirY, psi)) {
          return 0;
        }
        if (!WriteMove(std::trunc(cx + o * job.firstDirX), std::trunc(cy + o * job.firstDirY),
                       'D') ||
            !WriteMove(std::trunc(cx + 2 * o * job.firstDirX),
                       std::trunc(cy + 2 * o * job.firstDirY), 'D')) {
          return 0;
        }
        job.firstDirX = job.firstDirY = 0;
      } else if (!WriteMove(std::trunc(cx + o * job.lastDirX), std::trunc(cy + o * job.lastDirY),
                            'D')) {
        return 0;
      }
    }
    r = WriteMove(x, y, 'U');
  }
  return r;
}

// ---- plain moves: blade back-step and overcut ----

// *atDevice is set when the position must stay where the device was sent.
int PlainMove(double x, double y, char pen, bool* atDevice) {
  JobRecord& job = Job();
  const DeviceSettings& opt = Opt();
  const double cx = job.currentX, cy = job.currentY;
  if (opt.bsGiven && pen == 'U' && job.penState == 'D') {
    int r = WriteMove(x, y, 'U');
    if (x != cx || y != cy) {
      double ux, uy;
      UnitVector(x, y, cx, cy, &ux, &uy);
      r = WriteMove(x + opt.bsValue * ux, y + opt.bsValue * uy, 'U');
      // Relative moves start from the stored position: it must be the
      // back-stepped one the device stands on, or every back-step would
      // shift the rest of the plot.
      *atDevice = job.header->relative() != 0;
    }
    return r;
  }
  if (opt.ocGiven && pen == 'D' && job.penState == 'U') {
    job.ocStartX = cx;
    job.ocStartY = cy;
    const double wx = x - cx, wy = y - cy;
    const double d = std::hypot(wx, wy);
    if (d > 0) {
      const double f = std::min(static_cast<double>(opt.ocValue), d) / d;
      job.ocEndX = cx + wx * f;
      job.ocEndY = cy + wy * f;
    } else {
      job.ocEndX = cx;
      job.ocEndY = cy;
    }
    return WriteMove(x, y, 'D');
  }
  if (opt.ocGiven && pen == 'U' && job.penState == 'D') {
    if (cx == job.ocStartX && cy == job.ocStartY && !WriteMove(job.ocEndX, job.ocEndY, 'D')) {
      return 0;
    }
    return WriteMove(x, y, 'U');
  }
  return WriteMove(x, y, pen);
}

// ---- curves ----

// The option IC opening of a chord run. Returns 0 when its line failed.
int CurveChordsBegin() {
  DeviceSettings& opt = Opt();
  if (!opt.icGiven) return 1;
  CopyText(opt.curvePenDown, sizeof opt.curvePenDown, Name(opt.icName1));
  if (opt.icValue == kIcLines) return SendLine(Name(opt.icName1), Job().header->terminator());
  if (opt.icValue == kIcPenDownWord) Job().useCurvePenDown = 1;
  return 1;
}

int CurveChordsEnd() {
  const DeviceSettings& opt = Opt();
  if (!opt.icGiven) return 1;
  if (opt.icValue == kIcLines) return SendLine(Name(opt.icName2), Job().header->terminator());
  if (opt.icValue == kIcPenDownWord) Job().useCurvePenDown = 0;
  return 1;
}

void LastChordUsesSecondName() {
  DeviceSettings& opt = Opt();
  if (opt.icGiven && opt.icValue == kIcPenDownWord) {
    CopyText(opt.curvePenDown, sizeof opt.curvePenDown, Name(opt.icName2));
  }
}

double Evaluate(const CubicCoefficients& c, double t, double* y) {
  *y = c.ay[0] + t * (c.ay[1] + t * (c.ay[2] + t * c.ay[3]));
  return c.ax[0] + t * (c.ax[1] + t * (c.ax[2] + t * c.ax[3]));
}

double SegmentDistance(double qx, double qy, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double l2 = dx * dx + dy * dy;
  const double f = l2 > 0 ? std::clamp(((qx - ax) * dx + (qy - ay) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(qx - ax - f * dx, qy - ay - f * dy);
}

// How far the curve between ta and tb strays from the chord Pa-Pb. The
// middle alone misses an inflection inside the span (an S whose middle lies
// on the chord) and a loop whose middle lies on the chord's extension: the
// quarter points and the distance to the chord itself are taken as well.
double SpanDeviation(const CubicCoefficients& c, double pax, double pay, double pbx, double pby,
                     double ta, double tb) {
  double e = ChordDeviation(c, pax, pay, pbx, pby, ta, tb);
  for (double f : {0.25, 0.5, 0.75}) {
    double y;
    const double x = Evaluate(c, ta + (tb - ta) * f, &y);
    e = std::max(e, SegmentDistance(x, y, pax, pay, pbx, pby));
  }
  return e;
}

// Arc forms whose command gives no end point: the device finds the end from
// the start, the centre and the sweep.
bool ArcEndImplied(int mode) {
  return mode == 1 || mode == 3 || mode == 6;
}

// Whether the arc drawn from (sx, sy) around the slot's centre by the sweep
// misses the slot's end point by a unit or more.
bool ArcMissesEnd(const ArcRecord& a, double sx, double sy, double sweep) {
  const double vx = sx - a.centerX, vy = sy - a.centerY;
  const double c = std::cos(sweep), s = std::sin(sweep);
  const double ex = a.centerX + vx * c - vy * s, ey = a.centerY + vx * s + vy * c;
  return std::hypot(ex - a.endX, ey - a.endY) >= kArcEndMiss;
}

// The fitter ignores what its emitter returns; this one remembers a failed
// write in the JobRecord and sends nothing more for the curve, so that the
// plot ends instead of reporting a broken stream as output. Arcs go out one
// by one: when an arc whose end the device works out for itself would stop
// short of its end point (the single-arc shortcut lets the radii at the two
// ends differ by up to the tolerance), a pen-down move to the end point
// follows, so that the cut still ends where the curve does.
int32_t EmitArcsChecked(int32_t first, int32_t count, int32_t kind, ArcBuffer& arcs, double* work) {
  JobRecord& job = Job();
  if (job.arcWriteFailed) return 0;
  if (kind == kPieceStraight) {
    const int32_t r = EmitArcs(first, count, kind, arcs, work);
    if (!r) job.arcWriteFailed = 1;
    return r;
  }
  const DeviceSettings& opt = Opt();
  for (int32_t i = first; i < first + count; ++i) {
    const double sx = job.currentX, sy = job.currentY;
    const ArcRecord& arc = arcs.slot[i];
    bool misses;
    if (opt.alGiven && ArcExceedsLimit(sx, sy, i, arcs)) {  // drawn as chords
      misses = ArcMissesEnd(arc, sx, sy, arc.sweep);
    } else {
      // The command gives the sweep in degrees with a few decimals: on a
      // large radius that alone can move the end by units.
      misses = ArcEndImplied(opt.bhMode) && ArcMissesEnd(arc, sx, sy, WrittenSweep(arc, sx, sy));
    }
    if (!EmitArcs(i, 1, kind, arcs, work) || (misses && !WriteMove(arc.endX, arc.endY, 'D'))) {
      job.arcWriteFailed = 1;
      return 0;
    }
  }
  return 1;
}

double ControlPolygonLength(double x0, double y0, const PointRecord& p) {
  return std::hypot(p.x[0] - x0, p.y[0] - y0) + std::hypot(p.x[1] - p.x[0], p.y[1] - p.y[0]) +
         std::hypot(p.x[2] - p.x[1], p.y[2] - p.y[1]);
}

int SegmentLength() {
  return std::max<int>(1, Job().header->segmentLength());
}

// Chords for modes 0 (and unknown modes), 2 and 5. Returns 0 on a failed move.
int FlattenCurve(const PointRecord& p, bool byLength) {
  JobRecord& job = Job();
  const double x0 = job.currentX, y0 = job.currentY;
  const double len = ControlPolygonLength(x0, y0, p);
  int n;
  if (byLength) {
    if (len > kAdaptiveAbove) {
      EmitBezierAdaptive(x0, y0, p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2]);
      return 1;
    }
    n = static_cast<int>(len / SegmentLength()) * (len <= kModeTwoFourfoldUpTo ? 4 : 3);
  } else {
    if (CurveIsStraight(x0, y0, &p)) return EmitMove(p.x[2], p.y[2], 'D');
    n = static_cast<int>(len / SegmentLength());
    if (len < kModeZeroThreefoldBelow) {
      n *= 3;
    } else if (len < kModeZeroTwofoldBelow) {
      n *= 2;
    }
  }
  if (n < 1) return EmitMove(p.x[2], p.y[2], 'D');
  return EmitBezierSteps(x0, y0, p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2], n);
}

// An origin offset in mm as data units. A damaged file's value (NaN, huge)
// is held to a kilometre, far beyond any media, so that moving the plot by it
// cannot overflow.
int32_t OriginOffset(float mm) {
  return TruncToInt32(std::clamp(static_cast<double>(mm) * 100.0, -kOffsetLimit, kOffsetLimit));
}

bool FittingMode(int mode) {
  switch (mode) {
    case kBhCentreAngleFlag:
    case kBhRadiusAngles:
    case kBhFixedLine:
    case kBhCentreAngle:
    case kBhRadiusAnglesMove:
    case kBhEndCentre:
    case kBhEndCentreRelative:
      return true;
    default:
      return false;
  }
}

int OutputCurve(const PointRecord& p) {
  JobRecord& job = Job();
  DeviceSettings& opt = Opt();
  const int mode = opt.bhMode;
  int r = 1;
  if (FittingMode(mode)) {
    if (opt.icGiven && opt.icValue == kIcFirstPenDown && job.penState == 'U') {
      if (!SendLine(Name(opt.icName1), job.header->terminator())) return 0;
      job.firstPenDown = 0;
      job.penDownSent = 1;
      job.penState = 'x';
    }
    if (CurveIsStraight(job.currentX, job.currentY, &p)) {
      r = EmitMove(p.x[2], p.y[2], 'D');
    } else {
      BezierSegment seg{job.currentX,
                        static_cast<double>(p.x[0]),
                        static_cast<double>(p.x[1]),
                        static_cast<double>(p.x[2]),
                        job.currentY,
                        static_cast<double>(p.y[0]),
                        static_cast<double>(p.y[1]),
                        static_cast<double>(p.y[2])};
      ArcBuffer arcs{};
      job.arcWriteFailed = 0;
      if (FitCurve(job.fit, seg, arcs, EmitArcsChecked)) {
        r = job.arcWriteFailed ? 0 : 1;
      } else {
        r = FlattenCurve(p, false);
      }
    }
  } else {
    r = FlattenCurve(p, mode == kBhChordsByLength || mode == kBhChordsNoArcs);
  }
  job.currentX = p.x[2];
  job.currentY = p.y[2];
  return r;
}

int OutputPoint(const PointRecord& p) {
  JobRecord& job = Job();
  const DeviceSettings& opt = Opt();
  switch (p.kind) {
    case 'M':
    case 'm':
      if (opt.atValue == kAtFirstPenDownLine) job.firstPenDown = 0;
      return EmitMove(p.x[0], p.y[0], 'U');
    case 'L':
    case 'l':
      if (opt.atValue == kAtFirstPenDownLine && job.firstPenDown == 1) {
        job.firstPenDown = 0;
        if (!SendLine(job.header->penDown(), job.header->terminator())) return 0;
      }
      return EmitMove(p.x[0], p.y[0], 'D');
    case 'C':
    case 'c':
      return OutputCurve(p);
    default:
      return 1;
  }
}

// Blade back-step and overcut at the end of a path.
int FinishPath() {
  JobRecord& job = Job();
  const DeviceSettings& opt = Opt();
  if (opt.bsGiven && job.penState == 'D') {
    const double dx = job.currentX - job.previousX, dy = job.currentY - job.previousY;
    const double d = std::hypot(dx, dy);
    if (d > 0) {
      job.penState = 'U';
      if (!WriteMove(job.currentX - opt.bsValue * dx / d, job.currentY - opt.bsValue * dy / d,
                     'U')) {
        return 0;
      }
    }
  }
  if (opt.ocGiven && job.penState == 'D' && job.currentX == job.ocStartX &&
      job.currentY == job.ocStartY) {
    return WriteMove(job.ocEndX, job.ocEndY, 'D');
  }
  return 1;
}

}  // namespace

CubicCoefficients BezierCoefficients(double x0, double y0, double x1, double y1, double x2,
                                     double y2, double x3, double y3) {
  CubicCoefficients c;
  c.ax[0] = x0;
  c.ax[1] = 3 * (x1 - x0);
  c.ax[2] = 3 * (x0 - 2 * x1 + x2);
  c.ax[3] = -x0 + 3 * x1 - 3 * x2 + x3;
  c.ay[0] = y0;
  c.ay[1] = 3 * (y1 - y0);
  c.ay[2] = 3 * (y0 - 2 * y1 + y2);
  c.ay[3] = -y0 + 3 * y1 - 3 * y2 + y3;
  return c;
}

double ChordDeviation(const CubicCoefficients& c, double pax, double pay, double pbx, double pby,
                      double ta, double tb) {
  const double dx = pbx - pax, dy = pby - pay;
  const double d = std::hypot(dx, dy);
  if (d == 0) return 0;
  double my;
  const double mx = Evaluate(c, (ta + tb) / 2, &my);
  return std::fabs((mx - pax) * dy - (my - pay) * dx) / d;
}

int EmitBezierSteps(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                    double y3, int n) {
  if (!CurveChordsBegin()) return 0;
  const CubicCoefficients c = BezierCoefficients(x0, y0, x1, y1, x2, y2, x3, y3);
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    if (i == n - 1) LastChordUsesSecondName();
    double y;
    const double x = Evaluate(c, t, &y);
    if (!EmitMove(std::trunc(x + 0.5), std::trunc(y + 0.5), 'D')) return 0;
  }
  return CurveChordsEnd();
}

void EmitBezierAdaptive(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                        double y3) {
  if (!CurveChordsBegin()) return;
  const double tolerance = Opt().bhValue;
  const CubicCoefficients c = BezierCoefficients(x0, y0, x1, y1, x2, y2, x3, y3);
  double tPrev = 0, px = x0, py = y0;
  int k = 5;
  int halvings = 0;  // 1.. while the step is below one step unit (k = 0)
  enum { kNone, kIncrease, kDecrease } change = kNone;
  for (;;) {
    double t;
    if (k > 0) {
      t = tPrev + k * kAdaptiveStep;
    } else {
      if (halvings == 0) halvings = 1;
      t = tPrev + kAdaptiveStep / (1 << halvings);
    }
    // The last chord, to the end point, is measured like any other: a step
    // grown on a flat stretch may not jump over the rest of the curve.
    const bool last = t >= 1;
    double x, y;
    if (last) {
      t = 1;
      x = x3;
      y = y3;
    } else {
      x = Evaluate(c, t, &y);
    }
    const double e = SpanDeviation(c, px, py, x, y, tPrev, t);
    if (!last && halvings == 0 && e < 0.66 * tolerance && change != kDecrease) {
      ++k;
      change = kIncrease;
      continue;
    }
    if (e > tolerance) {
      // Below the half step the step keeps halving; at the last halving the
      // chord is taken as it is, so the walk always ends.
      if (k > 0) {
        --k;
        change = kDecrease;
        continue;
      }
      if (halvings < kAdaptiveHalvings) {
        ++halvings;
        continue;
      }
    }
    if (last) {
      LastChordUsesSecondName();
      EmitMove(std::trunc(x3 + 0.5), std::trunc(y3 + 0.5), 'D');
      break;
    }
    EmitMove(std::trunc(x + 0.5), std::trunc(y + 0.5), 'D');
    px = x;
    py = y;
    tPrev = t;
    change = kNone;
    if (k == 0) k = 5;
    halvings = 0;
  }
  CurveChordsEnd();
}

int DragKnifeCorner(double px, double py, double ux, double uy, double vx, double vy,
                    double angle) {
  const double o = gRecords->sm->smCount, a = gRecords->sm->smValue;
  if (!WriteMove(std::trunc(px + o * ux), std::trunc(py + o * uy), 'D')) return 0;
  if (std::fabs(angle) > 2 * a) {
    double wx = ux + vx, wy = uy + vy;
    const double w = std::hypot(wx, wy);
    if (w > 1e-9) {
      wx /= w;
      wy /= w;
    } else {
      // An exact reversal has no bisector: the knife turns through the side
      // the measured angle points to (u turned by a quarter).
      const double q = angle < 0 ? 1.0 : -1.0;
      wx = -q * uy;
      wy = q * ux;
    }
    if (!WriteMove(px + o * wx, py + o * wy, 'D')) return 0;
  }
  return WriteMove(std::trunc(px + o * vx), std::trunc(py + o * vy), 'D');
}

int EmitMove(double x, double y, char pen) {
  const int filtered = FilterMove(x, y, pen);
  if (filtered != 0) return filtered > 0 ? 1 : 0;
  if (gRecords->pc->pcGiven) return DashedMove(x, y, pen);
  JobRecord& job = Job();
  bool done = false, atDevice = false;
  const int r =
      gRecords->sm->smGiven ? DragKnifeMove(x, y, pen, &done) : PlainMove(x, y, pen, &atDevice);
  if (done) return r;
  if (!atDevice) {
    job.currentX = x;
    job.currentY = y;
  }
  job.lastDirX = job.newDirX;
  job.lastDirY = job.newDirY;
  job.penState = pen;
  return r;
}

int OutputPlot(PathRecord* head, int fullInit) {
  JobRecord& job = Job();
  const HeaderBlock& header = *job.header;
  const DeviceSettings& opt = Opt();
  FitInit(job.fit);
  FitSetTolerances(job.fit, opt.bhValue, kFlatLimit);
  FitSetMethod(job.fit, opt.cfFitter);

  const int32_t dx = OriginOffset(header.originX());
  int32_t dy = OriginOffset(header.originY());
  if (!KeepsPosition(opt.opMode) && header.centreMoveOn() && job.cutAfterPlot) {
    dy = TruncToInt32(dy + kCutAfterPlotLift);
  }
  PlotBox box;
  PlotBounds(head, &box);
  MovePaths(head, &box, dx, dy);  // moves the box with the paths

  job.firstPenDown = 1;
  if (!InitDevice(box, fullInit)) return 0;
  if (header.relative() && !job.continuationJob) {
    job.sentSumX = job.sentSumY = 0;
    job.exactSumX = job.exactSumY = 0;
    job.currentX = job.currentY = 0;
  }

  for (PathRecord* path = head; path; path = path->next) {
    if (path->kind == 'M') continue;
    job.penState = 'X';
    job.useCurvePenDown = 0;
    for (PointRecord* p = path->firstPoint; p; p = p->next) {
      ++job.pointsOutput;
      SendWindowMessage(gRecords->app->ownerWindow, kMsgCommand, kCommandBusyTick, 0);
      PumpMessage();
      if (!OutputPoint(*p)) return 0;
    }
    if (!FinishPath()) return 0;
    PumpMessage();
    if (gRecords->app->cancelJob) return 0;
  }
  return FinishPlot(box, header.sheetMode());
}

// Arc commands for fitted curve pieces.
#include "engine/arc_emit.h"

#include <algorithm>
#include <cmath>

#include "engine/vector_output.h"
#include "numbers/numbers.h"
#include "output/output.h"
#include "records/records.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr int kAngleDecimals = 3;
// More chords than this for one arc would be no drawing anyone wants; the
// bound also keeps a damaged radius from looping for ever.
constexpr double kMaxChords = 1e6;

// A command line built in lineBuffer; appends that would not fit are cut, the
// buffer always stays terminated.
class Line {
 public:
  explicit Line(char* buffer) : buf_(buffer) { buf_[0] = '\0'; }
  void Text(const char* s) {
    while (*s && len_ + 1 < kLineBufferSize) buf_[len_++] = *s++;
    buf_[len_] = '\0';
  }
  // A device number: v times deviceScale with kMaxDecimals decimals, rounded to
  // the header's decimals.
  void Rounded(double v) {
    char text[kNumberTextSize];
    FormatFixed(v * Job().deviceScale, kMaxDecimals, text);
    RoundNumberText(text, Job().header->decimals());
    Text(text);
  }
  void Fixed(double v, int decimals) {
    char text[kNumberTextSize];
    FormatFixed(v, decimals, text);
    Text(text);
  }
  static JobRecord& Job() { return *gRecords->job; }

 private:
  char* buf_;
  int len_ = 0;
};

// Pen-down chords along slot a from the current position: as many as the
// arc's length holds curve segment lengths, at least one.
void EmitChords(const ArcRecord& a) {
  JobRecord& job = *gRecords->job;
  const double segment = std::max<double>(1, job.header->segmentLength());
  double vx = job.currentX - a.centerX, vy = job.currentY - a.centerY;
  // Counted along the arc: the straight start-to-end distance would make a
  // nearly closed arc a single chord.
  double n = std::trunc(std::fabs(a.sweep) * std::hypot(vx, vy) / segment);
  if (!(n >= 1)) n = 1;
  if (n > kMaxChords) n = kMaxChords;
  const int chords = static_cast<int>(n);
  const double dA = a.sweep / chords;
  const double c = std::cos(dA), s = std::sin(dA);
  for (int k = 0; k < chords; ++k) {
    const double x = vx * c - vy * s;
    const double y = vx * s + vy * c;
    vx = x;
    vy = y;
    EmitMove(a.centerX + vx, a.centerY + vy, 'D');
  }
}

// Builds the arc command of slot a in lineBuffer. Returns 0 when the mode has
// no command. Modes 8 and 9 move the current position to the arc's end.
int BuildArcLine(const ArcRecord& a) {
  JobRecord& job = *gRecords->job;
  const DeviceSettings& opt = job.settings;
  const HeaderBlock& hdr = *job.header;
  const char* sep = hdr.separator();
  const char* term = hdr.terminator();
  const double deg = a.sweep * kDegreesPerRadian;
  Line line(gRecords->port->lineBuffer);
  switch (opt.bhMode) {
    case kBhCentreAngleFlag:
    case kBhCentreAngle: {
      const bool relative = hdr.relative() != 0;
      line.Text(opt.bhName);
      line.Text(" ");
      line.Rounded(relative ? a.centerX - job.currentX : a.centerX);
      line.Text(sep);
      line.Rounded(relative ? a.centerY - job.currentY : a.centerY);
      line.Text(sep);
      line.Fixed(deg, kAngleDecimals);
      if (opt.bhMode == kBhCentreAngleFlag) {
        line.Text(sep);
        line.Text("1");
      }
      line.Text(term);
      return 1;
    }
    case kBhRadiusAngles:
    case kBhRadiusAnglesMove: {
      const double dx = job.currentX - a.centerX, dy = job.currentY - a.centerY;
      double start = std::atan2(dy, dx) * kDegreesPerRadian;
      if (start < 0) start += 360.0;
      line.Text(opt.bhName);
      line.Text(" ");
      line.Rounded(std::sqrt(dx * dx + dy * dy));
      line.Text(sep);
      line.Fixed(start, kAngleDecimals);
      line.Text(sep);
      line.Fixed(deg, kAngleDecimals);
      line.Text(term);
      return 1;
    }
    case kBhFixedLine: {
      const double scale = job.deviceScale;
      line.Text("O ");
      for (double v : {a.centerX, a.centerY, a.radius, a.endX, a.endY}) {
        line.Fixed(v * scale, kAngleDecimals);
        line.Text(" ");
      }
      line.Text(a.clockwise == 1 ? "-" : "+");
      line.Text("\r\n");
      return 1;
    }
    case kBhEndCentre:
    case kBhEndCentreRelative: {
      const bool relative = opt.bhMode == kBhEndCentreRelative;
      const double i = relative ? a.centerX - job.currentX : a.centerX;
      const double j = relative ? a.centerY - job.currentY : a.centerY;
      line.Text(deg > 0 ? opt.bhName1 : opt.bhName2);
      line.Text(hdr.beforeX());
      line.Rounded(a.endX);
      line.Text(sep);
      line.Rounded(a.endY);
      line.Text("I");
      line.Rounded(i);
      line.Text("J");
      line.Rounded(j);
      job.currentX = a.endX;
      job.currentY = a.endY;
      line.Text(term);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

int32_t ArcExceedsLimit(double x, double y, int32_t i, const ArcBuffer& arcs) {
  JobRecord& job = *gRecords->job;
  if (job.deviceScale == 0.0) job.deviceScale = 1.0;
  const ArcRecord& a = arcs.slot[i];
  const double r = std::hypot(a.centerX - x, a.centerY - y);
  return r > job.settings.alLimit ? 1 : 0;
}

int32_t EmitArcs(int32_t first, int32_t count, int32_t kind, ArcBuffer& arcs, double* /*work*/) {
  JobRecord& job = *gRecords->job;
  if (kind == kPieceStraight) {
    const ArcRecord& end = arcs.slot[first + 1];
    return EmitMove(end.endX, end.endY, 'D');
  }
  for (int32_t i = first; i < first + count; ++i) {
    const ArcRecord& a = arcs.slot[i];
    if (job.settings.alGiven && ArcExceedsLimit(job.currentX, job.currentY, i, arcs)) {
      EmitChords(a);
    } else if (BuildArcLine(a)) {
      if (lineFeed() < 0) {
        job.arcWriteFailed = 1;
        return 0;
      }
      if (job.settings.bhMode == kBhRadiusAnglesMove) EmitMove(a.endX, a.endY, 'D');
    }
    job.currentX = a.endX;
    job.currentY = a.endY;
  }
  return 1;
}

// Arc commands for fitted curve pieces.
#include "engine/arc_emit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
// The compact arc form (option CF): no space after the command word, the
// sweep with the fewest decimals (up to kAngleDecimals) that move the arc's
// end by at most kCompactEndShift data units (and a quarter of the
// tolerance), and the chord angle left to the device's own default of
// kDefaultChordDegrees where chords of that angle sag by no more than one
// device step (and half the tolerance).
constexpr double kCompactEndShift = 0.5;
constexpr double kDefaultChordDegrees = 5.0;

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

bool Compact() {
  const DeviceSettings& opt = gRecords->job->settings;
  return opt.cfArcForm == 1 && (opt.bhMode == kBhCentreAngleFlag || opt.bhMode == kBhCentreAngle);
}

double RadiusFrom(const ArcRecord& a, double x, double y) {
  return std::hypot(x - a.centerX, y - a.centerY);
}

int SweepDecimals(double radius) {
  if (!Compact()) return kAngleDecimals;
  const double budget = std::min(kCompactEndShift, gRecords->job->settings.bhValue / 4);
  double half = 0.5;  // half a unit of the last decimal, in degrees
  for (int d = 0; d < kAngleDecimals; ++d, half /= 10)
    if (radius * half / kDegreesPerRadian <= budget) return d;
  return kAngleDecimals;
}

// The sweep in degrees as the command writes it, without trailing zeros in
// the compact form.
void SweepText(double degrees, int decimals, char* text) {
  FormatFixed(degrees, decimals, text);
  if (!Compact() || !std::strchr(text, '.')) return;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '0') text[--n] = '\0';
  if (n > 0 && text[n - 1] == '.') text[--n] = '\0';
  if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
}

// Whether mode 1 must name its chord angle: always in the full form; in the
// compact form only where the device's default chords would sag too far.
bool ChordAngleNeeded(double radius) {
  if (!Compact()) return true;
  const JobRecord& job = *gRecords->job;
  const double step = job.deviceScale > 0 ? 1.0 / job.deviceScale : 1.0;
  const double sag = radius * (1 - std::cos(kDefaultChordDegrees / 2 / kDegreesPerRadian));
  return sag > std::min(step, job.settings.bhValue / 2);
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
      // The dialect needs no space between the word and its first number,
      // as its moves show ("PD120,40;"): the compact form leaves it out.
      if (!Compact()) line.Text(" ");
      line.Rounded(relative ? a.centerX - job.currentX : a.centerX);
      line.Text(sep);
      line.Rounded(relative ? a.centerY - job.currentY : a.centerY);
      line.Text(sep);
      const double radius = RadiusFrom(a, job.currentX, job.currentY);
      char sweep[kNumberTextSize];
      SweepText(deg, SweepDecimals(radius), sweep);
      line.Text(sweep);
      if (opt.bhMode == kBhCentreAngleFlag && ChordAngleNeeded(radius)) {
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

double WrittenSweep(const ArcRecord& a, double startX, double startY) {
  char text[kNumberTextSize];
  SweepText(a.sweep * kDegreesPerRadian, SweepDecimals(RadiusFrom(a, startX, startY)), text);
  double degrees = 0;
  ReadDouble(text, text + std::strlen(text), &degrees);
  return degrees / kDegreesPerRadian;
}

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

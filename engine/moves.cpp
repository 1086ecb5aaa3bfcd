// Move command generation: the command word, the axis swap, the coordinate
// texts and the bytes of each dialect.
#include "engine/moves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dialects/dialect.h"
#include "engine/line_builder.h"
#include "numbers/numbers.h"
#include "output/output.h"
#include "platform/api/files.h"
#include "platform/api/messages.h"
#include "records/records.h"

static_assert(kMoveTextSize == kCoordinateTextSize);

namespace {

JobRecord& Job() {
  return *gRecords->job;
}

const HeaderBlock& Header() {
  static const HeaderBlock kEmpty{};
  return Job().header ? *Job().header : kEmpty;
}

// The device value of a data value, held where its text still fits.
double DeviceValue(double dataValue) {
  double v = dataValue * Job().deviceScale;
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, -kDeviceValueLimit, kDeviceValueLimit);
}

// A device value written with 10 decimals and rounded to n decimals.
void RoundedText(double deviceValue, int decimals, char* out) {
  char text[kNumberTextSize];
  FormatFixed(std::clamp(deviceValue, -kDeviceValueLimit, kDeviceValueLimit), kMaxDecimals, text);
  RoundNumberText(text, decimals);
  std::memcpy(out, text, std::min(std::strlen(text) + 1, kCoordinateTextSize));
  out[kCoordinateTextSize - 1] = '\0';
}

void ValueText(double dataValue, int decimals, char* out) {
  if (decimals <= 0) {
    FormatInteger(static_cast<int64_t>(DeviceValue(dataValue)), out);  // truncation toward zero
    return;
  }
  RoundedText(DeviceValue(dataValue), decimals, out);
}

double TextValue(const char* text) {
  double v = 0.0;
  ReadDouble(text, text + std::strlen(text), &v);
  return v;
}

// Keeps the sent sum of one axis in step with the exact sum, so that the
// rounding of relative moves does not add up over a plot.
void KeepSumInStep(double dataValue, float& sentSum, double& exactSum, char* text) {
  const double scale = Job().deviceScale;
  const double sent = TextValue(text);
  sentSum = static_cast<float>(sentSum + sent);
  exactSum += dataValue;
  if (scale == 0.0 || sentSum / scale == exactSum) return;
  const double c = (exactSum - sentSum / scale) * scale;
  char corrected[kCoordinateTextSize];
  RoundedText(sent + c, Header().decimals(), corrected);
  sentSum = static_cast<float>(sentSum - sent + TextValue(corrected));
  std::memcpy(text, corrected, kCoordinateTextSize);
}

}  // namespace

// ---- shared line building ----

LineBuilder::LineBuilder()
    : p_(gRecords->port->lineBuffer), end_(gRecords->port->lineBuffer + kLineBufferSize - 1) {}

LineBuilder& LineBuilder::Add(const char* text, size_t fieldSize) {
  if (!text) return *this;
  size_t n = std::min(strnlen(text, fieldSize), static_cast<size_t>(end_ - p_));
  std::memcpy(p_, text, n);
  p_ += n;
  return *this;
}

LineBuilder& LineBuilder::Add(const char* text) {
  return Add(text, kLineBufferSize);
}

bool LineBuilder::Send() {
  *p_ = '\0';
  return lineFeed() >= 0;
}

const char* MoveLineEnd(char pen, size_t* fieldSize) {
  const DeviceSettings& s = Job().settings;
  if (s.threeD) {
    if (pen == 'U') {
      *fieldSize = sizeof s.penUpTail3D;
      return s.penUpTail3D;
    }
    *fieldSize = sizeof s.penDownTail3D;
    return s.penDownTail3D;
  }
  *fieldSize = hdr::terminator.size;
  return Header().terminator();
}

// ---- moves ----

void RoundNumberText(char* text) {
  RoundNumberText(text, Header().decimals());
}

void FormatCoordinates(double x, double y, char* xText, char* yText) {
  JobRecord& job = Job();
  const int decimals = Header().decimals();
  ValueText(x, decimals, xText);
  ValueText(y, decimals, yText);
  if (Header().relative()) {
    KeepSumInStep(x, job.sentSumX, job.exactSumX, xText);
    KeepSumInStep(y, job.sentSumY, job.exactSumY, yText);
  }
}

int WriteMove(double x, double y, char pen) {
  JobRecord& job = Job();
  const HeaderBlock& h = Header();
  const Dialect& dialect = JobDialect();
  const bool up = pen == 'U';

  MoveCommand m{};
  m.pen = pen;
  m.x = x;
  m.y = y;
  m.word = "";
  m.penWasDown = job.penDownSent != 0;
  switch (dialect.words) {
    case WordRule::kPenDownOnce:
      if (up) {
        job.penDownSent = 0;
        m.word = h.penUp();
        m.wordSize = hdr::penUp.size;
      } else {
        if (job.penDownSent != 1) {
          m.word = h.penDown();
          m.wordSize = hdr::penDown.size;
        }
        job.penDownSent = 1;
      }
      break;
    case WordRule::kRotary:
      job.penDownSent = up ? 0 : 1;
      m.z = up ? gRecords->rg->rgUp : gRecords->rg->rgDown;
      break;
    case WordRule::kEveryMove:
      if (up) {
        m.word = h.penUp();
        m.wordSize = hdr::penUp.size;
      } else if (job.useCurvePenDown == 1) {
        m.word = job.settings.curvePenDown;
        m.wordSize = sizeof job.settings.curvePenDown;
      } else {
        m.word = h.penDown();
        m.wordSize = hdr::penDown.size;
      }
      break;
  }

  // The swap turns the work a quarter turn. The current position is stored
  // unswapped, so it is swapped too: knife directions and relative steps
  // are then taken in one frame.
  if (job.settings.awGiven) {
    m.u = -y;
    m.v = x;
    m.fromU = -job.currentY;
    m.fromV = job.currentX;
  } else {
    m.u = x;
    m.v = y;
    m.fromU = job.currentX;
    m.fromV = job.currentY;
  }

  if (dialect.formatsTexts) {
    if (h.relative())
      FormatCoordinates(m.u - m.fromU, m.v - m.fromV, m.xText, m.yText);
    else
      FormatCoordinates(m.u, m.v, m.xText, m.yText);
  }

  if (!dialect.move(m)) return 0;

  if (x != job.currentX || y != job.currentY) {
    job.previousX = job.currentX;
    job.previousY = job.currentY;
    job.currentX = x;
    job.currentY = y;
  }
  return 1;
}

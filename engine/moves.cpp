// Move command generation: the command word, the axis swap, the coordinate
// texts and the bytes of each dialect.
#include "engine/moves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dialects/rotary_wire.h"
#include "engine/dialect.h"
#include "numbers/numbers.h"
#include "output/output.h"
#include "platform/api/files.h"
#include "platform/api/messages.h"
#include "records/records.h"

namespace {

JobRecord& Job() {
  return *gRecords->job;
}

const HeaderBlock& Header() {
  static const HeaderBlock kEmpty{};
  return Job().header ? *Job().header : kEmpty;
}

// Family 9 block: written out when it holds more than this before a record.
constexpr int32_t kRotaryFlushAbove = 7500;
// Family 7 point commands.
constexpr int32_t kBlockPenUp = 1552;
constexpr int32_t kBlockPenDown = 1553;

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

// ---- sending, one function per dialect ----

int SendTextMove(MoveCommand& m) {
  JobRecord& job = Job();
  const HeaderBlock& h = Header();
  size_t endSize = 0;
  const char* end = MoveLineEnd(m.pen, &endSize);
  const char* word = m.word;
  size_t wordSize = m.wordSize;
  if (job.settings.atGiven) {
    // Absolute moves by their own word: pen changes are commands of their own.
    LineBuilder pen;
    bool penChange = false;
    if (m.pen == 'U') {
      job.penDownSent = 0;
      pen.Add(m.word, m.wordSize);
      penChange = true;
    } else if (!m.penWasDown) {
      // Family 1 has already marked the pen down when it picked the word;
      // the pen still has to go down here, or the cut would be a move.
      job.penDownSent = 1;
      pen.Add(h.penDown(), hdr::penDown.size);
      penChange = true;
    }
    if (penChange && !pen.Add(h.terminator(), hdr::terminator.size).Send()) return 0;
    word = job.settings.atName;
    wordSize = sizeof job.settings.atName;
  }
  LineBuilder line;
  line.Add(word, wordSize).Add(h.beforeX(), hdr::beforeX.size).Add(m.xText);
  line.Add(h.separator(), hdr::separator.size).Add(m.yText).Add(end, endSize);
  return line.Send() ? 1 : 0;
}

int32_t WholeNumber(const char* text) {
  return static_cast<int32_t>(std::clamp<long>(LeadingNumber(text), INT32_MIN, INT32_MAX));
}

int SendScrambledFrame(MoveCommand& m) {
  return PlotterFrame(WholeNumber(m.xText), WholeNumber(m.yText), m.pen);
}

int SendBinaryFrame(MoveCommand& m) {
  // The frame's command is the first character of the word.
  char command[2] = {m.word[0], '\0'};
  BinaryMoveFrame(WholeNumber(m.xText), WholeNumber(m.yText), command);
  return lineFeed1() < 0 ? 0 : 1;
}

int SendTangentialMove(MoveCommand& m) {
  const HeaderBlock& h = Header();
  const int32_t turn = TrackKnifeAngle(MoveDirection(m.fromU, m.fromV, m.u, m.v));
  char turnText[24];
  FormatInteger(turn, turnText);
  LineBuilder line;
  line.Add(m.word, m.wordSize).Add(h.beforeX(), hdr::beforeX.size).Add(turnText);
  line.Add(h.separator(), hdr::separator.size).Add(m.xText);
  line.Add(h.separator(), hdr::separator.size).Add(m.yText);
  line.Add(h.terminator(), hdr::terminator.size);
  return line.Send() ? 1 : 0;
}

int SendBlockPoint(MoveCommand& m) {
  const double scale = Job().deviceScale;
  // A stopped block exchange ends the move like any other failed send.
  return SAddPoint(m.pen == 'U' ? kBlockPenUp : kBlockPenDown, TruncToInt32(m.u * scale),
                   TruncToInt32(m.v * scale));
}

int SendFrameCommand(MoveCommand& m) {
  const double scale = Job().deviceScale;
  return HAddCommand(m.pen == 'U' ? 'C' : 'D', TruncToInt32(m.u * scale),
                     TruncToInt32(m.v * scale));
}

int SendRotaryRecord(MoveCommand& m) {
  RgRecord& rg = *gRecords->rg;
  if (rg.rgLength > kRotaryFlushAbove && !RotaryFlushBlock()) return 0;
  // x turns the roll: degrees of one turn of circumference rgA.
  const int32_t a = TruncToInt32(360.0 * m.x / rg.rgA);
  const int32_t b = TruncToInt32(m.y * 10.0 + rg.rgOffset);
  const size_t at = static_cast<size_t>(std::max(rg.rgLength, 0));
  if (rg.rgBuffer.size() < at + rotary::kRecordSize) rg.rgBuffer.resize(at + rotary::kRecordSize);
  rotary::EncodeRecord({m.z, a, b}, rg.rgBuffer.data() + at);
  rg.rgLength = static_cast<int32_t>(at + rotary::kRecordSize);
  return 1;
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
  const EngineDialect& dialect = DialectOf(job.deviceFamily);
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

  if (!dialect.send(m)) return 0;

  if (x != job.currentX || y != job.currentY) {
    job.previousX = job.currentX;
    job.previousY = job.currentY;
    job.currentX = x;
    job.currentY = y;
  }
  return 1;
}

// ---- the dialects ----

int StartTextDevice(const PlotBox& extent);
int StartScrambledDevice(const PlotBox& extent);
int StartTangentialDevice(const PlotBox& extent);
int StartHandshakeDevice(const PlotBox& extent);
int StartRotaryDevice(const PlotBox& extent);

const EngineDialect& DialectOf(DeviceFamily family) {
  static constexpr EngineDialect kDialects[kDeviceFamilyCount] = {
      // 0: text commands
      {WordRule::kEveryMove, true, SendTextMove, StartTextDevice, RollEnd::kFeedMove, false},
      // 1: text, the pen-down word once
      {WordRule::kPenDownOnce, true, SendTextMove, StartTextDevice, RollEnd::kFeedMove, false},
      // 2: scrambled binary frames
      {WordRule::kEveryMove, true, SendScrambledFrame, StartScrambledDevice, RollEnd::kFeedMove,
       false},
      // 3: text with a cut between plots and a feed template
      {WordRule::kEveryMove, true, SendTextMove, StartTextDevice, RollEnd::kCutOrTemplate, true},
      // 4: text with a page feed
      {WordRule::kEveryMove, true, SendTextMove, StartTextDevice, RollEnd::kPageFeed, false},
      // 5: 5-byte binary frames
      {WordRule::kEveryMove, true, SendBinaryFrame, StartTextDevice, RollEnd::kFeedMove, false},
      // 6: text with the knife turn
      {WordRule::kEveryMove, true, SendTangentialMove, StartTangentialDevice, RollEnd::kFeedMove,
       false},
      // 7: acknowledged point blocks
      {WordRule::kEveryMove, false, SendBlockPoint, StartHandshakeDevice, RollEnd::kBlockHandshake,
       false},
      // 8: acknowledged command frames
      {WordRule::kEveryMove, false, SendFrameCommand, StartHandshakeDevice,
       RollEnd::kFrameHandshake, false},
      // 9: binary records of a roll
      {WordRule::kRotary, false, SendRotaryRecord, StartRotaryDevice, RollEnd::kNothing, false},
  };
  return kDialects[DeviceFamilyFromNumber(family)];
}

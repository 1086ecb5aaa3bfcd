// The text dialects (families 0, 1, 3, 4 and 5): a move is a command line
// (word, x, separator, y, terminator), or for family 5 a 5-byte binary frame
// on the same channel. They differ in how the pen-down word is picked and in
// how a plot ends: a feed move, family 3's cut across or its feed template,
// family 4's page feed.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "device/device.h"
#include "dialects/text_wire.h"
#include "dialects/units.h"
#include "engine/line_builder.h"
#include "engine/moves.h"
#include "engine/vector_output.h"
#include "numbers/numbers.h"
#include "output/output.h"
#include "output/output_internal.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/api/serial.h"
#include "platform/api/ui.h"
#include "plotdata/plotdata.h"
#include "queue/queue.h"
#include "records/operating_modes.h"
#include "records/records.h"
#include "records/text_field.h"

namespace {

JobRecord& Job() {
  return *gRecords->job;
}
HeaderBlock& Header() {
  return *gRecords->job->header;
}

constexpr unsigned kStringFeedCaption = 6;
constexpr unsigned kStringStatusUnknown = 7;  // status -1
constexpr unsigned kStringUnbalanced = 8;     // status -4
constexpr unsigned kStringOutOfRange = 9;     // status -5
constexpr unsigned kStringDivideByZero = 10;  // status -3
constexpr unsigned kStringBadNumber = 11;     // status -2
constexpr unsigned kStringTemplate = 12;
constexpr unsigned kStringPlainLength = 15;
// A feed value that is not finite or beyond what the device reads is the
// evaluator's "out of range".
constexpr int kFeedOutOfRange = -5;
constexpr double kFeedLimit = 2147483647.0;

constexpr double kCutAcross = 200.0;  // family 3's cut at the end of a plot, data units

// ---- a move ----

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
  const std::string text = textwire::MoveLine(
      FieldText(word, wordSize), FieldText(h.beforeX(), hdr::beforeX.size),
      FieldText(m.xText, sizeof m.xText), FieldText(h.separator(), hdr::separator.size),
      FieldText(m.yText, sizeof m.yText), FieldText(end, endSize));
  LineBuilder line;
  return line.Add(text.c_str()).Send() ? 1 : 0;
}

int SendBinaryFrame(MoveCommand& m) {
  // The frame's command is the first character of the word.
  char command[2] = {m.word[0], '\0'};
  BinaryMoveFrame(WholeNumber(m.xText), WholeNumber(m.yText), command);
  return lineFeed1() < 0 ? 0 : 1;
}

// ---- device start ----

// Sends a text as lines of at most what lineBuffer holds, so that a long
// description reaches the device whole.
bool SendTextLines(const char* text) {
  if (!text) return true;
  size_t n = std::strlen(text);
  if (n == 0) return LineBuilder().Send();
  for (size_t at = 0; at < n; at += kLineBufferSize - 1) {
    LineBuilder line;
    line.Add(text + at, kLineBufferSize - 1);
    if (!line.Send()) return false;
  }
  return true;
}

bool SendInit1() {
  const HeaderBlock& h = Header();
  LineBuilder line;
  line.Add(h.init1a(), hdr::init1a.size).Add(h.init1b(), hdr::init1b.size);
  line.Add(h.terminator(), hdr::terminator.size);
  return line.Send();
}

bool SendInit2() {
  const HeaderBlock& h = Header();
  LineBuilder line;
  line.Add(h.init2a(), hdr::init2a.size).Add(h.init2b(), hdr::init2b.size);
  line.Add(h.terminator(), hdr::terminator.size);
  return line.Send();
}

// One move line of the device start: word, text 576, x, separator, y, end.
bool SendStartMove(char pen, const char* x, const char* y) {
  const HeaderBlock& h = Header();
  size_t endSize = 0;
  const char* end = MoveLineEnd(pen, &endSize);
  const std::string_view word = pen == 'U' ? FieldText(h.penUp(), hdr::penUp.size)
                                           : FieldText(h.penDown(), hdr::penDown.size);
  const std::string text =
      textwire::MoveLine(word, FieldText(h.beforeX(), hdr::beforeX.size), x,
                         FieldText(h.separator(), hdr::separator.size), y, FieldText(end, endSize));
  LineBuilder line;
  return line.Add(text.c_str()).Send();
}

// The width check of option FF: the cutter moves across the plot's width.
bool SendWidthCheck(const PlotBox& extent) {
  const JobRecord& job = Job();
  const HeaderBlock& h = Header();
  LineBuilder ff;
  ff.Add(job.settings.ffText, sizeof job.settings.ffText).Add(h.terminator(), hdr::terminator.size);
  if (!ff.Send()) return false;
  char x[kNumberTextSize];
  double width = (static_cast<double>(extent.right) - extent.left) * job.deviceScale;
  FormatFixed(std::fmax(-kDeviceValueLimit, std::fmin(kDeviceValueLimit, width)), kMaxDecimals, x);
  RoundNumberText(x);
  char y[kNumberTextSize] = "0.0";
  RoundNumberText(y);
  if (!SendStartMove('U', x, y) || !SendStartMove('D', x, y)) return false;
  if (h.relative()) {
    std::string back = std::string("-") + x;
    return SendStartMove('U', back.c_str(), y);
  }
  return SendStartMove('U', y, y);
}

bool SendCentreMove() {
  const HeaderBlock& h = Header();
  const int64_t x = -(int64_t{h.centreMove()} * 1000) / 2;
  const int64_t y = -(int64_t{h.mediaWidth()} / 1000) * 500;
  char xText[kCoordinateTextSize], yText[kCoordinateTextSize];
  FormatCoordinates(static_cast<double>(x), static_cast<double>(y), xText, yText);
  return SendStartMove('U', xText, yText);
}

bool IsContinuationPort() {
  const PortRecord& port = *gRecords->port;
  return std::string(port.portName, strnlen(port.portName, sizeof port.portName)).find("CONT") !=
         std::string::npos;
}

// ---- family 3: the cut and the feed command from its template ----

unsigned FeedStatusString(int status) {
  switch (status) {
    case kEvalBadNumber:
      return kStringBadNumber;
    case kEvalDivideByZero:
      return kStringDivideByZero;
    case kEvalUnbalanced:
      return kStringUnbalanced;
    case kFeedOutOfRange:
      return kStringOutOfRange;
    default:
      return kStringStatusUnknown;
  }
}

void ShowFeedError(int status, const char* feedTemplate, const char* plainLength) {
  AppRecord& app = *gRecords->app;
  auto load = [&](unsigned id) {
    char buffer[256] = {};
    LoadResourceString(app.resourceLibrary, id, buffer, sizeof buffer);
    return std::string(buffer);
  };
  std::string text = load(FeedStatusString(status)) + "\n\n" + load(kStringTemplate) + "\n" +
                     feedTemplate + "\n\n" + load(kStringPlainLength) + plainLength;
  std::string caption = load(kStringFeedCaption);
  ShowMessageBox(nullptr, text.c_str(), caption.c_str(), kMbIconExclamation);
}

int SendFeedCommand(int64_t feed) {
  HeaderBlock& h = Header();
  const double scaled = std::trunc(static_cast<double>(feed) * Job().deviceScale);
  const int64_t d =
      std::isfinite(scaled)
          ? static_cast<int64_t>(std::fmax(-kFeedLimit, std::fmin(kFeedLimit, scaled)))
          : 0;
  char dText[24];
  FormatInteger(d, dText);

  char* feedTemplate = h.text(hdr::feedTemplate);
  feedTemplate[hdr::feedTemplate.size - 1] = '\0';
  for (char* p = feedTemplate; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');

  std::string command;
  const char* percent = std::strchr(feedTemplate, '%');
  if (!percent) {
    command = feedTemplate;
  } else {
    command.assign(feedTemplate, static_cast<size_t>(percent - feedTemplate));
    std::string expression(percent + 1);
    if (!expression.empty()) expression.pop_back();  // the closing "%"
    double value = 0.0;
    int status = Evaluate(ReplaceAll(expression.c_str(), "LEN", dText), &value);
    // A value that is not finite or too large for the device is no feed.
    if (status == kEvalOk && !(std::isfinite(value) && std::fabs(value) <= kFeedLimit))
      status = kFeedOutOfRange;
    if (status != kEvalOk) {
      ShowFeedError(status, feedTemplate, dText);
      value = static_cast<double>(d);
    }
    char valueText[24];
    FormatInteger(static_cast<int64_t>(std::trunc(value)), valueText);
    command += valueText;
  }
  LineBuilder line;
  line.Add(command.c_str()).Add(h.feedSuffix(), hdr::feedSuffix.size);
  return line.Send() ? 1 : 0;
}

// The cut across the media at the end of a plot when more follow.
int CutBetweenPlots(int64_t feed) {
  JobRecord& job = Job();
  if (!job.cutAfterPlot || job.plotsLeft <= 1) return 1;
  const double f = static_cast<double>(feed);
  if (!WriteMove(f, 0.0, 'U') || !WriteMove(f, kCutAcross, 'D')) return 0;
  Header().set(hdr::originX, 0.0f);
  return 1;
}

int EndWithCutOrTemplate(int64_t feed) {
  if (Header().feedWithTemplate()) return SendFeedCommand(feed);
  if (!CutBetweenPlots(feed)) return 0;
  return WriteMove(0.0, 0.0, 'U');
}

int EndSheetWithCut(int64_t feed, bool keepPosition) {
  if (!keepPosition && !CutBetweenPlots(feed)) return 0;
  return EndSheetAtOrigin(feed, keepPosition);
}

// ---- family 4 ----

int EndWithPageFeed(int64_t feed) {
  LineBuilder line;
  return line.Add(textwire::PageFeedLine(feed).c_str()).Send() ? 1 : 0;
}

}  // namespace

// ---- shared with the other units ----

int NoBuffers() {
  return 1;
}

int NothingToSend() {
  return 1;
}

int ConfigureTextSerial() {
  int r = ConfigureSerial();
  // Only the receive side: what an earlier job queued is still on its way.
  PurgeSerial(gRecords->port->commHandle, 1);
  return r;
}

void CloseTextSerial() {
  PortRecord& port = *gRecords->port;
  if (port.bufferCount != 0) {
    if (port.commHandle > 0) {
      WriteCommByte(nullptr, 0, 1);
      WaitOutputDrained();
      // What a stopped job leaves in the transmit queue is dropped: the
      // close would otherwise wait for a cutter that takes nothing.
      if (out::Cancelled() || port.linkDown) PurgeSerial(port.commHandle, 0);
    }
    out::ReleaseSerialBuffer(port);
  }
  out::CloseCommHandle();
}

int TextLineFeed() {
  return out::SendLineBytes(
      static_cast<int>(strnlen(gRecords->port->lineBuffer, kLineBufferSize)));
}

int32_t WholeNumber(const char* text) {
  return static_cast<int32_t>(std::clamp<long>(LeadingNumber(text), INT32_MIN, INT32_MAX));
}

int StartTextDevice(const PlotBox& extent) {
  const JobRecord& job = Job();
  const HeaderBlock& h = Header();
  if (KeepsPosition(job.settings.opMode)) {
    // A continuation carries on where the device already is: its own
    // commands first, the description after them.
    if (IsContinuationPort()) {
      if (h.sendInit1() && !SendInit1()) return 0;
      if (h.sendInit2() && !SendInit2()) return 0;
      return SendTextLines(job.deviceText) ? 1 : 0;
    }
    if (!SendTextLines(job.deviceText)) return 0;
    if (h.sendInit1() && !SendInit1()) return 0;
    if (h.sendInit2() && !SendInit2()) return 0;
    return 1;
  }
  if (!SendTextLines(job.deviceText)) return 0;
  if (h.sendInit2() && !SendInit2()) return 0;
  if (job.settings.ffGiven && h.cutEachPlot() == 0 && h.sendInit1() && !SendWidthCheck(extent))
    return 0;
  if (h.sendInit1() && !SendInit1()) return 0;
  // The second command again: some devices take it only after the first.
  if (h.sendInit2() && !SendInit2()) return 0;
  if (h.centreMoveOn() && h.relative() && !SendCentreMove()) return 0;
  if (job.settings.icGiven && job.settings.icValue == kIcLines) {
    LineBuilder line;
    line.Add(job.settings.icName2, sizeof job.settings.icName2);
    line.Add(h.terminator(), hdr::terminator.size);
    if (!line.Send()) return 0;
  }
  return 1;
}

int EndWithFeedMove(int64_t feed) {
  JobRecord& job = Job();
  const double f = static_cast<double>(feed);
  if (!EmitMove(f, 0.0, 'U')) return 0;
  if (job.settings.inGiven &&
      (!EmitMove(f, job.settings.inValue, 'D') || !EmitMove(f, 0.0, 'U')))
    return 0;
  Header().set(hdr::originX, 0.0f);
  return 1;
}

int EndSheetAtOrigin(int64_t, bool keepPosition) {
  if (keepPosition) return 1;
  return EmitMove(0.0, 0.0, 'U') ? 1 : 0;
}

int EndJobWithText() {
  PortRecord& port = *gRecords->port;
  const std::string_view endOfJob = FieldText(Header().endOfJob(), hdr::endOfJob.size);
  if (endOfJob.empty()) return 1;
  if (port.portMode == kPortModeCom && port.bufferCount > 0) WriteCommByte(nullptr, 0, 1);
  CopyText(port.lineBuffer, sizeof port.lineBuffer, endOfJob);
  return lineFeed() < 0 || !FlushOutput() ? 0 : 1;
}

// Prepares the 5-byte move frame (command, then x and y as 16-bit
// sign-magnitude, high byte first) in lineBuffer.
void BinaryMoveFrame(int32_t x, int32_t y, const char* command) {
  char* line = gRecords->port->lineBuffer;
  size_t n = command ? strnlen(command, kLineBufferSize - 6) : 0;
  if (n > 0) std::memcpy(line, command, n);
  // The command text goes first whatever its length; the numbers follow it.
  uint8_t frame[textwire::kFrameSize];
  textwire::EncodeBinaryFrame('\0', x, y, frame);
  std::memcpy(line + n, frame + 1, textwire::kFrameSize - 1);
  line[n + textwire::kFrameSize - 1] = '\0';
}

// ---- the units ----

namespace {

constexpr Dialect TextUnit(WordRule words, int (*move)(MoveCommand&),
                           int (*endOnRoll)(int64_t),
                           int (*endOnSheet)(int64_t, bool), bool cutsMedia) {
  return Dialect{.name = "text",
                 .makeBuffers = NoBuffers,
                 .configureSerial = ConfigureTextSerial,
                 .closeSerial = CloseTextSerial,
                 .closeFile = nullptr,
                 .release = nullptr,
                 .lineFeed = TextLineFeed,
                 .fiveByteFrames = true,
                 .countedFrames = false,
                 .serialOnly = false,
                 .usesSerialBuffer = true,
                 .words = words,
                 .formatsTexts = true,
                 .move = move,
                 .start = StartTextDevice,
                 .endOnRoll = endOnRoll,
                 .feedsOnRoll = true,
                 .endOnSheet = endOnSheet,
                 .endJob = EndJobWithText,
                 .cutsMedia = cutsMedia,
                 .fitsRollHeight = false,
                 .liftsAfterStop = true};
}

}  // namespace

const Dialect kTextDialect =
    TextUnit(WordRule::kEveryMove, SendTextMove, EndWithFeedMove, EndSheetAtOrigin, false);
const Dialect kTextPenOnceDialect =
    TextUnit(WordRule::kPenDownOnce, SendTextMove, EndWithFeedMove, EndSheetAtOrigin, false);
const Dialect kTextCutDialect =
    TextUnit(WordRule::kEveryMove, SendTextMove, EndWithCutOrTemplate, EndSheetWithCut, true);
const Dialect kTextPageFeedDialect =
    TextUnit(WordRule::kEveryMove, SendTextMove, EndWithPageFeed, EndSheetAtOrigin, false);
const Dialect kBinaryFrameDialect =
    TextUnit(WordRule::kEveryMove, SendBinaryFrame, EndWithFeedMove, EndSheetAtOrigin, false);

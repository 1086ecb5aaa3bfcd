// Device start and plot end: the scale, the initialisation of each dialect,
// the end of a plot on the roll or on single sheets, and the family 3 feed
// command from its template.
#include "engine/device_start.h"

#include <cmath>
#include <cstring>
#include <string>

#include "device/device.h"
#include "engine/dialect.h"
#include "engine/moves.h"
#include "engine/vector_output.h"
#include "numbers/numbers.h"
#include "output/output.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/api/ui.h"
#include "plotdata/plotdata.h"
#include "queue/queue.h"
#include "records/records.h"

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
constexpr unsigned kStringNotReady = 87;
constexpr const char* kNotReadyText = "Initializing device";
// A feed value that is not finite or beyond what the device reads is the
// evaluator's "out of range".
constexpr int kFeedOutOfRange = -5;
constexpr double kFeedLimit = 2147483647.0;

constexpr double kCutAcross = 200.0;  // family 3's cut at the end of a plot, data units

bool SendLine(LineBuilder& line) {
  return line.Send();
}

// Sends a text as lines of at most what lineBuffer holds, so that a long
// description reaches the device whole.
bool SendTextLines(const char* text) {
  if (!text) return true;
  size_t n = std::strlen(text);
  if (n == 0) return LineBuilder().Send();
  for (size_t at = 0; at < n; at += kLineBufferSize - 1) {
    LineBuilder line;
    line.Add(text + at, kLineBufferSize - 1);
    if (!SendLine(line)) return false;
  }
  return true;
}

bool SendInit1() {
  const HeaderBlock& h = Header();
  LineBuilder line;
  line.Add(h.init1a(), hdr::init1a.size).Add(h.init1b(), hdr::init1b.size);
  line.Add(h.terminator(), hdr::terminator.size);
  return SendLine(line);
}

bool SendInit2() {
  const HeaderBlock& h = Header();
  LineBuilder line;
  line.Add(h.init2a(), hdr::init2a.size).Add(h.init2b(), hdr::init2b.size);
  line.Add(h.terminator(), hdr::terminator.size);
  return SendLine(line);
}

// One move line of the device start: word, text 576, x, separator, y, end.
bool SendStartMove(char pen, const char* x, const char* y) {
  const HeaderBlock& h = Header();
  size_t endSize = 0;
  const char* end = MoveLineEnd(pen, &endSize);
  LineBuilder line;
  if (pen == 'U')
    line.Add(h.penUp(), hdr::penUp.size);
  else
    line.Add(h.penDown(), hdr::penDown.size);
  line.Add(h.beforeX(), hdr::beforeX.size).Add(x).Add(h.separator(), hdr::separator.size).Add(y);
  line.Add(end, endSize);
  return SendLine(line);
}

// The width check of option FF: the cutter moves across the plot's width.
bool SendWidthCheck(const PlotBox& extent) {
  const JobRecord& job = Job();
  const HeaderBlock& h = Header();
  LineBuilder ff;
  ff.Add(job.settings.ffText, sizeof job.settings.ffText).Add(h.terminator(), hdr::terminator.size);
  if (!SendLine(ff)) return false;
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

}  // namespace

// ---- device start of each dialect ----

int StartTextDevice(const PlotBox& extent) {
  const JobRecord& job = Job();
  const HeaderBlock& h = Header();
  const int opMode = job.settings.opMode;
  if (opMode == 2 || opMode == 3) {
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
  if (job.settings.icGiven && job.settings.icValue == 0) {
    LineBuilder line;
    line.Add(job.settings.icName2, sizeof job.settings.icName2);
    line.Add(h.terminator(), hdr::terminator.size);
    if (!SendLine(line)) return 0;
  }
  return 1;
}

int StartTangentialDevice(const PlotBox& extent) {
  gRecords->handshake->knifeAngle = 0;
  return StartTextDevice(extent);
}

int StartScrambledDevice(const PlotBox&) {
  static constexpr uint8_t kStart[] = {0xFB, 0x70, 0x6A, 0x6A, 0x6A, 0x6A,
                                       0x70, 0x70, 0xFB, 0x70, 0xFB};
  std::memcpy(gRecords->port->lineBuffer, kStart, sizeof kStart);
  return lineFeed2(sizeof kStart) >= 0 ? 1 : 0;
}

int StartHandshakeDevice(const PlotBox&) {
  return 1;
}

int StartRotaryDevice(const PlotBox&) {
  AppRecord& app = *gRecords->app;
  const int r = RotaryCheckReady();
  if (r != kRotaryWasStarted) return r == kRotaryReady ? 1 : 0;
  // The roll was set up only now: the user checks it before the job is sent again.
  app.cancelJob = 0;
  char text[128] = {};
  if (LoadResourceString(app.resourceLibrary, kStringNotReady, text, sizeof text) <= 0)
    std::strcpy(text, kNotReadyText);
  ShowMessageBox(app.ownerWindow, text, "", kMbIconExclamation);
  return 0;
}

// ---- the feed command of family 3 ----

namespace {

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

}  // namespace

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
  return SendLine(line) ? 1 : 0;
}

// ---- device start and plot end ----

int InitDevice(const PlotBox& extent, int fullInit) {
  if (fullInit == 0) return 1;
  JobRecord& job = Job();
  if (!job.header) return 0;
  const double scale = job.settings.ppFactor * 0.01 / Header().scaleDivisor();
  if (!std::isfinite(scale) || scale == 0.0) {
    // No scale means no usable coordinate: say so instead of sending wrong ones.
    ShowMessageBox(gRecords->app->ownerWindow,
                   "The device scale cannot be computed: the resolution value or option PP is 0.",
                   "Cutter", kMbIconExclamation);
    return 0;
  }
  job.deviceScale = scale;
  return DialectOf(job.deviceFamily).start(extent);
}

namespace {

// Family 3's cut across the media at the end of a plot when more follow.
int CutBetweenPlots(int64_t feed) {
  JobRecord& job = Job();
  if (!job.cutAfterPlot || job.plotsLeft <= 1) return 1;
  const double f = static_cast<double>(feed);
  if (!WriteMove(f, 0.0, 'U') || !WriteMove(f, kCutAcross, 'D')) return 0;
  Header().set(hdr::originX, 0.0f);
  return 1;
}

// Family 8: the pending frames and the plot end exchange. On the roll the
// device first moves to the plot's far end and is then told the feed.
int EndFramePlot(bool onRoll) {
  HandshakeRecord& hs = *gRecords->handshake;
  constexpr int kStatusPauseMs = 500;
  const bool sent = (!onRoll || HAddCommand('C', hs.hMaxX, 0)) && HFlush(1) &&
                    HEndPlot(0, kStatusPauseMs) &&
                    (!onRoll || HSetParameter(hs.hLastX, kStatusPauseMs));
  hs.hMaxX = 0;
  hs.hLastX = 0;
  hs.hFirstFrame = 1;
  return sent ? 1 : 0;
}

int EndOnRoll(const EngineDialect& dialect, int64_t feed) {
  JobRecord& job = Job();
  HeaderBlock& h = Header();
  HandshakeRecord& hs = *gRecords->handshake;
  const double f = static_cast<double>(feed);
  switch (dialect.rollEnd) {
    case RollEnd::kCutOrTemplate:
      if (h.feedWithTemplate()) return SendFeedCommand(feed);
      if (!CutBetweenPlots(feed)) return 0;
      return WriteMove(0.0, 0.0, 'U');
    case RollEnd::kPageFeed: {
      char text[48];
      FormatInteger(feed / 100, text);
      LineBuilder line;
      line.Add("!PG ").Add(text).Add(";");
      return SendLine(line) ? 1 : 0;
    }
    case RollEnd::kBlockHandshake: {
      int r = SFinishBlock(1, 0);
      hs.sMaxX = 0;
      hs.sEndX = 0;
      return r;
    }
    case RollEnd::kFrameHandshake:
      return EndFramePlot(true);
    case RollEnd::kNothing:
      return 1;
    case RollEnd::kFeedMove:
      if (!EmitMove(f, 0.0, 'U')) return 0;
      if (job.settings.inGiven &&
          (!EmitMove(f, job.settings.inValue, 'D') || !EmitMove(f, 0.0, 'U')))
        return 0;
      h.set(hdr::originX, 0.0f);
      return 1;
  }
  return 1;
}

}  // namespace

namespace {

// The x origin offset counts in whole millimetres. A damaged file's value
// (NaN, huge) is held to a kilometre, far beyond any media.
int64_t WholeMillimetres(float mm) {
  constexpr double kLimitMm = 1e6;
  if (std::isnan(mm)) return 0;
  return static_cast<int64_t>(std::trunc(std::fmax(-kLimitMm, std::fmin(kLimitMm, mm))));
}

}  // namespace

namespace {

int EndPlot(const PlotBox& extent, int sheetMode) {
  JobRecord& job = Job();
  if (!job.header) return 0;
  const HeaderBlock& h = Header();
  const EngineDialect& dialect = DialectOf(job.deviceFamily);
  const int64_t feed = (int64_t{extent.right} - extent.left) + WholeMillimetres(h.originX()) * 100 +
                       h.feedAddition();
  if (sheetMode == 0) {
    if (!EndOnRoll(dialect, feed)) return 0;
    if (dialect.rollEnd == RollEnd::kNothing) return 1;
    if (gRecords->sm->smGiven) job.penState = 'U';
    return 1;
  }
  const int opMode = job.settings.opMode;
  const bool keepPosition = opMode == 2 || opMode == 3;
  if (!keepPosition) {
    if (dialect.cutsBetweenSheets && !CutBetweenPlots(feed)) return 0;
    if (!EmitMove(0.0, 0.0, 'U')) return 0;
  }
  // A sheet of the frame protocol ends like a plot on the roll, without the
  // feed: the frames only collect the moves, and nothing else sends them.
  if (dialect.rollEnd == RollEnd::kFrameHandshake) return EndFramePlot(false);
  return 1;
}

}  // namespace

int FinishPlot(const PlotBox& extent, int sheetMode) {
  // The plot's bytes reach the file or parallel port with its end.
  const int r = EndPlot(extent, sheetMode);
  return FlushOutput() ? r : 0;
}

// Family 9: the rotary cutter. Moves are binary records of a block (x turns
// the roll); the block goes out in the middle of a plot when it grows large
// and at the line feed and close, each time after the device reports ready
// (the port side is in rotary_link.cpp, the record bytes in rotary_wire.h).
// The work is scaled to the roll's height; the device feeds by itself.
#include <algorithm>
#include <cstring>

#include "dialects/rotary_wire.h"
#include "dialects/units.h"
#include "numbers/numbers.h"
#include "output/output.h"
#include "output/output_internal.h"
#include "platform/api/resources.h"
#include "platform/api/ui.h"
#include "records/records.h"

namespace {

// The block is written out when it holds more than this before a record.
constexpr int32_t kFlushAbove = 7500;
// The block, made at every opening.
constexpr size_t kBlockSize = 8000;

constexpr unsigned kStringNotReady = 87;
constexpr const char* kNotReadyText = "Initializing device";

int MakeBlock() {
  gRecords->rg->rgLength = 0;
  return MakeZeroed(gRecords->rg->rgBuffer, kBlockSize);
}

int SendRotaryRecord(MoveCommand& m) {
  RgRecord& rg = *gRecords->rg;
  if (rg.rgLength > kFlushAbove && !RotaryFlushBlock()) return 0;
  // x turns the roll: degrees of one turn of circumference rgA.
  const int32_t a = TruncToInt32(360.0 * m.x / rg.rgA);
  const int32_t b = TruncToInt32(m.y * 10.0 + rg.rgOffset);
  const size_t at = static_cast<size_t>(std::max(rg.rgLength, 0));
  if (rg.rgBuffer.size() < at + rotary::kRecordSize) rg.rgBuffer.resize(at + rotary::kRecordSize);
  rotary::EncodeRecord({m.z, a, b}, rg.rgBuffer.data() + at);
  rg.rgLength = static_cast<int32_t>(at + rotary::kRecordSize);
  return 1;
}

// The device feeds the roll by itself.
int FeedsByItself(int64_t) {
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

// The end-of-job record joins the block; the close sends it.
int EndRotaryJob() {
  RgRecord& rg = *gRecords->rg;
  const size_t length = static_cast<size_t>(std::max(rg.rgLength, 0));
  // Room for the end mark that the close appends, too.
  const size_t need = length + sizeof rotary::kEndOfJob + sizeof rotary::kEndMark;
  if (rg.rgBuffer.size() < need) rg.rgBuffer.resize(need, 0);
  std::memcpy(rg.rgBuffer.data() + length, rotary::kEndOfJob, sizeof rotary::kEndOfJob);
  rg.rgLength = static_cast<int32_t>(length + sizeof rotary::kEndOfJob);
  return 1;
}

}  // namespace

const Dialect kRotaryDialect{.name = "rotary",
                             .makeBuffers = MakeBlock,
                             .configureSerial = ConfigureSerialBinary,
                             .closeSerial = out::CloseRotarySerial,
                             .closeFile = out::CloseRotaryFile,
                             .release = nullptr,
                             .lineFeed = out::RotaryLineFeed,
                             .fiveByteFrames = true,
                             .countedFrames = false,
                             .serialOnly = false,
                             .usesSerialBuffer = true,
                             .words = WordRule::kRotary,
                             .formatsTexts = false,
                             .move = SendRotaryRecord,
                             .start = StartRotaryDevice,
                             .endOnRoll = FeedsByItself,
                             .feedsOnRoll = false,
                             .endOnSheet = EndSheetAtOrigin,
                             .endJob = EndRotaryJob,
                             .cutsMedia = false,
                             .fitsRollHeight = true,
                             .liftsAfterStop = false};

// Family 2: binary move frames through a byte substitution table, on the
// text channel, with a fixed start sequence and a frame end code at the end
// of the job.
#include <cstring>

#include "dialects/scrambled_wire.h"
#include "dialects/units.h"
#include "output/output.h"
#include "records/records.h"

namespace {

// Used as makeBuffers: it loads the substitution table that every move frame is written through,
// and it reports 1 whatever the load does.
int LoadTable() {
  LoadScrambleTable();
  return 1;
}

// x and y are the leading whole numbers of the formatted coordinate texts, clamped to int32 by
// WholeNumber; EncodeMove keeps only their low 16 bits, so 70000 goes out as 70000 - 65536 = 4464.
int SendScrambledFrame(MoveCommand& m) {
  return PlotterFrame(WholeNumber(m.xText), WholeNumber(m.yText), m.pen);
}

// The byte count is passed to lineFeed2 because these binary bytes can contain zero. n must fit
// lineBuffer: the largest caller sends kMaxFrameSize, 13 bytes.
int SendBytes(const uint8_t* bytes, size_t n) {
  std::memcpy(gRecords->port->lineBuffer, bytes, n);
  return lineFeed2(static_cast<int>(n)) >= 0 ? 1 : 0;
}

// The extent is not used: every plot starts with the same fixed bytes.
int StartScrambledDevice(const PlotBox&) {
  return SendBytes(scrambled::kDeviceStart, sizeof scrambled::kDeviceStart);
}

int EndScrambledJob() {
  return SendBytes(scrambled::kEndOfJob, sizeof scrambled::kEndOfJob);
}

}  // namespace

// The frame is sized for the longest case, an 8-byte pen lift plus the 5-byte move, which
// EncodeMove writes for pen 'U'; any other pen gives the 5 bytes alone.
int PlotterFrame(int x, int y, char pen) {
  uint8_t frame[scrambled::kMaxFrameSize];
  const size_t n = scrambled::EncodeMove(x, y, pen, ScrambleTable(), frame);
  return SendBytes(frame, n);
}

const Dialect kScrambledFrameDialect{.name = "scrambled frame",
                                     .makeBuffers = LoadTable,
                                     .configureSerial = ConfigureTextSerial,
                                     .closeSerial = CloseTextSerial,
                                     .closeFile = nullptr,
                                     .release = nullptr,
                                     .lineFeed = nullptr,
                                     .fiveByteFrames = true,
                                     .countedFrames = true,
                                     .serialOnly = false,
                                     .usesSerialBuffer = true,
                                     .words = WordRule::kEveryMove,
                                     .formatsTexts = true,
                                     .move = SendScrambledFrame,
                                     .start = StartScrambledDevice,
                                     .endOnRoll = EndWithFeedMove,
                                     .feedsOnRoll = true,
                                     .endOnSheet = EndSheetAtOrigin,
                                     .endJob = EndScrambledJob,
                                     .cutsMedia = false,
                                     .fitsRollHeight = false,
                                     .liftsAfterStop = true};

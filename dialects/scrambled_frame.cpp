// Family 2: binary move frames through a byte substitution table, on the
// text channel, with a fixed start sequence and a frame end code at the end
// of the job.
#include <cstring>

#include "dialects/units.h"
#include "output/output.h"
#include "records/records.h"

namespace {

constexpr uint8_t kStart[] = {0xFB, 0x70, 0x6A, 0x6A, 0x6A, 0x6A, 0x70, 0x70, 0xFB, 0x70, 0xFB};
constexpr uint8_t kPenLift[] = {0xA0, 0x0D, 0xFB, 'p', 'j', 'j', 'j', 'j'};
constexpr uint8_t kEndOfJob[] = {0xA0, 0x0D};

int LoadTable() {
  LoadScrambleTable();
  return 1;
}

int SendScrambledFrame(MoveCommand& m) {
  return PlotterFrame(WholeNumber(m.xText), WholeNumber(m.yText), m.pen);
}

int SendBytes(const uint8_t* bytes, size_t n) {
  std::memcpy(gRecords->port->lineBuffer, bytes, n);
  return lineFeed2(static_cast<int>(n)) >= 0 ? 1 : 0;
}

int StartScrambledDevice(const PlotBox&) {
  return SendBytes(kStart, sizeof kStart);
}

int EndScrambledJob() {
  return SendBytes(kEndOfJob, sizeof kEndOfJob);
}

}  // namespace

int PlotterFrame(int x, int y, char pen) {
  char* line = gRecords->port->lineBuffer;
  const uint8_t* table = ScrambleTable();
  int n = 0;
  if (pen == 'U') {
    std::memcpy(line, kPenLift, sizeof kPenLift);
    n = sizeof kPenLift;
  }
  uint16_t ux = static_cast<uint16_t>(x);
  uint16_t uy = static_cast<uint16_t>(y);
  line[n++] = 'p';
  line[n++] = static_cast<char>(table[uy >> 8]);
  line[n++] = static_cast<char>(table[uy & 0xFF]);
  line[n++] = static_cast<char>(table[ux >> 8]);
  line[n++] = static_cast<char>(table[ux & 0xFF]);
  return lineFeed2(n) >= 0 ? 1 : 0;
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

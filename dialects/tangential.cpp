// Family 6: text command lines with the knife turn of each move (in 1/400
// of a turn) before its target.
#include "dialects/units.h"
#include "engine/line_builder.h"
#include "numbers/numbers.h"
#include "output/output.h"
#include "records/records.h"

namespace {

int SendTangentialMove(MoveCommand& m) {
  const HeaderBlock& h = *gRecords->job->header;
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

// Every plot starts with the knife at angle 0.
int StartTangentialDevice(const PlotBox& extent) {
  gRecords->handshake->knifeAngle = 0;
  return StartTextDevice(extent);
}

}  // namespace

const Dialect kTangentialDialect{.name = "tangential knife",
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
                                 .words = WordRule::kEveryMove,
                                 .formatsTexts = true,
                                 .move = SendTangentialMove,
                                 .start = StartTangentialDevice,
                                 .endOnRoll = EndWithFeedMove,
                                 .feedsOnRoll = true,
                                 .endOnSheet = EndSheetAtOrigin,
                                 .endJob = EndJobWithText,
                                 .cutsMedia = false,
                                 .fitsRollHeight = false,
                                 .liftsAfterStop = true};

// Family 6: text command lines with the knife turn of each move (in 1/400
// of a turn) before its target.
#include "dialects/tangential_wire.h"
#include "dialects/text_wire.h"
#include "dialects/units.h"
#include "engine/line_builder.h"
#include "records/records.h"
#include "records/text_field.h"

namespace {

// The turn is measured from the knife's stored direction and changes it, so moves must be sent in
// plot order. For example, from 0, a move up turns 100 steps, then a move left turns 100 more, to
// 200. A move down then turns 100, not -300, leaving the knife at -100.
int SendTangentialMove(MoveCommand& m) {
  const HeaderBlock& h = *gRecords->job->header;
  const int32_t turn = TrackKnifeAngle(MoveDirection(m.fromU, m.fromV, m.u, m.v));
  const std::string text = textwire::KnifeTurnLine(
      FieldText(m.word, m.wordSize), FieldText(h.beforeX(), hdr::beforeX.size), turn,
      FieldText(h.separator(), hdr::separator.size), FieldText(m.xText, sizeof m.xText),
      FieldText(m.yText, sizeof m.yText), FieldText(h.terminator(), hdr::terminator.size));
  LineBuilder line;
  return line.Add(text.c_str()).Send() ? 1 : 0;
}

// Every plot starts with the knife at angle 0.
int StartTangentialDevice(const PlotBox& extent) {
  // Reset before the start lines so that the first move's turn counts from angle 0.
  gRecords->handshake->knifeAngle = 0;
  return StartTextDevice(extent);
}

}  // namespace

// A move of zero length gives direction 0.
double MoveDirection(double x1, double y1, double x2, double y2) {
  return tangential::MoveDirection(x1, y1, x2, y2);
}

// Returns the signed turn in 1/400 steps, -200..200, and leaves the new direction in the handshake
// record for the next move.
int32_t TrackKnifeAngle(double angle) {
  return tangential::TurnSteps(angle, &gRecords->handshake->knifeAngle);
}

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

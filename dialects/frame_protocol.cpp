// Family 8: acknowledged command frames. Moves ('C' move, 'D' cut) are
// collected into frames that go out in the protocol's exchange
// (output/handshake.cpp); a plot ends with the pending frames and the plot
// end exchange, on the roll after a move to the plot's far end and with the
// feed. Serial ports only.
#include "dialects/frame_wire.h"
#include "dialects/units.h"
#include "numbers/numbers.h"
#include "output/handshake_steps.h"
#include "output/output.h"
#include "output/output_internal.h"
#include "records/records.h"

namespace {

constexpr int kStatusPauseMs = 500;

int MakeFrameBuffer() {
  return MakeZeroed(gRecords->handshake->transfer, kFrameTransferSize);
}

void CloseFrameSerial() {
  if (gRecords->port->commHandle <= 0) return;
  ComputeFeedLength();
  gRecords->handshake->hLastX = 0;
  gRecords->handshake->hMaxX = 0;
  out::CloseCommHandle();
}

int SendFrameCommand(MoveCommand& m) {
  const double scale = gRecords->job->deviceScale;
  return HAddCommand(m.pen == 'U' ? framewire::kMove : framewire::kDraw, TruncToInt32(m.u * scale),
                     TruncToInt32(m.v * scale));
}

int StartFrameDevice(const PlotBox&) {
  return 1;
}

// The pending frames and the plot end exchange. On the roll the device first
// moves to the plot's far end and is then told the feed.
int EndFramePlot(bool onRoll) {
  HandshakeRecord& hs = *gRecords->handshake;
  const bool sent = (!onRoll || HAddCommand(framewire::kMove, hs.hMaxX, 0)) && HFlush(1) &&
                    HEndPlot(0, kStatusPauseMs) &&
                    (!onRoll || HSetParameter(hs.hLastX, kStatusPauseMs));
  hs.hMaxX = 0;
  hs.hLastX = 0;
  hs.hFirstFrame = 1;
  return sent ? 1 : 0;
}

int EndFrameOnRoll(int64_t) {
  return EndFramePlot(true);
}

// A single sheet ends like a plot on the roll, without the feed: the frames
// only collect the moves, and nothing else would send them.
int EndFrameOnSheet(int64_t feed, bool keepPosition) {
  if (!EndSheetAtOrigin(feed, keepPosition)) return 0;
  return EndFramePlot(false);
}

}  // namespace

const Dialect kFrameProtocolDialect{.name = "frame protocol",
                                    .makeBuffers = MakeFrameBuffer,
                                    .configureSerial = HOpenPort,
                                    .closeSerial = CloseFrameSerial,
                                    .closeFile = nullptr,
                                    .release = ReleaseTransfer,
                                    .lineFeed = nullptr,
                                    .fiveByteFrames = false,
                                    .countedFrames = false,
                                    .serialOnly = true,
                                    .usesSerialBuffer = false,
                                    .words = WordRule::kEveryMove,
                                    .formatsTexts = false,
                                    .move = SendFrameCommand,
                                    .start = StartFrameDevice,
                                    .endOnRoll = EndFrameOnRoll,
                                    .feedsOnRoll = true,
                                    .endOnSheet = EndFrameOnSheet,
                                    .endJob = NothingToSend,
                                    .cutsMedia = false,
                                    .fitsRollHeight = false,
                                    .liftsAfterStop = false};

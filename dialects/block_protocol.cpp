// Family 7: acknowledged point blocks. Moves are collected into blocks of
// points; each block goes out in the protocol's exchange (output/handshake.cpp)
// and the last one ends the plot. Serial ports only.
#include "dialects/block_wire.h"
#include "dialects/units.h"
#include "numbers/numbers.h"
#include "output/handshake_steps.h"
#include "output/output.h"
#include "output/output_internal.h"
#include "platform/api/serial.h"
#include "records/records.h"

namespace {

// The handshake record's transfer buffer is zeroed to kBlockTransferSize bytes here, and
// ReleaseTransfer gives its storage back.
int MakeBlockBuffer() {
  return MakeZeroed(gRecords->handshake->transfer, kBlockTransferSize);
}

void CloseBlockSerial() {
  const int handle = gRecords->port->commHandle;
  // A handle of zero or below means no port is open, so there is nothing to finish or close.
  if (handle <= 0) return;
  // With the link down, pending serial data is purged unsent. With points still collected, the
  // open block is finished through SFinishBlock(1, 1); otherwise it only waits for ready. The
  // handle is closed in every case.
  if (!out::LinkUp())
    PurgeSerial(handle, 0);
  else if (gRecords->handshake->sPointCount > 0)
    SFinishBlock(1, 1);
  else
    SWaitReady();
  out::CloseCommHandle();
}

int SendBlockPoint(MoveCommand& m) {
  const double scale = gRecords->job->deviceScale;
  // A stopped block exchange ends the move like any other failed send.
  return SAddPoint(m.pen == 'U' ? blockwire::kPenUp : blockwire::kPenDown, TruncToInt32(m.u * scale),
                   TruncToInt32(m.v * scale));
}

int StartBlockDevice(const PlotBox&) {
  return 1;
}

// The last block of the plot.
int EndBlockPlot(int64_t) {
  HandshakeRecord& hs = *gRecords->handshake;
  const int r = SFinishBlock(1, 0);
  // Both end positions are cleared whatever SFinishBlock returned, and its result is passed on.
  hs.sMaxX = 0;
  hs.sEndX = 0;
  return r;
}

}  // namespace

void ReleaseTransfer() {
  // Swapping with an empty vector gives the storage back, which clear() alone would keep.
  std::vector<uint8_t>().swap(gRecords->handshake->transfer);
}

const Dialect kBlockProtocolDialect{.name = "block protocol",
                                    .makeBuffers = MakeBlockBuffer,
                                    .configureSerial = SOpenPort,
                                    .closeSerial = CloseBlockSerial,
                                    .closeFile = nullptr,
                                    .release = ReleaseTransfer,
                                    .lineFeed = nullptr,
                                    .fiveByteFrames = false,
                                    .countedFrames = false,
                                    .serialOnly = true,
                                    .usesSerialBuffer = false,
                                    .words = WordRule::kEveryMove,
                                    .formatsTexts = false,
                                    .move = SendBlockPoint,
                                    .start = StartBlockDevice,
                                    .endOnRoll = EndBlockPlot,
                                    .feedsOnRoll = true,
                                    .endOnSheet = EndSheetAtOrigin,
                                    .endJob = NothingToSend,
                                    .cutsMedia = false,
                                    .fitsRollHeight = false,
                                    .liftsAfterStop = false};

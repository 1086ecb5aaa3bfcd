// The family 9 rotary cutter on the output channel: the status poll before a
// block, the state query and the start of the roll, the mid-plot block, the
// line feed and the close. Every wait for the device goes through one
// DeviceWatch: a silent, garbling, busy or unplugged cutter ends its job after
// the port's deviceTimeout with one message, like the handshake families.
#include <algorithm>
#include <cstring>

#include "dialects/rotary_wire.h"
#include "output/output.h"
#include "output/output_internal.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"

using out::Cancelled;
using out::DeviceWatch;
using out::G;

namespace {

constexpr int kStartPollPauseMs = 500;   // after each poll of the device start
constexpr int kStartBusyPauseMs = 200;   // after a busy or missing answer at the start
constexpr int kQueryPauseMs = 250;       // between "q" and its answer
constexpr int kStartRecordSettleMs = 2000;
constexpr int kBlockPollPauseMs = 500;   // the mid-plot block's poll
constexpr int kAfterBlockMs = 1000;      // after the mid-plot block
constexpr int kLineFeedBusyPauseMs = 50;
constexpr int kClosePollPauseMs = 500;
constexpr int kCloseSettleMs = 5000;
constexpr uint32_t kAnswerSliceMs = 1000;

int Handle() { return G().port->commHandle; }

// Reads n bytes of an answer while the watch allows. 1 when they came; 0
// when repollMs (not 0) passed without a byte, so that the caller asks again;
// -1 when the job was stopped or the device given up on.
int ReadAnswer(uint8_t* buffer, int n, DeviceWatch& watch, uint32_t repollMs) {
  const uint32_t start = TickCount();
  int got = 0;
  for (;;) {
    const uint32_t slice = repollMs > 0 ? std::min(repollMs, kAnswerSliceMs) : kAnswerSliceMs;
    const int r = out::WaitForInput(Handle(), slice);
    if (r < 0) return -1;
    if (r > 0) {
      const int read = ReadSerial(Handle(), buffer + got, n - got);
      got += read < 0 ? -read : read;
      if (got >= n) return 1;
      watch.Heard();
    }
    if (!watch.Patient(TickCount())) return -1;
    if (repollMs > 0 && got == 0 && TickCount() - start >= repollMs) return 0;
  }
}

struct Poll {
  int pauseMs;         // after each poll byte, before the answer is read
  int busyPauseMs;     // after a busy answer
  uint32_t repollMs;   // a device silent this long is polled again (0: never)
};

// "t" until the device reports ready. 1, or 0 when stopped or given up on.
// (The poll byte is not followed by a purge of the transmit queue: that could
// discard the poll byte itself or the tail of the previous block.)
int WaitReady(const Poll& how) {
  DeviceWatch watch(DeviceWatch::kForReady, TickCount());
  for (;;) {
    if (!out::LinkUp()) return 0;
    WriteSerial(Handle(), &rotary::kStatusPoll, 1);
    if (!out::LinkUp()) return 0;  // the device end went away
    if (how.pauseMs > 0) WaitMs(how.pauseMs);
    if (Cancelled()) return 0;
    uint8_t b = 0;
    const int r = ReadAnswer(&b, 1, watch, how.repollMs);
    if (r < 0) return 0;
    if (r == 0) continue;
    if (b & rotary::kStatusReadyBit) return 1;
    if (!watch.WrongAnswer(TickCount())) return 0;
    if (how.busyPauseMs > 0) WaitMs(how.busyPauseMs);
    if (Cancelled()) return 0;
  }
}

// "q" and its two bytes. The second byte, or -1 when stopped or given up on.
int QueryState(DeviceWatch& watch) {
  WriteSerial(Handle(), &rotary::kQuery, 1);
  WaitMs(kQueryPauseMs);
  if (Cancelled()) return -1;
  uint8_t reply[rotary::kQueryReplySize] = {};
  if (ReadAnswer(reply, rotary::kQueryReplySize, watch, 0) < 0) return -1;
  return reply[1];
}

int WriteBlock(RgRecord& rg, int length) {
  return WriteSerial(Handle(), rg.rgBuffer.data(), length) == length ? 1 : 0;
}

int BlockLength(const RgRecord& rg) {
  return std::clamp<int>(rg.rgLength, 0, static_cast<int>(rg.rgBuffer.size()));
}

}  // namespace

int RotaryCheckReady() {
  if (G().port->portMode != kPortModeCom) return kRotaryReady;
  if (!WaitReady({kStartPollPauseMs, kStartBusyPauseMs, kStartBusyPauseMs})) return kRotaryStopped;
  DeviceWatch watch(DeviceWatch::kForAnswer, TickCount());
  int state = QueryState(watch);
  if (state < 0) return kRotaryStopped;
  if (state & rotary::kQueryReadyMask) return kRotaryReady;
  WriteSerial(Handle(), rotary::kStartRecord, sizeof rotary::kStartRecord);
  WaitMs(kStartRecordSettleMs);
  // Setting the roll up takes its time: busy answers are answers, the time
  // runs out only for a device that does not report ready at all.
  DeviceWatch setUp(DeviceWatch::kForReady, TickCount());
  for (;;) {
    if (Cancelled()) return kRotaryStopped;
    state = QueryState(setUp);
    if (state < 0) return kRotaryStopped;
    if (state & rotary::kQueryReadyMask) return kRotaryWasStarted;
    if (!setUp.WrongAnswer(TickCount())) return kRotaryStopped;
  }
}

int RotaryFlushBlock() {
  PortRecord& port = *G().port;
  RgRecord& rg = *G().rg;
  const int length = BlockLength(rg);
  if (port.portMode == kPortModeCom) {
    if (!WaitReady({kBlockPollPauseMs, 0, 0})) return 0;
    if (!WriteBlock(rg, length)) return 0;
    WaitMs(kAfterBlockMs);
  } else if (port.portMode == kPortModeFile && length > 0) {
    if (out::WriteFileBytes(rg.rgBuffer.data(), length) < 0) return 0;
  }
  // A parallel port gets nothing in this family: the block is dropped so
  // that it never overflows.
  rg.rgLength = 0;
  return 1;
}

namespace out {

int RotaryLineFeed() {
  PortRecord& port = *G().port;
  RgRecord& rg = *G().rg;
  const int length = BlockLength(rg);
  if (port.portMode == kPortModeLpt) return 1;
  if (port.portMode == kPortModeFile) {
    if (length == 0) return 1;
    int r = WriteFileBytes(rg.rgBuffer.data(), length);
    rg.rgLength = 0;
    return r;
  }
  if (length == 0) return 1;
  if (!LinkUp()) return 0;  // the job is ending
  if (!WaitReady({0, kLineFeedBusyPauseMs, 0})) return 0;
  int written = WriteSerial(Handle(), rg.rgBuffer.data(), length);
  rg.rgLength = 0;
  return written == length ? written : -1;
}

// A file gets what waits in the block, and the end mark, as a serial device
// would: otherwise the last records of every job (its end record among them)
// never reached the file. A parallel port gets nothing in this family.
void CloseRotaryFile() {
  PortRecord& port = *G().port;
  RgRecord& rg = *G().rg;
  if (port.portMode != kPortModeFile || port.fileHandle <= 0 || rg.rgLength <= 0) return;
  WriteFileBytes(rg.rgBuffer.data(), BlockLength(rg));
  WriteFileBytes(rotary::kEndMark, sizeof rotary::kEndMark);
  rg.rgLength = 0;
}

void CloseRotarySerial() {
  PortRecord& port = *G().port;
  RgRecord& rg = *G().rg;
  if (port.commHandle <= 0) return;
  // A device given up on is let go, with what was meant for it.
  auto letGo = [&] {
    rg.rgLength = 0;
    PurgeSerial(port.commHandle, 0);
    CloseCommHandle();
  };
  if (!LinkUp()) return letGo();
  if (rg.rgLength == 0) return;
  if (!WaitReady({kClosePollPauseMs, 0, 0})) {
    if (port.linkDown) letGo();
    return;  // stopped: the port stays as it is
  }
  const size_t length = static_cast<size_t>(BlockLength(rg));
  if (rg.rgBuffer.size() < length + sizeof rotary::kEndMark)
    rg.rgBuffer.resize(length + sizeof rotary::kEndMark);
  std::memcpy(rg.rgBuffer.data() + length, rotary::kEndMark, sizeof rotary::kEndMark);
  WriteSerial(port.commHandle, rg.rgBuffer.data(), static_cast<int>(length + sizeof rotary::kEndMark));
  rg.rgLength = 0;
  WaitMs(kCloseSettleMs);
  CloseCommHandle();
}

}  // namespace out

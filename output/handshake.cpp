// The handshake protocols of device families 7 (blocks of points) and 8
// (frames of commands), and the direction tracking of the tangential knife.
// The frames themselves are written by the encoders in dialects/, which the
// device simulator reads them back with; here is only when they are sent and
// how the answers are taken.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dialects/block_wire.h"
#include "dialects/frame_wire.h"
#include "output/output.h"
#include "output/handshake_steps.h"
#include "output/output_internal.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"

using out::Cancelled;
using out::DeviceWatch;
using out::G;

namespace {

static_assert(blockwire::kMaxPoints == kMaxBlockPoints);
static_assert(blockwire::kMaxBlockSize == kBlockTransferSize);
static_assert(framewire::kFrameBufferSize == kFrameTransferSize);
constexpr int kMinBlockSize = 50;

constexpr int kH8HeadSize = static_cast<int>(framewire::kHeadSize);
constexpr int kH8FrameFull = static_cast<int>(framewire::kFrameFull);
constexpr int kH8LongCommand = static_cast<int>(framewire::kLongCommand);
constexpr uint32_t kH8ReadyWaitMs = 3000;  // HWaitReady's wait for the device's own word
constexpr uint32_t kH8QuietBoundMs = 1000; // bound of the wait for an emptied receive queue
constexpr int kH8RetryPauseMs = 50;        // before a step is sent again after a wrong answer

int Handle() { return G().port->commHandle; }

// The transfer buffer of the open family, made here when the port was set up
// without OpenOutput.
uint8_t* Transfer(size_t size) {
  auto& t = G().handshake->transfer;
  if (t.size() < size) t.resize(size, 0);
  return t.data();
}

// Waits until received bytes are there, as long as the watch allows. Returns
// 1, or 0 when the job was cancelled or the device given up on.
int WaitForBytes(DeviceWatch& watch) {
  for (;;) {
    int r = out::WaitForInput(Handle(), 1000);
    if (r < 0) return 0;
    if (r > 0) return 1;
    if (!watch.Patient(TickCount())) return 0;
  }
}

// Reads what the driver holds, up to n bytes, into a zero-filled buffer.
int ReadAvailable(uint8_t* buffer, int n) {
  std::memset(buffer, 0, static_cast<size_t>(n));
  int want = static_cast<int>(std::min<uint32_t>(out::ReceivedCount(Handle()), n));
  if (want <= 0) return 0;
  int r = ReadSerial(Handle(), buffer, want);
  return r < 0 ? -r : r;
}

// Waits ms and reads a reply. 1 good, 0 not good, -1 stopped. A reply that
// came but was not good is told to the watch, when there is one.
int ReadReply7(int ms, DeviceWatch* watch = nullptr) {
  uint8_t reply[blockwire::kReplySize];
  std::memset(reply, 'C', sizeof reply);
  WaitMs(ms);
  if (Cancelled()) return -1;
  bool read = false;
  while (!read && out::ReceivedCount(Handle()) > 0) {
    ReadSerial(Handle(), reply, blockwire::kReplySize);
    read = true;
    PumpMessage();
    if (Cancelled()) return -1;
  }
  bool good = blockwire::IsGoodReply(reply);
  if (read && !good && watch) watch->Heard();
  return good ? 1 : 0;
}

// Reads replies until a good one. 1, or 0 when stopped or given up on.
int ReadUntilGood() {
  DeviceWatch watch(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    int r = ReadReply7(G().handshake->replyTimeout, &watch);
    if (r < 0) return 0;
    if (r > 0) {
      out::SetUnacknowledged(0);  // the data block before it is the device's now
      return 1;
    }
    if (!watch.Patient(TickCount())) return 0;
  }
}

// Sends one step and reads its reply until the reply is good. 1, or 0 when
// stopped or given up on.
int SendUntilGood(const uint8_t* data, int n) {
  const int wait = G().handshake->replyTimeout;
  DeviceWatch watch(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    SSendAfter(data, n, wait);
    if (Cancelled()) return 0;
    int r = ReadReply7(wait, &watch);
    if (r < 0) return 0;
    if (r > 0) return 1;
    if (!watch.Patient(TickCount())) return 0;
  }
}

int SetUpSpeed() {
  int speed = out::SpeedNumber(false);
  if (speed == 0) return 50;
  return std::clamp(speed, 10, 100);
}

// Purges the receive queue until it stays empty (bounded). 0 when stopped.
// cameAgain (when given) tells whether the device sent more meanwhile.
int EmptyReceiveQueue(bool* cameAgain = nullptr) {
  uint32_t waited = 0;
  PurgeSerial(Handle(), 1);
  while (out::ReceivedCount(Handle()) > 0 && waited < kH8QuietBoundMs) {
    if (cameAgain) *cameAgain = true;
    WaitMs(10);
    if (Cancelled()) return 0;
    PurgeSerial(Handle(), 1);
    waited += 10;
  }
  return 1;
}

}  // namespace

int ComputeFeedLength() {
  HandshakeRecord& hs = *G().handshake;
  const JobRecord& job = *G().job;
  double feed = job.header ? job.header->feedAddition() : 0;
  double v = std::trunc(feed * job.deviceScale * 100.0);
  // Kept as the device's 16-bit number; out-of-range values wrap as they would there.
  long long whole = std::isfinite(v) ? static_cast<long long>(std::clamp(v, -1e15, 1e15)) : 0;
  hs.feedLength = static_cast<uint16_t>(static_cast<unsigned long long>(whole));
  return hs.feedLength;
}

// ---- family 7 ----

int SOpenPort() {
  out::ApplyHandshakeSettings(kOneStopBit);
  HandshakeRecord& hs = *G().handshake;
  hs.sMaxX = 0;
  hs.sTotalPoints = 0;
  hs.sSessionStarted = 0;
  hs.sEndX = 0;
  // Points left over from a cancelled job are not the new job's.
  hs.sPointCount = 0;
  return 1;
}

int SAddPoint(int32_t command, int32_t x, int32_t y) {
  HandshakeRecord& hs = *G().handshake;
  const int blockSize = std::clamp(hs.blockSize, kMinBlockSize, kMaxBlockPoints);
  hs.sPointCount = std::clamp(hs.sPointCount, 0, blockSize - 2);
  hs.sPoints[hs.sPointCount++] = {command, x, y};
  ++hs.sTotalPoints;
  hs.sMaxX = std::max(hs.sMaxX, x);
  if (hs.sPointCount < blockSize - 2) return 1;

  // The block is full: close it on this point and start the next one there.
  hs.sPoints[hs.sPointCount++] = {blockwire::kBlockJoin, x, y};
  int r = SFinishBlock(0, 0);
  hs.sPoints[0] = {blockwire::kBlockJoin, x, y};
  hs.sPoints[1] = {command, x, y};
  hs.sPointCount = 2;
  hs.sMaxX = x;
  return r;
}

int SFinishBlock(int finalBlock, int speedFromFF) {
  HandshakeRecord& hs = *G().handshake;
  if (hs.sPointCount <= 0) return 1;
  const int points = std::min(hs.sPointCount, kMaxBlockPoints);
  uint8_t* block = Transfer(blockwire::kMaxBlockSize);

  const uint8_t finalByte = hs.blockReplyFlag == 1 ? (finalBlock ? 1 : 0) : 1;
  hs.sBlockLength = static_cast<int32_t>(blockwire::EncodeBlockHead(points, finalByte, block));
  for (int i = 0; i < points; ++i)
    blockwire::EncodePoint(i, hs.sPoints[i].command, hs.sPoints[i].x, hs.sPoints[i].y, block);

  BlockSteps steps;
  blockwire::EncodeDataHeader(block, static_cast<size_t>(hs.sBlockLength), steps.dataHeader);

  int speed = std::clamp(out::SpeedNumber(speedFromFF != 0), 10, 100);
  ComputeFeedLength();
  hs.sEndX = finalBlock ? hs.sMaxX + hs.feedLength : hs.sPoints[points - 1].x;
  uint32_t endX = hs.blockReplyFlag == 1 || finalBlock ? static_cast<uint32_t>(hs.sEndX) : 0;
  blockwire::EncodeParameters(static_cast<uint8_t>(hs.statusMode), static_cast<uint8_t>(speed), endX,
                              steps.parameters);
  blockwire::EncodeCommandHeader(steps.parameters, steps.commandHeader);

  int r = SExchange(steps);
  hs.sPointCount = 0;
  return r;
}

int SExchange(const BlockSteps& steps) {
  HandshakeRecord& hs = *G().handshake;
  if (!out::LinkUp()) return 0;
  // The reply to the previous data block.
  if (hs.sSessionStarted && !ReadUntilGood()) return 0;
  if (!SendUntilGood(steps.commandHeader, blockwire::kHeaderSize)) return 0;
  if (!SendUntilGood(steps.parameters, blockwire::kParamSize)) return 0;
  if (!SendUntilGood(steps.dataHeader, blockwire::kHeaderSize)) return 0;
  SSendAfter(Transfer(0), hs.sBlockLength, hs.replyTimeout);
  out::SetUnacknowledged(hs.sBlockLength);
  if (Cancelled()) return 0;
  hs.sSessionStarted = 1;
  return 1;
}

int SReadReply(int ms) { return ReadReply7(ms) == 1 ? 1 : 0; }

int SSendAfter(const uint8_t* data, int n, int ms) {
  WaitMs(ms);
  if (Cancelled()) return 0;
  return WriteSerial(Handle(), data, n) == n ? 1 : 0;
}

int SWaitReady() {
  HandshakeRecord& hs = *G().handshake;
  // Only a sent block is answered; without one there is nothing to wait for.
  if (!hs.sSessionStarted) return 1;
  if (!ReadUntilGood()) return 0;
  hs.sSessionStarted = 0;
  return 1;
}

// ---- family 8 ----

int HOpenPort() {
  out::ApplyHandshakeSettings(kTwoStopBits);
  HandshakeRecord& hs = *G().handshake;
  hs.hFirstFrame = 1;
  // Commands left over from a cancelled job are not the new job's.
  hs.hFrameLength = kH8HeadSize;
  return 1;
}

uint8_t HNextSequence() {
  HandshakeRecord& hs = *G().handshake;
  hs.sequenceByte = framewire::NextSequence(hs.sequenceByte);
  return hs.sequenceByte;
}

int HSendFrame(const uint8_t* data, int n) {
  int written = WriteSerial(Handle(), data, n);
  G().handshake->lastWriteCount = written;
  return written == n ? 1 : 0;
}

int HStatusRequest(int ms) {
  DeviceWatch watch(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    // The request's sequence is taken before the wait, as the device counts it.
    const uint8_t sequence = HNextSequence();
    if (!HWaitReady()) return 0;
    uint8_t frame[framewire::kStatusSize];
    framewire::EncodeStatusRequest(sequence, frame);
    HSendFrame(frame, framewire::kStatusSize);
    WaitMs(ms);
    if (Cancelled() || !WaitForBytes(watch)) return 0;
    uint8_t reply[framewire::kReplySize] = {};
    int r = ReadSerial(Handle(), reply, framewire::kReplySize);
    if (r != 0 && framewire::IsStatusReply(reply)) return 1;
    if (!watch.WrongAnswer(TickCount())) return 0;
  }
}

int HSetUp(int ms) {
  HandshakeRecord& hs = *G().handshake;
  const auto statusMode = static_cast<uint8_t>(hs.statusMode);
  const auto speed = static_cast<uint8_t>(SetUpSpeed());
  DeviceWatch watch(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    uint8_t f[framewire::kSetUpSize];
    framewire::EncodeSetUp(HNextSequence(), statusMode, speed, f);
    HSendFrame(f, framewire::kSetUpSize);
    WaitMs(ms);
    if (Cancelled() || !WaitForBytes(watch)) return 0;
    uint8_t b = 0;
    if (ReadSerial(Handle(), &b, 1) == 1 && framewire::IsReadyCode(b)) return 1;
    if (!watch.WrongAnswer(TickCount())) return 0;
  }
}

int HSendData() {
  HandshakeRecord& hs = *G().handshake;
  uint8_t* f = Transfer(framewire::kFrameBufferSize);
  ++hs.hFramesSent;
  const auto total = static_cast<int>(
      framewire::SealDataFrame(f, static_cast<size_t>(hs.hFrameLength), HNextSequence()));
  const int sent = HSendFrame(f, total);
  out::SetUnacknowledged(total);  // until the device reports ready again
  return sent;
}

int HSetParameter(int32_t value, int /*ms*/) {
  DeviceWatch watch(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    uint8_t f[framewire::kParameterSize];
    framewire::EncodeParameter(HNextSequence(), value, f);
    HSendFrame(f, framewire::kParameterSize);
    if (!WaitForBytes(watch)) return 0;
    uint8_t reply[framewire::kReplySize];
    ReadAvailable(reply, framewire::kReplySize);
    if (framewire::IsReadyCode(reply[0])) return 1;
    if (!watch.WrongAnswer(TickCount())) return 0;
    WaitMs(kH8RetryPauseMs);  // a wrong answer is not answered at the device's own pace
    if (Cancelled()) return 0;
  }
}

int HEndPlot(int32_t value, int ms) {
  if (!HWaitReady()) return 0;
  if (value != 0 && !HSetParameter(value, ms)) return 0;
  uint8_t reply[64];
  DeviceWatch ended(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    uint8_t f[framewire::kEndSize];
    framewire::EncodeEnd(HNextSequence(), f);
    HSendFrame(f, framewire::kEndSize);
    if (!WaitForBytes(ended)) return 0;
    ReadAvailable(reply, sizeof reply);
    if (framewire::IsEndedCode(reply[0])) break;
    if (!ended.WrongAnswer(TickCount())) return 0;
    WaitMs(kH8RetryPauseMs);
    if (Cancelled()) return 0;
  }
  DeviceWatch finished(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    uint8_t f[framewire::kStatusSize];
    framewire::EncodeStatusRequest(HNextSequence(), f);
    HSendFrame(f, framewire::kStatusSize);
    WaitMs(ms);
    if (Cancelled() || !WaitForBytes(finished)) return 0;
    ReadAvailable(reply, sizeof reply);
    if (framewire::IsFinishedState(reply[2])) return 1;
    if (!finished.WrongAnswer(TickCount())) return 0;
  }
}

int HWaitReady() {
  if (!out::LinkUp()) return 0;
  DeviceWatch watch(DeviceWatch::kForAnswer, TickCount());  // from here: the first wait counts too
  int r = out::WaitForInput(Handle(), kH8ReadyWaitMs);
  if (r < 0) return 0;
  bool ready = false;
  if (r > 0) {
    // Take everything the device said. The ACK is left out only when the
    // device ended on a ready code and went on talking while its words were
    // cleared away; a ready code alone is still acknowledged.
    uint8_t chunk[256];
    int got;
    bool saidReady = false;
    while ((got = ReadAvailable(chunk, sizeof chunk)) > 0) saidReady = framewire::IsReadyCode(chunk[got - 1]);
    bool cameAgain = false;
    if (!EmptyReceiveQueue(&cameAgain)) return 0;
    ready = saidReady && cameAgain;
  }
  while (!ready) {
    HSendFrame(&framewire::kAck, 1);
    WaitMs(50);
    if (Cancelled() || !WaitForBytes(watch)) return 0;
    uint8_t b = 0;
    ready = ReadSerial(Handle(), &b, 1) == 1 && framewire::IsAcceptedCode(b);
    if (!ready && !watch.WrongAnswer(TickCount())) return 0;
  }
  out::SetUnacknowledged(0);
  return EmptyReceiveQueue();
}

int HFlush(int finalFrame) {
  HandshakeRecord& hs = *G().handshake;
  if (hs.hFrameLength <= kH8HeadSize) return 1;
  if (hs.hFrameLength >= kH8FrameFull + kH8LongCommand) {  // not a frame this module made
    hs.hFrameLength = kH8HeadSize;
    return 1;
  }
  if (!hs.hFirstFrame) {
    if (!HWaitReady()) return 0;
  } else {
    if (!HStatusRequest(500) || !HSetUp(500)) return 0;
    hs.hFirstFrame = 0;
  }
  if (finalFrame) {
    hs.hFrameLength = static_cast<int32_t>(
        framewire::AppendAbsolute(Transfer(framewire::kFrameBufferSize),
                                  static_cast<size_t>(hs.hFrameLength), framewire::kMove, hs.hLastX, hs.hLastY));
    ComputeFeedLength();
    hs.hLastX = hs.hMaxX + hs.feedLength;
  }
  int r = HSendData();
  hs.hFrameLength = kH8HeadSize;
  return r;
}

int HAddCommand(char command, int32_t x, int32_t y) {
  HandshakeRecord& hs = *G().handshake;
  uint8_t* f = Transfer(framewire::kFrameBufferSize);
  // Never write past the frame: a length outside the frame starts it anew.
  if (hs.hFrameLength < kH8HeadSize || hs.hFrameLength >= kH8FrameFull) hs.hFrameLength = kH8HeadSize;

  hs.hFrameLength = static_cast<int32_t>(framewire::AppendCommand(
      f, static_cast<size_t>(hs.hFrameLength), command, x, y, hs.hLastX, hs.hLastY));
  hs.hLastX = x;
  hs.hLastY = y;
  hs.hMaxX = std::max(hs.hMaxX, x);
  if (hs.hFrameLength < kH8FrameFull) return 1;

  // Full. A device with a long time-out is given time while the knife turns;
  // nothing turns it during the wait, so the wait is bounded by that time-out.
  if (hs.longTimeout != 0) {
    for (int waited = 0; hs.knifeAngle != 0 && waited < hs.longTimeout && !Cancelled();
         waited += 10)
      WaitMs(10);
  }
  WaitMs(20);
  int r = HFlush(0);
  hs.hFrameLength = kH8HeadSize;
  hs.hMaxX = x;
  return r;
}

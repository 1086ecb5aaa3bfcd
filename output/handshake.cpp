// The handshake protocols of device families 7 (blocks of points) and 8
// (frames of commands), and the direction tracking of the tangential knife.
//
// Multi-byte numbers on the wire are big-endian unless noted; a sum is the
// 8-bit sum of the bytes named.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "output/output.h"
#include "output/handshake_steps.h"
#include "output/output_internal.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"

using out::Cancelled;
using out::DeviceWatch;
using out::G;

namespace {

// ---- family 7 wire format ----
constexpr uint8_t kS7Prefix = 0x05;
constexpr uint8_t kS7Command = 0x21;
constexpr uint8_t kS7Data = 0x22;
constexpr int kS7HeaderSize = 5;
constexpr int kS7ParamSize = 26;
constexpr int kS7BlockHeadSize = 20;
constexpr int kS7PointSize = 6;
constexpr int kS7ReplySize = 5;
static_assert(kS7BlockHeadSize + kS7PointSize * kMaxBlockPoints == kBlockTransferSize);
constexpr uint8_t kS7ReplyGood0 = 0x09;
constexpr uint8_t kS7ReplyGood1 = 0x00;
constexpr int32_t kS7BlockJoin = 0x610;  // closing point of a block, first point of the next
constexpr int kMinBlockSize = 50;

// ---- family 8 wire format ----
constexpr uint8_t kH8Data = 0x32;
constexpr uint8_t kH8Status = 0x14;
constexpr uint8_t kH8Ack = 0x06;
constexpr uint8_t kH8End = 0x46;
constexpr int kH8HeadSize = 4;            // sequence, 0x32, length (2 bytes, little-endian)
constexpr int kH8FrameFull = 0x7F4;       // a frame this long is sent
constexpr size_t kH8FrameBufferSize = kFrameTransferSize;
constexpr int kH8StatusSize = 3;
constexpr int kH8SetUpSize = 22;
constexpr int kH8ParamSize = 16;
constexpr int kH8EndSize = 6;
constexpr int kH8ReplySize = 5;
constexpr int kH8LongCommand = 9;          // command byte, x and y of 32 bits
constexpr uint32_t kH8ReadyWaitMs = 3000;  // HWaitReady's wait for the device's own word
constexpr uint32_t kH8QuietBoundMs = 1000; // bound of the wait for an emptied receive queue
constexpr int kH8RetryPauseMs = 50;        // before a step is sent again after a wrong answer

uint8_t Sum(const uint8_t* p, int n) {
  unsigned s = 0;
  for (int i = 0; i < n; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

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

// ---- family 7 state kept between the steps of one block ----
uint8_t gCommandHeader[kS7HeaderSize];
uint8_t gParamBlock[kS7ParamSize];
uint8_t gDataHeader[kS7HeaderSize];

// Waits ms and reads a reply. 1 good, 0 not good, -1 stopped. A reply that
// came but was not good is told to the watch, when there is one.
int ReadReply7(int ms, DeviceWatch* watch = nullptr) {
  uint8_t reply[kS7ReplySize];
  std::memset(reply, 'C', sizeof reply);
  WaitMs(ms);
  if (Cancelled()) return -1;
  bool read = false;
  while (!read && out::ReceivedCount(Handle()) > 0) {
    ReadSerial(Handle(), reply, kS7ReplySize);
    read = true;
    PumpMessage();
    if (Cancelled()) return -1;
  }
  bool good = reply[0] == kS7ReplyGood0 && reply[1] == kS7ReplyGood1;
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

// ---- family 8 reply codes ----
bool IsReadyCode(uint8_t b) { return b == 0x24 || b == 0x04 || b == 0xA4 || b == 0x84; }
bool IsAcceptedCode(uint8_t b) { return b == 0x25 || b == 0x24 || b == 0xA5 || b == 0xA4; }
bool IsStatusReply(const uint8_t* r) {
  return (r[0] == 0x23 || r[0] == 0xA3) && r[1] == 0x15 &&
         (r[2] == 0x10 || r[2] == 0x14 || r[2] == 0x30) && r[3] == 0x00;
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

void AppendCommand(uint8_t* frame, int32_t& length, char command, int32_t x, int32_t y) {
  frame[length] = static_cast<uint8_t>(command);
  Put32(frame + length + 1, static_cast<uint32_t>(x));
  Put32(frame + length + 5, static_cast<uint32_t>(y));
  length += kH8LongCommand;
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
  hs.sPoints[hs.sPointCount++] = {kS7BlockJoin, x, y};
  int r = SFinishBlock(0, 0);
  hs.sPoints[0] = {kS7BlockJoin, x, y};
  hs.sPoints[1] = {command, x, y};
  hs.sPointCount = 2;
  hs.sMaxX = x;
  return r;
}

int SFinishBlock(int finalBlock, int speedFromFF) {
  HandshakeRecord& hs = *G().handshake;
  if (hs.sPointCount <= 0) return 1;
  const int points = std::min(hs.sPointCount, kMaxBlockPoints);
  uint8_t* block = Transfer(kS7BlockHeadSize + kS7PointSize * kMaxBlockPoints);

  // Data block: head, then the points.
  hs.sBlockLength = kS7BlockHeadSize + kS7PointSize * points;
  std::memset(block, 0, kS7BlockHeadSize);
  Put16(block, static_cast<uint32_t>(hs.sBlockLength));
  Put16(block + 2, static_cast<uint32_t>(points + 2));
  block[4] = hs.blockReplyFlag == 1 ? (finalBlock ? 1 : 0) : 1;
  for (int i = 0; i < points; ++i) {
    uint8_t* p = block + kS7BlockHeadSize + kS7PointSize * i;
    Put16(p, static_cast<uint32_t>(hs.sPoints[i].command));
    Put16(p + 2, static_cast<uint32_t>(hs.sPoints[i].x));
    Put16(p + 4, static_cast<uint32_t>(hs.sPoints[i].y));
  }

  gDataHeader[0] = kS7Prefix;
  gDataHeader[1] = kS7Data;
  Put16(gDataHeader + 2, static_cast<uint32_t>(hs.sBlockLength));
  gDataHeader[4] = Sum(block, hs.sBlockLength);

  int speed = std::clamp(out::SpeedNumber(speedFromFF != 0), 10, 100);
  ComputeFeedLength();
  hs.sEndX = finalBlock ? hs.sMaxX + hs.feedLength : hs.sPoints[points - 1].x;
  uint32_t endX = hs.blockReplyFlag == 1 || finalBlock ? static_cast<uint32_t>(hs.sEndX) : 0;

  uint8_t* p = gParamBlock;
  std::memset(p, 0, kS7ParamSize);
  p[0] = 0x00;
  p[1] = kS7ParamSize;
  p[2] = static_cast<uint8_t>(hs.statusMode);
  p[3] = 0xBB;
  p[4] = 0x80;
  p[5] = 0x01;
  p[6] = 0x00;
  p[7] = static_cast<uint8_t>(speed);
  // 8..16: zero
  Put16(p + 17, endX);
  p[19] = 0xBB;
  p[20] = 0x80;
  p[21] = 0x00;
  Put16(p + 22, endX);
  p[24] = 0xBB;
  p[25] = 0x80;

  gCommandHeader[0] = kS7Prefix;
  gCommandHeader[1] = kS7Command;
  gCommandHeader[2] = 0x00;
  gCommandHeader[3] = kS7ParamSize;
  gCommandHeader[4] = Sum(gParamBlock, kS7ParamSize);

  int r = SExchange();
  hs.sPointCount = 0;
  return r;
}

int SExchange() {
  HandshakeRecord& hs = *G().handshake;
  if (!out::LinkUp()) return 0;
  // The reply to the previous data block.
  if (hs.sSessionStarted && !ReadUntilGood()) return 0;
  if (!SendUntilGood(gCommandHeader, kS7HeaderSize)) return 0;
  if (!SendUntilGood(gParamBlock, kS7ParamSize)) return 0;
  if (!SendUntilGood(gDataHeader, kS7HeaderSize)) return 0;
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
  hs.sequenceByte = hs.sequenceByte == 0x01 ? 0x81 : 0x01;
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
    uint8_t frame[kH8StatusSize];
    frame[0] = HNextSequence();
    if (!HWaitReady()) return 0;
    frame[1] = kH8Status;
    frame[2] = Sum(frame, 2);
    HSendFrame(frame, kH8StatusSize);
    WaitMs(ms);
    if (Cancelled() || !WaitForBytes(watch)) return 0;
    uint8_t reply[kH8ReplySize] = {};
    int r = ReadSerial(Handle(), reply, kH8ReplySize);
    if (r != 0 && IsStatusReply(reply)) return 1;
    if (!watch.WrongAnswer(TickCount())) return 0;
  }
}

int HSetUp(int ms) {
  HandshakeRecord& hs = *G().handshake;
  uint8_t f[kH8SetUpSize] = {};
  f[1] = kH8Data;
  f[2] = kH8SetUpSize - 2;
  f[3] = 0x00;
  f[4] = 0x40;
  f[5] = 0x00;
  f[6] = 0x41;
  f[7] = static_cast<uint8_t>(hs.statusMode);
  f[8] = 0x42;
  f[9] = static_cast<uint8_t>(SetUpSpeed());
  f[10] = 0x43;
  // 11..18: zero
  f[19] = 0x40;
  f[20] = 0x04;
  DeviceWatch watch(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    f[0] = HNextSequence();
    f[21] = Sum(f, 21);
    HSendFrame(f, kH8SetUpSize);
    WaitMs(ms);
    if (Cancelled() || !WaitForBytes(watch)) return 0;
    uint8_t b = 0;
    if (ReadSerial(Handle(), &b, 1) == 1 && IsReadyCode(b)) return 1;
    if (!watch.WrongAnswer(TickCount())) return 0;
  }
}

int HSendData() {
  HandshakeRecord& hs = *G().handshake;
  uint8_t* f = Transfer(kH8FrameBufferSize);
  ++hs.hFramesSent;
  f[1] = kH8Data;
  f[2] = static_cast<uint8_t>((hs.hFrameLength - 1) & 0xFF);  // little-endian here
  f[3] = static_cast<uint8_t>((hs.hFrameLength - 1) >> 8);
  f[0] = HNextSequence();
  f[hs.hFrameLength] = Sum(f, hs.hFrameLength);
  const int sent = HSendFrame(f, hs.hFrameLength + 1);
  out::SetUnacknowledged(hs.hFrameLength + 1);  // until the device reports ready again
  return sent;
}

int HSetParameter(int32_t value, int /*ms*/) {
  uint8_t f[kH8ParamSize] = {};
  f[1] = kH8Data;
  f[2] = kH8ParamSize - 2;
  f[3] = 0x00;
  f[4] = 0x43;
  Put32(f + 5, static_cast<uint32_t>(value));
  // 9..12: zero
  f[13] = 0x40;
  f[14] = 0x04;
  DeviceWatch watch(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    f[0] = HNextSequence();
    f[15] = Sum(f, 15);
    HSendFrame(f, kH8ParamSize);
    if (!WaitForBytes(watch)) return 0;
    uint8_t reply[kH8ReplySize];
    ReadAvailable(reply, kH8ReplySize);
    if (IsReadyCode(reply[0])) return 1;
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
    uint8_t f[kH8EndSize] = {0, kH8Data, kH8EndSize - 2, 0x00, kH8End, 0};
    f[0] = HNextSequence();
    f[5] = Sum(f, 5);
    HSendFrame(f, kH8EndSize);
    if (!WaitForBytes(ended)) return 0;
    ReadAvailable(reply, sizeof reply);
    if (reply[0] == 0x24 || reply[0] == 0xA4) break;
    if (!ended.WrongAnswer(TickCount())) return 0;
    WaitMs(kH8RetryPauseMs);
    if (Cancelled()) return 0;
  }
  DeviceWatch finished(DeviceWatch::kForAnswer, TickCount());
  for (;;) {
    uint8_t f[kH8StatusSize];
    f[0] = HNextSequence();
    f[1] = kH8Status;
    f[2] = Sum(f, 2);
    HSendFrame(f, kH8StatusSize);
    WaitMs(ms);
    if (Cancelled() || !WaitForBytes(finished)) return 0;
    ReadAvailable(reply, sizeof reply);
    uint8_t b = reply[2];
    if (b == 0x10 || b == 0x90 || b == 0x14 || b == 0x94) return 1;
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
    while ((got = ReadAvailable(chunk, sizeof chunk)) > 0) saidReady = IsReadyCode(chunk[got - 1]);
    bool cameAgain = false;
    if (!EmptyReceiveQueue(&cameAgain)) return 0;
    ready = saidReady && cameAgain;
  }
  while (!ready) {
    HSendFrame(&kH8Ack, 1);
    WaitMs(50);
    if (Cancelled() || !WaitForBytes(watch)) return 0;
    uint8_t b = 0;
    ready = ReadSerial(Handle(), &b, 1) == 1 && IsAcceptedCode(b);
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
    AppendCommand(Transfer(kH8FrameBufferSize), hs.hFrameLength, 'C', hs.hLastX, hs.hLastY);
    ComputeFeedLength();
    hs.hLastX = hs.hMaxX + hs.feedLength;
  }
  int r = HSendData();
  hs.hFrameLength = kH8HeadSize;
  return r;
}

int HAddCommand(char command, int32_t x, int32_t y) {
  HandshakeRecord& hs = *G().handshake;
  uint8_t* f = Transfer(kH8FrameBufferSize);
  // Never write past the frame: a length outside the frame starts it anew.
  if (hs.hFrameLength < kH8HeadSize || hs.hFrameLength >= kH8FrameFull) hs.hFrameLength = kH8HeadSize;

  int64_t dx = static_cast<int64_t>(x) - hs.hLastX;
  int64_t dy = static_cast<int64_t>(y) - hs.hLastY;
  if (command == 'D' && std::llabs(dx) < 32767 && std::llabs(dy) < 32767) {
    f[hs.hFrameLength] = 'E';
    Put16(f + hs.hFrameLength + 1, static_cast<uint32_t>(dx));
    Put16(f + hs.hFrameLength + 3, static_cast<uint32_t>(dy));
    hs.hFrameLength += 5;
  } else {
    AppendCommand(f, hs.hFrameLength, command, x, y);
  }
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

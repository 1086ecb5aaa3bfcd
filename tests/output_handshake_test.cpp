// The handshake protocols of families 7 and 8 against scripted devices, the
// stop of every retry loop, and the knife direction.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "platform/api/profile.h"
#include "tests/output_test_fixture.h"

namespace {

// Adds the bytes in [from, to) and keeps the low 8 bits, as the frames' checksum bytes are checked
// against; an empty range gives 0.
uint8_t SumOf(const fake::Bytes& b, size_t from, size_t to) {
  unsigned s = 0;
  for (size_t i = from; i < to; ++i) s += b[i];
  return static_cast<uint8_t>(s);
}
// Reads two bytes at `at` as a big-endian value, e.g. {0x13, 0xFA} gives 5114.
unsigned Be16(const fake::Bytes& b, size_t at) { return b[at] << 8 | b[at + 1]; }
// Reads four bytes at `at` as a big-endian unsigned value; the casts keep the top byte's shift
// within 32 bits.
uint32_t Be32(const fake::Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Family 7: every step is answered "good" at once; the reply to a data block
// waits to be read at the next exchange.
fake::Bytes Good7(const fake::Bytes&) { return {0x09, 0x00, 0x00, 0x00, 0x00}; }

// Family 8: answers each frame as the device does. Frame kinds are told apart
// by their length (set-up 22, parameter 16, end 6, status request 3; a data
// frame cannot have those lengths).
fake::Bytes Device8(const fake::Bytes& w) {
  // A lone 0x06 is the program's acknowledgement; Frames8 leaves these out.
  if (w.size() == 1 && w[0] == 0x06) return {0x25};
  // A 3-byte frame whose second byte is 0x14 is a status request, as in {0x81, 0x14, 0x95}.
  if (w.size() == 3 && w[1] == 0x14) return {0x23, 0x15, 0x10, 0x00, 0x00};
  // 16 bytes is the parameter frame's length; set-up, end and data frames fall through to the
  // short answer.
  if (w.size() == 16) return {0x24, 0x00, 0x00, 0x00, 0x00};
  return {0x24};  // set-up, end and data frames: ready
}

// Fixture for the family 7 and 8 tests; Frames8 lets the family 8 tests count frames without the
// ACK bytes that HWaitReady writes between them.
class HandshakeTest : public OutputTest {
 protected:
  // The frames that start with a sequence byte (ACKs left out).
  std::vector<fake::Bytes> Frames8() {
    // Kept in write order, so a test can check that sequence bytes alternate from frame to frame.
    std::vector<fake::Bytes> f;
    for (auto& w : dev().writes)
      if (!(w.size() == 1 && w[0] == 0x06)) f.push_back(w);
    return f;
  }
};

// ---- family 7 ----

TEST_F(HandshakeTest, The848thPointOfABlockTriggersTheExchange) {
  // Family 7 opens with even parity and one stop bit; family 8 below uses two stop bits.
  ASSERT_EQ(OpenFamily(7), 1);
  EXPECT_EQ(dev().current.parity, kParityEven);
  EXPECT_EQ(dev().current.stopBits, kOneStopBit);
  EXPECT_NE(dev().eventMask, 0u);
  dev().onWrite = Good7;
  // Points 1 to 847 only collect; nothing goes to the device until the block is full.
  for (int i = 1; i <= 847; ++i) ASSERT_EQ(SAddPoint(1553, i, 2 * i), 1);
  EXPECT_TRUE(dev().writes.empty());
  // The 848th point fills the block and sends the four writes of one exchange: command header,
  // parameter block, data header and data block.
  ASSERT_EQ(SAddPoint(1553, 848, 1696), 1);
  ASSERT_EQ(dev().writes.size(), 4u);

  const fake::Bytes& command = dev().writes[0];
  const fake::Bytes& param = dev().writes[1];
  const fake::Bytes& header = dev().writes[2];
  const fake::Bytes& block = dev().writes[3];
  // The command header carries the parameter block's length, 0x00 0x1A = 26, and that block's
  // 8-bit sum.
  EXPECT_EQ(command, (fake::Bytes{0x05, 0x21, 0x00, 0x1A, SumOf(param, 0, 26)}));
  ASSERT_EQ(param.size(), 26u);
  EXPECT_EQ(Be16(param, 17), 848u) << "the end of a middle block is its last point";
  EXPECT_EQ(Be16(param, 22), 848u);
  // 849 six-byte entries: the 848 points plus one closing point, after a 20-byte head.
  ASSERT_EQ(block.size(), 20u + 6 * 849);
  // 0x13FA = 5114 = 20 + 6 * 849, the data block's length, followed by the block's own sum.
  EXPECT_EQ(header, (fake::Bytes{0x05, 0x22, 0x13, 0xFA, SumOf(block, 0, block.size())}));
  EXPECT_EQ(Be16(block, 0), 5114u);
  // 851 is two more than the block's 849 entries.
  EXPECT_EQ(Be16(block, 2), 851u);
  EXPECT_EQ(block[4], 0) << "not the final block";
  EXPECT_EQ(Be16(block, 20 + 6 * 847), 1553u);
  EXPECT_EQ(Be16(block, 20 + 6 * 848), 0x610u) << "a closing point at the last position";
  EXPECT_EQ(Be16(block, 20 + 6 * 848 + 2), 848u);

  // The closing point and a copy of point 848 are carried into the next block, so it starts with
  // two points.
  EXPECT_EQ(hs().sPointCount, 2) << "the next block starts with two points";
  EXPECT_EQ(hs().sPoints[0].command, 0x610);
  EXPECT_EQ(hs().sPoints[1].command, 1553);
  EXPECT_EQ(hs().sPoints[1].x, 848);
  EXPECT_EQ(hs().sSessionStarted, 1);

  // The final block: the reply to the first block is read, then the exchange.
  job().header->set(hdr::feedAddition, int16_t{5});
  job().deviceScale = 0.4;
  // One more point, then SFinishBlock(1, 0) sends the rest as the final block.
  ASSERT_EQ(SAddPoint(1552, 900, 10), 1);
  ASSERT_EQ(SFinishBlock(1, 0), 1);
  // Writes 4 to 7 are the second exchange: writes[5] is its parameter block and writes[7] its data
  // block.
  ASSERT_EQ(dev().writes.size(), 8u);
  const fake::Bytes& lastBlock = dev().writes[7];
  EXPECT_EQ(Be16(lastBlock, 2), 5u);
  EXPECT_EQ(lastBlock[4], 1) << "the final block";
  // The feed is 5 * 100 * 0.4 = 200 device units (see FeedLengthIsTheFeedInDeviceUnitsTruncated),
  // added to the largest x, 900.
  EXPECT_EQ(Be16(dev().writes[5], 17), 900u + 200) << "largest x plus the feed";
  EXPECT_EQ(hs().sTotalPoints, 849);
}

// With no block replies the exchange comes at the 48th point, two below the block size of 50, as
// 848 does in the test above.
TEST_F(HandshakeTest, WithoutBlockRepliesEveryBlockIsMarkedFinalAndCarriesNoEnd) {
  ASSERT_EQ(OpenFamily(7), 1);
  dev().onWrite = Good7;
  // 0 turns off the wait for a block reply, so each block is the last one the device is told
  // about.
  hs().blockReplyFlag = 0;
  hs().blockSize = 50;
  for (int i = 1; i <= 48; ++i) SAddPoint(1553, i, 0);
  ASSERT_EQ(dev().writes.size(), 4u);
  EXPECT_EQ(dev().writes[3][4], 1);
  // Both end fields of the parameter block stay 0 when replies are off.
  EXPECT_EQ(Be16(dev().writes[1], 17), 0u);
  EXPECT_EQ(Be16(dev().writes[1], 22), 0u);
}

// The first reply has a nonzero second byte, so the device refuses it; each later one is good.
TEST_F(HandshakeTest, ABadReplyRepeatsTheStep) {
  ASSERT_EQ(OpenFamily(7), 1);
  int replies = 0;
  // Counts replies so that only the very first one is bad.
  dev().onWrite = [&replies](const fake::Bytes&) {
    return ++replies == 1 ? fake::Bytes{0x09, 0x01, 0, 0, 0} : fake::Bytes{0x09, 0x00, 0, 0, 0};
  };
  SAddPoint(1553, 10, 10);
  ASSERT_EQ(SFinishBlock(1, 0), 1);
  // Five writes: the command header twice, then parameter, data header and data.
  ASSERT_EQ(dev().writes.size(), 5u);
  EXPECT_EQ(dev().writes[0], dev().writes[1]) << "the command header was sent again";
  EXPECT_EQ(dev().writes[2].size(), 26u);
}

// SReadReply first waits its full argument in ms, then reads once; only a 5-byte reply with 0x00
// second byte is good.
TEST_F(HandshakeTest, SReadReplyWaitsThenReadsOnce) {
  ASSERT_EQ(OpenFamily(7), 1);
  dev().Answer({0x09, 0x00, 1, 2, 3});
  EXPECT_EQ(SReadReply(250), 1);
  // The fake clock moved exactly the 250 ms asked for.
  EXPECT_EQ(fake::Now(), 250u);
  dev().Answer({0x09, 0x01, 1, 2, 3});
  EXPECT_EQ(SReadReply(250), 0);
  EXPECT_EQ(SReadReply(250), 0) << "nothing came";
  dev().Answer({0x09});
  EXPECT_EQ(SReadReply(250), 0) << "a short reply is not good";
}

// Closing sends what was collected as a final block. The parameter's speed byte comes from the FF
// text, 55, not from the speed text, 20.
TEST_F(HandshakeTest, ClosingFamily7SendsTheCollectedPointsWithTheSpeedOfFF) {
  ASSERT_EQ(OpenFamily(7), 1);
  dev().onWrite = Good7;
  SetSpeedText("20");
  std::strcpy(job().settings.ffText, "55");
  SAddPoint(1552, 0, 0);
  SAddPoint(1553, 300, 40);
  CloseOutput();
  ASSERT_EQ(dev().writes.size(), 4u);
  EXPECT_EQ(dev().writes[1][7], 55);
  EXPECT_EQ(dev().writes[3][4], 1);
  EXPECT_EQ(port().commHandle, -1);

  // Nothing collected and no block owed: closing does not wait for a reply.
  ASSERT_EQ(OpenFamily(7), 1);
  uint32_t before = fake::Now();
  CloseOutput();
  EXPECT_EQ(fake::Now(), before);
  EXPECT_EQ(port().commHandle, -1);
}

// A cancelled job's points must neither be sent at close nor carried into the next opening.
TEST_F(HandshakeTest, OpeningDropsPointsOfACancelledJob) {
  ASSERT_EQ(OpenFamily(7), 1);
  SAddPoint(1553, 1, 1);
  SAddPoint(1553, 2, 2);
  app().cancelJob = 1;  // the job is cancelled: closing sends no final block
  CloseOutput();
  EXPECT_TRUE(dev().writes.empty());
  app().cancelJob = 0;  // the job loop clears it for the next job
  ASSERT_EQ(OpenFamily(7), 1);
  // Opening starts the point list empty, although the close before sent nothing.
  EXPECT_EQ(hs().sPointCount, 0);
}

// ---- speed ----

struct SpeedCase {
  // The speed text as the user types it.
  const char* text;
  int setUp;      // family 8 set-up frame
  int parameter;  // family 7 parameter block
};

// Each speed text is run through a family 8 set-up frame and a family 7 parameter block. 300 is
// cut to 8 bits, 300 - 256 = 44. 250 is capped at 100. 5 (from "5;X") is raised to 10. Empty text
// and "0" give 50 in the set-up frame and 10 in the parameter block.
TEST_F(HandshakeTest, SpeedNumbersAreCutToEightBitsAndLimited) {
  const SpeedCase cases[] = {
      {"0", 50, 10}, {"300", 44, 44}, {"250", 100, 100}, {"", 50, 10}, {"5;X", 10, 10},
      {"75", 75, 75},
  };
  for (const SpeedCase& c : cases) {
    SetSpeedText(c.text);
    ASSERT_EQ(OpenFamily(8), 1);
    dev().onWrite = Device8;
    // Clears the writes so that the set-up frame is writes[0].
    dev().writes.clear();
    ASSERT_EQ(HSetUp(500), 1);
    ASSERT_EQ(dev().writes.size(), 1u);
    const fake::Bytes& f = dev().writes[0];
    ASSERT_EQ(f.size(), 22u);
    EXPECT_EQ(f[9], c.setUp) << c.text;
    // The last of the 22 bytes is the 8-bit sum of the 21 before it.
    EXPECT_EQ(f[21], SumOf(f, 0, 21)) << c.text;
    CloseOutput();

    ASSERT_EQ(OpenFamily(7), 1);
    dev().onWrite = Good7;
    dev().writes.clear();
    SAddPoint(1553, 1, 1);
    ASSERT_EQ(SFinishBlock(1, 0), 1);
    EXPECT_EQ(dev().writes[1][7], c.parameter) << c.text;
    CloseOutput();
  }
}

// ---- family 8 ----

TEST_F(HandshakeTest, SequenceBytesAlternateFrom0x01) {
  // Each call toggles the sequence byte between 0x01 and 0x81, starting at 0x01.
  EXPECT_EQ(HNextSequence(), 0x01);
  EXPECT_EQ(HNextSequence(), 0x81);
  EXPECT_EQ(HNextSequence(), 0x01);
}

// With the sequence set to 0x01, the next frame takes 0x81; the third byte is the sum 0x81 + 0x14
// = 0x95.
TEST_F(HandshakeTest, StatusRequestWithSequence0x81) {
  ASSERT_EQ(OpenFamily(8), 1);
  EXPECT_EQ(dev().current.stopBits, kTwoStopBits);
  dev().onWrite = Device8;
  hs().sequenceByte = 0x01;
  ASSERT_EQ(HStatusRequest(500), 1);
  auto frames = Frames8();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (fake::Bytes{0x81, 0x14, 0x95}));
}

// A draw is written relative, 'E', with signed 16-bit big-endian offsets (100 -> 0x0064, -5 ->
// 0xFFFB) into the frame after its 4-byte head. With x = 40100, beyond signed 16 bits, it is
// written absolute, 'D', with 32-bit coordinates.
TEST_F(HandshakeTest, DrawsBecomeRelativeOrAbsoluteCommands) {
  ASSERT_EQ(OpenFamily(8), 1);
  ASSERT_EQ(HAddCommand('D', 100, -5), 1);
  const auto& f = hs().transfer;
  EXPECT_EQ(fake::Bytes(f.begin() + 4, f.begin() + 9), (fake::Bytes{'E', 0x00, 0x64, 0xFF, 0xFB}));
  ASSERT_EQ(HAddCommand('D', 40100, -5), 1);
  // The frame grows from 4 by 5 for the relative draw and by 9 for the absolute one: 4 + 5 + 9 =
  // 18.
  EXPECT_EQ(hs().hFrameLength, 18);
  EXPECT_EQ(fake::Bytes(f.begin() + 9, f.begin() + 18),
            (fake::Bytes{'D', 0, 0, 0x9C, 0xA4, 0xFF, 0xFF, 0xFF, 0xFB}));
  ASSERT_EQ(HAddCommand('C', 0, 0), 1);
  EXPECT_EQ(f[18], 'C') << "moves are always absolute";
  EXPECT_EQ(hs().hFrameLength, 27);
  // hMaxX keeps the largest x added, later used for the plot end.
  EXPECT_EQ(hs().hMaxX, 40100);
}

TEST_F(HandshakeTest, AFullFrameIsSentAfterStatusAndSetUpAndThePlotEnds) {
  ASSERT_EQ(OpenFamily(8), 1);
  dev().onWrite = Device8;
  job().header->set(hdr::feedAddition, int16_t{10});
  job().deviceScale = 0.4;
  // 406 draws of 5 bytes fill the frame without sending.
  for (int i = 1; i < 407; ++i) ASSERT_EQ(HAddCommand('D', i, 0), 1);
  EXPECT_TRUE(dev().writes.empty());
  // The 407th draw fills the frame. The first frame of a run sends a status request and a set-up
  // frame before the data, then the frame resets to its 4-byte head.
  ASSERT_EQ(HAddCommand('D', 407, 0), 1);
  EXPECT_EQ(hs().hFrameLength, 4);
  EXPECT_EQ(hs().hFramesSent, 1);

  auto frames = Frames8();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0][0], 0x01) << "the first frame of a run";
  EXPECT_EQ(frames[0].size(), 3u);
  EXPECT_EQ(frames[1][0], 0x81);
  EXPECT_EQ(frames[1].size(), 22u);
  const fake::Bytes& data = frames[2];
  EXPECT_EQ(data[0], 0x01);
  EXPECT_EQ(data[1], 0x32);
  // 4-byte head, 407 five-byte commands and a checksum byte: 2040 bytes.
  ASSERT_EQ(data.size(), 4u + 407 * 5 + 1);
  EXPECT_EQ(data[2] | data[3] << 8, int(data.size()) - 2) << "little-endian length";
  EXPECT_EQ(data.back(), SumOf(data, 0, data.size() - 1));

  // The plot end, as the engine calls it.
  dev().writes.clear();
  // The plot end as the engine calls it: a move to the largest x, a flush, the end frame and a
  // parameter frame with the last x.
  ASSERT_EQ(HAddCommand('C', hs().hMaxX, 0), 1);
  ASSERT_EQ(HFlush(1), 1);
  // 407 plus a feed of 10 * 100 * 0.4 = 400.
  EXPECT_EQ(hs().hLastX, 407 + 400) << "largest x plus the feed";
  ASSERT_EQ(HEndPlot(0, 500), 1);
  ASSERT_EQ(HSetParameter(hs().hLastX, 500), 1);
  frames = Frames8();
  ASSERT_EQ(frames.size(), 4u);
  const fake::Bytes& last = frames[0];
  // The flushed frame holds two 9-byte absolute commands; the second is the 'C' move to x 407 at
  // bytes 13 to 21.
  EXPECT_EQ(last.size(), 4u + 9 + 9 + 1);
  EXPECT_EQ(last[13], 'C');
  EXPECT_EQ(Be32(last, 14), 407u);
  // The end frame is 6 bytes; its length field 0x04 0x00 is little-endian 4 = 6 - 2, as in the
  // data frame.
  EXPECT_EQ(frames[1], (fake::Bytes{frames[1][0], 0x32, 0x04, 0x00, 0x46, SumOf(frames[1], 0, 5)}));
  EXPECT_EQ(frames[2].size(), 3u);
  ASSERT_EQ(frames[3].size(), 16u);
  // The parameter frame carries hLastX, 807, big-endian at byte 5, and its last byte sums the 15
  // before it.
  EXPECT_EQ(Be32(frames[3], 5), 807u);
  EXPECT_EQ(frames[3][15], SumOf(frames[3], 0, 15));
  for (size_t i = 1; i < frames.size(); ++i)
    EXPECT_NE(frames[i][0], frames[i - 1][0]) << "sequence bytes alternate, frame " << i;
}

struct ReadyCase {
  const char* name;
  // Bytes already in the receive queue when HWaitReady starts.
  fake::Bytes said;          // waiting when HWaitReady starts
  // Bytes the fake device sends while the receive queue is purged, after the ready code was seen.
  fake::Bytes thenSaid;      // sent while the program clears the receive queue
  bool acked;
};

// HWaitReady acknowledges with 0x06, except when the last byte it saw was a ready code (0x24) and
// more bytes come in during the purge. Whatever comes in, the receive queue ends empty.
TEST_F(HandshakeTest, HWaitReadyAcknowledgesUnlessTheDeviceWentOnAfterAReadyCode) {
  const ReadyCase cases[] = {
      {"a ready code alone is acknowledged", {0x30, 0x24}, {}, true},
      {"more words after a ready code", {0x30, 0x24}, {0x30}, false},
      {"more words after another code", {0x24, 0x30}, {0x30}, true},
      {"not a ready code", {0x24, 0x30}, {}, true},
  };
  ASSERT_EQ(OpenFamily(8), 1);
  dev().onWrite = Device8;
  for (const ReadyCase& c : cases) {
    SCOPED_TRACE(c.name);
    dev().writes.clear();
    dev().Answer(c.said);
    dev().afterRxPurge = c.thenSaid;
    ASSERT_EQ(HWaitReady(), 1);
    EXPECT_EQ(dev().writes, c.acked ? std::vector<fake::Bytes>{{0x06}} : std::vector<fake::Bytes>{});
    EXPECT_TRUE(dev().rx.empty());
  }

  // With nothing received at all, HWaitReady waits at least 3000 ms and then sends the
  // acknowledgement anyway.
  dev().writes.clear();
  uint32_t before = fake::Now();
  ASSERT_EQ(HWaitReady(), 1) << "silence: asked after 3000 ms";
  EXPECT_GE(fake::Now() - before, 3000u);
  EXPECT_EQ(dev().writes, (std::vector<fake::Bytes>{{0x06}}));
}

TEST_F(HandshakeTest, AFullFrameWaitsForTheKnifeOnlyAsLongAsTheLongTimeout) {
  ASSERT_EQ(OpenFamily(8), 1);
  uint32_t firstWrite = 0;
  // Records the fake time of the first write the device sees.
  dev().onWrite = [&firstWrite](const fake::Bytes& w) {
    if (firstWrite == 0) firstWrite = fake::Now();
    return Device8(w);
  };
  hs().longTimeout = 3000;
  // A nonzero knife angle keeps the full frame waiting; nothing in this test turns it back to 0.
  hs().knifeAngle = 12;  // nothing turns it back during the wait
  for (int i = 1; i <= 407; ++i) ASSERT_EQ(HAddCommand('D', i, 0), 1);
  // The first write comes after at least longTimeout plus 20 ms and before a second longTimeout
  // has passed; then the frame is sent anyway.
  EXPECT_GE(firstWrite, 3000u + 20);
  EXPECT_LT(firstWrite, 3000u + 20 + 3000 + 100);
  EXPECT_EQ(hs().hFramesSent, 1);
}

// CloseOutput clears hLastX and hMaxX; the reopened port starts with an empty 4-byte frame and
// counts its next frame as the first of a run.
TEST_F(HandshakeTest, OpeningDropsCommandsOfACancelledJob) {
  ASSERT_EQ(OpenFamily(8), 1);
  HAddCommand('D', 5, 5);
  CloseOutput();
  EXPECT_EQ(hs().hLastX, 0);
  EXPECT_EQ(hs().hMaxX, 0);
  ASSERT_EQ(OpenFamily(8), 1);
  EXPECT_EQ(hs().hFrameLength, 4);
  EXPECT_EQ(hs().hFirstFrame, 1);
}

// ---- every retry loop ends when the job is cancelled ----

struct StopCase {
  const char* name;
  int family;
  std::function<void(HandshakeTest&)> prepare;
  // Returns the operation's result, 0 when the cancel stops it.
  std::function<int()> run;  // the operation's result; 0 when stopped
};

// For each case the device stays silent: onWrite is null and rx is emptied. The cancel is set
// 20000 ms ahead; every loop must return 0 no earlier than the cancel and within 1000 ms after it.
TEST_F(HandshakeTest, CancelEndsEveryRetryLoopOfASilentDevice) {
  const StopCase cases[] = {
      {"family 7 block", 7, [](HandshakeTest&) { SAddPoint(1553, 1, 1); },
       [] { return SFinishBlock(1, 0); }},
      {"family 7 reply owed", 7, [](HandshakeTest& t) { t.hs().sSessionStarted = 1; },
       [] { return SWaitReady(); }},
      {"family 8 ready", 8, nullptr, [] { return HWaitReady(); }},
      {"family 8 status", 8, nullptr, [] { return HStatusRequest(500); }},
      {"family 8 set-up", 8, nullptr, [] { return HSetUp(500); }},
      {"family 8 parameter", 8, nullptr, [] { return HSetParameter(100, 500); }},
      {"family 8 end", 8, nullptr, [] { return HEndPlot(0, 500); }},
      {"family 8 flush", 8, [](HandshakeTest&) { HAddCommand('D', 1, 1); },
       [] { return HFlush(1); }},
      {"family 9 block", 9, [](HandshakeTest& t) { t.rg().rgLength = 15; },
       [] { return lineFeed(); }},
      {"refused serial write", 0,
       [](HandshakeTest& t) {
         // Queues "abc" first, so the later flush has data that the refused writes keep back.
         WriteCommByte("abc", 3, 0);
         t.dev().refuseWrites = -1;
       },
       [] { return WriteCommByte(nullptr, 0, 1); }},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case closes the previous port and clears the cancel, so it starts from a fresh opening.
    CloseOutput();
    app().cancelJob = 0;
    MakeSerialBuffer();
    ASSERT_EQ(OpenFamily(c.family), 1);
    dev().onWrite = nullptr;
    dev().rx.clear();
    if (c.prepare) c.prepare(*this);
    uint32_t cancelAt = fake::Now() + 20000;
    CancelAt(cancelAt);
    EXPECT_EQ(c.run(), 0);
    EXPECT_GE(fake::Now(), cancelAt);
    EXPECT_LE(fake::Now(), cancelAt + 1000) << "stopped promptly";
  }
}

// Closing family 9 polls the device's status; a cancel at 7000 ms ends the poll by 8000 ms. The
// port is left open and only the poll byte was written.
TEST_F(HandshakeTest, CancelEndsTheFamily9StatusPollAtCloseWithoutClosing) {
  ASSERT_EQ(OpenFamily(9), 1);
  rg().rgLength = 15;
  CancelAt(7000);
  CloseOutput();
  EXPECT_LE(fake::Now(), 8000u);
  EXPECT_GT(port().commHandle, 0);
  EXPECT_EQ(dev().writes.size(), 1u) << "only the poll byte";
}

// ---- a cutter that stops answering, garbles or stops taking data ----

struct GiveUpCase {
  const char* name;
  int family;
  std::function<void(HandshakeTest&)> prepare;  // after the port opened
  std::function<int()> run;                     // the operation's result
  // Text that the single message box must contain.
  const char* told;                             // in the one message
};

// Each wait gives up on the cutter once it has gone the port's deviceTimeout
// without doing what the wait needs: one message, the operation fails, and
// closing neither waits nor tells again.
TEST_F(HandshakeTest, EveryWaitGivesUpOnAStalledCutterWithOneMessage) {
  // The device never answers.
  auto silent = [](HandshakeTest&) {};
  auto garble7 = [](HandshakeTest& t) {
    const fake::Bytes bad{0x09, 0x01, 0, 0, 0};
    t.dev().onWrite = [bad](const fake::Bytes&) { return bad; };
    // Fills the receive queue with 100 bad replies, so stale replies to earlier blocks are bad as
    // well.
    for (int i = 0; i < 100; ++i) t.dev().Answer(bad);  // replies owed to earlier blocks
  };
  auto garble8 = [](HandshakeTest& t) {
    t.dev().onWrite = [](const fake::Bytes&) { return fake::Bytes{0x7E, 0x7E, 0x7E, 0x7E, 0x7E}; };
  };
  auto busy9 = [](HandshakeTest& t) {
    t.dev().onWrite = [](const fake::Bytes&) { return fake::Bytes{0x00}; };
  };
  // Family 9 answers: a busy status, a damaged one, and a device that
  // reports ready but never answers the state query.
  auto garble9 = [](HandshakeTest& t) {
    // Answers a byte that differs from the 0x02 that readyNoQuery9 sends for 't'.
    t.dev().onWrite = [](const fake::Bytes&) { return fake::Bytes{0x02 ^ 0x5A}; };
  };
  auto readyNoQuery9 = [](HandshakeTest& t) {
    t.dev().onWrite = [](const fake::Bytes& w) {
      // Only the 't' poll is answered; every other write gets no reply.
      return w == fake::Bytes{'t'} ? fake::Bytes{0x02} : fake::Bytes{};
    };
  };
  auto hangUp = [](HandshakeTest& t) {
    // Writes are refused with an error, so the port is treated as lost at once rather than waited
    // for.
    t.dev().refuseWrites = -1;
    t.dev().refuseWithError = true;
  };
  auto flush9 = [] {
    gRecords->rg->rgLength = 15;
    return RotaryFlushBlock();
  };
  // The close lets a device it gave up on go: the port is closed.
  auto close9 = [] {
    gRecords->rg->rgLength = 15;
    CloseOutput();
    // 1 if the port is still open after the close; the case expects 0.
    return gRecords->port->commHandle > 0 ? 1 : 0;
  };
  auto block7 = [] {
    SAddPoint(1553, 1, 1);
    return SFinishBlock(1, 0);
  };
  auto owed7 = [] {
    gRecords->handshake->sSessionStarted = 1;
    return SWaitReady();
  };
  auto flush8 = [] {
    HAddCommand('D', 1, 1);
    return HFlush(1);
  };
  auto block9 = [] {
    gRecords->rg->rgLength = 15;
    return lineFeed();
  };
  // deviceTimeout is set to 5000 below, so the messages speak of 5 seconds.
  const char* kSilent = "has not answered for 5 seconds";
  const char* kGarbled = "has given no valid answer for 5 seconds";
  // Every wait of families 7, 8 and 9 and of the plain serial write, each against a silent,
  // garbled, busy or lost device.
  const GiveUpCase cases[] = {
      {"family 7 block, silent", 7, silent, block7, kSilent},
      {"family 7 reply owed, silent", 7, silent, owed7, kSilent},
      {"family 7 block, bad replies", 7, garble7, block7, kGarbled},
      {"family 7 reply owed, bad replies", 7, garble7, owed7, kGarbled},
      {"family 8 ready, silent", 8, silent, [] { return HWaitReady(); }, kSilent},
      {"family 8 status, silent", 8, silent, [] { return HStatusRequest(500); }, kSilent},
      {"family 8 set-up, silent", 8, silent, [] { return HSetUp(500); }, kSilent},
      {"family 8 parameter, silent", 8, silent, [] { return HSetParameter(100, 500); }, kSilent},
      {"family 8 end, silent", 8, silent, [] { return HEndPlot(0, 500); }, kSilent},
      {"family 8 flush, silent", 8, silent, flush8, kSilent},
      {"family 8 ready, garbled", 8, garble8, [] { return HWaitReady(); }, kGarbled},
      {"family 8 status, garbled", 8, garble8, [] { return HStatusRequest(500); }, kGarbled},
      {"family 8 set-up, garbled", 8, garble8, [] { return HSetUp(500); }, kGarbled},
      {"family 8 parameter, garbled", 8, garble8, [] { return HSetParameter(100, 500); },
       kGarbled},
      {"family 8 end, garbled", 8, garble8, [] { return HEndPlot(0, 500); }, kGarbled},
      {"family 8 flush, garbled", 8, garble8, flush8, kGarbled},
      {"family 9 block, silent", 9, silent, block9, kSilent},
      {"family 9 block, never ready", 9, busy9, block9, "has not reported ready for 5 seconds"},
      {"family 9 start, silent", 9, silent, [] { return RotaryCheckReady(); }, kSilent},
      {"family 9 start, never ready", 9, busy9, [] { return RotaryCheckReady(); },
       "has not reported ready for 5 seconds"},
      {"family 9 start, garbled", 9, garble9, [] { return RotaryCheckReady(); },
       "has not reported ready for 5 seconds"},
      {"family 9 start, query unanswered", 9, readyNoQuery9, [] { return RotaryCheckReady(); },
       kSilent},
      {"family 9 mid-plot block, silent", 9, silent, flush9, kSilent},
      {"family 9 close, silent", 9, silent, close9, kSilent},
      {"text, writes refused", 0,
       [](HandshakeTest& t) {
         WriteCommByte("abc", 3, 0);
         t.dev().refuseWrites = -1;
       },
       [] { return WriteCommByte(nullptr, 0, 1); }, "has taken no data for 5 seconds"},
      {"text, transmit queue stuck", 0,
       [](HandshakeTest& t) {
         WriteCommByte("abc", 3, 0);
         // 1000 status polls all report 40 bytes still waiting to be sent, so the transmit queue
         // never shrinks.
         t.dev().outQueueScript.assign(1000, 40);
       },
       [] { return WriteCommByte(nullptr, 0, 1); }, "has taken no data for 5 seconds"},
      {"family 8, the device end gone", 8,
       [](HandshakeTest& t) {
         t.dev().refuseWrites = -1;
         t.dev().refuseWithError = true;
       },
       [] { return HSetUp(500); }, "The connection to the cutter on COM1: was lost"},
      {"family 9 start, the device end gone", 9, hangUp, [] { return RotaryCheckReady(); },
       "The connection to the cutter on COM1: was lost"},
  };
  for (const GiveUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    CloseOutput();
    fake::ClearBoxes();
    MakeSerialBuffer();
    ASSERT_EQ(OpenFamily(c.family), 1);
    // linkDown from the previous case must not survive the reopening.
    EXPECT_EQ(port().linkDown, 0) << "opening starts afresh";
    // 5000 ms here, so a stalled device is given up after at least 5000 and at most 7000 ms.
    port().deviceTimeout = 5000;
    dev().onWrite = nullptr;
    dev().rx.clear();
    c.prepare(*this);
    const uint32_t start = fake::Now();
    EXPECT_EQ(c.run(), 0);
    const uint32_t spent = fake::Now() - start;
    // A lost connection is reported at once: under 2000 ms.
    if (std::string(c.told).starts_with("The connection")) {
      EXPECT_LE(spent, 2000u) << "a dead port is not waited for";
    } else {
      EXPECT_GE(spent, 5000u);
      EXPECT_LE(spent, 7000u);
    }
    // linkDown marks the device as given up; closing uses it to skip the wait and the second
    // message.
    EXPECT_EQ(port().linkDown, 1);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_NE(fake::Boxes()[0].text.find(c.told), std::string::npos) << fake::Boxes()[0].text;
    EXPECT_EQ(fake::Boxes()[0].caption, "Cutter");

    const uint32_t closing = fake::Now();
    CloseOutput();
    EXPECT_LE(fake::Now() - closing, 100u) << "closing does not wait for the cutter";
    EXPECT_EQ(fake::Boxes().size(), 1u) << "told once";
    EXPECT_EQ(port().commHandle, -1);
    EXPECT_FALSE(dev().open);
  }
}

// The time runs from the last sign of progress: a cutter that works through
// its queue slowly, or answers well now and then, is never given up on.
TEST_F(HandshakeTest, ASlowCutterThatKeepsGoingIsNotGivenUpOn) {
  // Family 0 sends plain serial data.
  ASSERT_EQ(OpenFamily(0), 1);
  port().deviceTimeout = 5000;
  WriteCommByte("abc", 3, 0);
  // The transmit queue reports 100, 99, down to 1 bytes left, one fewer at each poll; each drop
  // counts as progress and restarts the time limit.
  for (uint32_t left = 100; left > 0; --left) dev().outQueueScript.push_back(left);
  const uint32_t start = fake::Now();
  EXPECT_EQ(WriteCommByte(nullptr, 0, 1), 1);
  // Over 20000 ms in all, four times deviceTimeout, yet no message and no linkDown.
  EXPECT_GT(fake::Now() - start, 20000u) << "far longer than the limit, in steps of progress";
  EXPECT_TRUE(fake::Boxes().empty());
  EXPECT_EQ(port().linkDown, 0);
}

// deviceTimeout comes from cutter.ini in the Windows directory at every
// opening of the port.
TEST_F(HandshakeTest, TheDeviceTimeoutIsReadFromTheUsersSettings) {
  // Trace: no key gives 90000; "5" is seconds, 5000 ms; "0" stays 0; "-3" falls back to 90000;
  // "999999" is capped at 86400000 ms, 24 hours; "12 seconds" takes its leading number, 12000.
  const struct {
    const char* value;  // null: no key
    int32_t ms;
  } cases[] = {{nullptr, 90000}, {"5", 5000}, {"0", 0}, {"-3", 90000}, {"999999", 86400000},
               {"12 seconds", 12000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    ASSERT_TRUE(ProfileWriteString("cutter.ini", "CUTTING", "DEVICETIMEOUT", c.value));
    // The timeout is read again at each opening, so the port is closed and reopened after each
    // write of the setting.
    CloseOutput();
    MakeSerialBuffer();
    ASSERT_EQ(OpenFamily(0), 1);
    EXPECT_EQ(port().deviceTimeout, c.ms);
  }
}

// ---- feed and knife ----

TEST_F(HandshakeTest, FeedLengthIsTheFeedInDeviceUnitsTruncated) {
  // Feed 123 * 100 * 0.25 = 3075 device units; with 0.333 the product 4095.9 is truncated, not
  // rounded.
  job().header->set(hdr::feedAddition, int16_t{123});
  job().deviceScale = 0.25;
  EXPECT_EQ(ComputeFeedLength(), 3075);
  job().deviceScale = 0.333;
  EXPECT_EQ(ComputeFeedLength(), 4095) << "12300 x 0.333 = 4095.9, truncated";
  EXPECT_EQ(hs().feedLength, 4095);
}

// Angles in radians from (x1, y1) to (x2, y2), in (-pi, pi]. The zero vector gives 0, and a step
// of -1e-9 in y alone still gives -pi / 2.
TEST(MoveDirection, AxesAndTheZeroVector) {
  const double pi = std::numbers::pi;
  struct {
    double x1, y1, x2, y2, angle;
  } cases[] = {
      {0, 0, 0, 0, 0},           {1, 1, 1, 5, pi / 2},     {1, 1, 1, 1 - 1e-9, -pi / 2},
      {0, 0, 3, 3, pi / 4},      {0, 0, -1, 0, pi},        {2, 0, 0, -2, -3 * pi / 4},
  };
  // EXPECT_DOUBLE_EQ allows a few ulps, so pi / 4 and the other fractions of pi match.
  for (auto& c : cases) EXPECT_DOUBLE_EQ(MoveDirection(c.x1, c.y1, c.x2, c.y2), c.angle);
}

// A half turn is 200 knife units and a full turn 400; the knife stays in (-200, 200]. From 0 to pi
// / 2: +100. To -pi / 2: -200. To pi: -100 the short way, reaching -200, which wraps to 200. -pi
// is the same heading: 0. To 0 from 200, a tie of exactly a half turn, goes -200. To 3pi/4: +150.
// To -3pi/4 from 150: +100 rather than -300, reaching 250, which wraps to -150.
TEST_F(HandshakeTest, TrackKnifeAngleTurnsTheShortWayAndStaysInRange) {
  const double pi = std::numbers::pi;
  struct {
    double angle;
    int32_t delta;
    int32_t knife;
  } steps[] = {
      {pi / 2, 100, 100},  {-pi / 2, -200, -100}, {pi, -100, 200},
      {-pi, 0, 200},       {0, -200, 0},          {3 * pi / 4, 150, 150},
      {-3 * pi / 4, 100, -150},
  };
  // Steps run in order; each delta depends on the knife angle the previous step left.
  for (auto& s : steps) {
    EXPECT_EQ(TrackKnifeAngle(s.angle), s.delta) << s.angle;
    EXPECT_EQ(hs().knifeAngle, s.knife) << s.angle;
  }
}

TEST_F(HandshakeTest, TrackKnifeAngleRoundsAnExactHalfDown) {
  // Knife units per radian, 200 / pi.
  const double k = 63.66197723675813;
  double angle = 2.5 / k;
  // Moves the angle one ulp at a time, at most 8 steps, until angle * k is exactly 2.5, so the
  // test sees a true tie.
  for (int i = 0; i < 8 && angle * k != 2.5; ++i)
    angle = std::nextafter(angle, angle * k < 2.5 ? 1.0 : 0.0);
  ASSERT_EQ(angle * k, 2.5);
  // 2.5 rounds down to 2; from 0 the delta is 2.
  EXPECT_EQ(TrackKnifeAngle(angle), 2);
  // -2.5 rounds down to -3; the knife stands at 2 after the previous call, so the delta is -3 - 2
  // = -5.
  EXPECT_EQ(TrackKnifeAngle(-angle), -5) << "-2.5 goes down to -3";
}

}  // namespace

// The output channel: opening and closing by mode and family, the buffered
// serial write, the write operations by family, the family 9 block and the
// binary move frames.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/api/host.h"
#include "platform/api/profile.h"
#include "tests/output_test_fixture.h"

namespace {

// Reads in binary so NUL bytes stay in the result; a file that cannot be opened gives an empty
// string, so a missing file and an empty one compare alike.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns a fake device byte vector into a string, keeping embedded NULs, so EXPECT_EQ can compare
// it with string literals and print it on failure.
std::string Text(const fake::Bytes& b) { return std::string(b.begin(), b.end()); }

class ChannelTest : public OutputTest {
 protected:
  // Points LPT1 at a file (or device) through the dosdevices link.
  void LinkParallel(const std::string& target) {
    // mkdir's result is not checked, so a dosdevices directory that already exists is accepted;
    // the symlink below, though, fails if lpt1 is already linked, so each test may call
    // LinkParallel only once.
    std::string dir = fake::WindowsDir() + "/dosdevices";
    ::mkdir(dir.c_str(), 0755);
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/lpt1").c_str()), 0);
    SetPortName("LPT1");
    port().portMode = kPortModeLpt;
  }
  // Creates or truncates printer.out, so a later read of "" means nothing was written through the
  // parallel link.
  std::string ParallelFile() {
    std::string path = fake::WindowsDir() + "/printer.out";
    std::ofstream(path).close();
    return path;
  }
};

// ---- the buffered serial write ----

TEST_F(ChannelTest, FourLinesOf1000BytesWaitAndTheFifthSendsThem) {
  // Third argument 0 appends to port().buffer and 1 flushes it, as the calls below show; the
  // handle comes straight from OpenSerialPort.
  port().commHandle = OpenSerialPort("COM1:");
  std::string chunk[5];
  for (int i = 0; i < 5; ++i) chunk[i] = std::string(1000, static_cast<char>('a' + i));
  // 4 × 1000 = 4000 bytes stay pending: that is below the 4096 bufferSize checked in the next
  // test, so each append returns 1 with nothing sent.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(WriteCommByte(chunk[i].data(), 1000, 0), 1);
  EXPECT_EQ(port().bufferCount, 4000);
  EXPECT_TRUE(dev().received.empty());

  // 4000 pending + 1000 new would reach 4096, so the 4000 go out first in a single write and only
  // chunk[4] is kept, leaving bufferCount at 1000.
  ASSERT_EQ(WriteCommByte(chunk[4].data(), 1000, 0), 1);
  ASSERT_EQ(dev().writes.size(), 1u) << "the 4000 pending bytes go in one write";
  EXPECT_EQ(Text(dev().writes[0]), chunk[0] + chunk[1] + chunk[2] + chunk[3]);
  EXPECT_EQ(port().bufferCount, 1000);
  // Reading buffer.data() as a C string gives exactly chunk[4] only because a NUL is stored right
  // after the pending data.
  EXPECT_EQ(std::string(port().buffer.data()), chunk[4]) << "NUL-terminated after the data";

  // A flush with no data sends what is pending and resets bufferCount to 0.
  ASSERT_EQ(WriteCommByte(nullptr, 0, 1), 1);
  EXPECT_EQ(Text(dev().writes.back()), chunk[4]);
  EXPECT_EQ(port().bufferCount, 0);
}

// Boundary case: 4000 + 95 = 4095 still fits; adding "!" makes 4096, which reaches bufferSize, so
// the 4095 bytes go first and the single "!" is left pending.
TEST_F(ChannelTest, ALineThatWouldReachBufferSizeSendsWhatWaitsFirst) {
  port().commHandle = OpenSerialPort("COM1:");
  std::string big(4000, 'b'), small(95, 's');
  ASSERT_EQ(WriteCommByte(big.data(), 4000, 0), 1);
  ASSERT_EQ(WriteCommByte(small.data(), 95, 0), 1);
  EXPECT_TRUE(dev().writes.empty()) << "4095 is less than 4096";
  ASSERT_EQ(WriteCommByte("!", 1, 0), 1);
  ASSERT_EQ(dev().writes.size(), 1u) << "4096 would reach bufferSize";
  EXPECT_EQ(Text(dev().writes[0]), big + small);
  EXPECT_EQ(port().bufferCount, 1);
}

TEST_F(ChannelTest, ARefusedWriteIsRetriedWithBusyTicksUntilItGoesThrough) {
  // The returned counter goes up by one for each retry round, which lets the test count rounds.
  int* ticks = WatchBusyTicks();
  port().commHandle = OpenSerialPort("COM1:");
  ASSERT_EQ(WriteCommByte("hello", 5, 0), 1);
  // The next three device writes are refused; with retryWait at 500 the flush takes three rounds,
  // so fake time ends at 1500.
  dev().refuseWrites = 3;
  ASSERT_EQ(WriteCommByte(nullptr, 0, 1), 1);
  EXPECT_EQ(Text(dev().received), "hello");
  EXPECT_EQ(*ticks, 3) << "one busy tick per retry round";
  EXPECT_EQ(fake::Now(), 3u * 500) << "retryWait in every round";
}

TEST_F(ChannelTest, APartlyTakenWriteSendsOnlyTheRestAgain) {
  port().commHandle = OpenSerialPort("COM1:");
  std::string data(3000, 'x');
  // Letters cycle A to Z, so a resent or skipped stretch of bytes shows up as a mismatch in
  // received.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 26);
  ASSERT_EQ(WriteCommByte(data.data(), 3000, 0), 1);
  dev().writeLimit = 1200;  // each write takes 1200 bytes, the next one refuses
  dev().refuseWrites = 0;
  // A device that takes part of a write and then stalls: modelled by a limit
  // that the first write meets, then refusals, then the rest.
  dev().onWrite = [this](const fake::Bytes&) {
    // Once the first 1200-byte write has been recorded, two refusals follow; the expected sequence
    // is 1200 taken, two refused, then 1200 and 600, and the writer must resume after the taken
    // part.
    if (dev().writes.size() == 1) dev().refuseWrites = 2;
    return fake::Bytes{};
  };
  ASSERT_EQ(WriteCommByte(nullptr, 0, 1), 1);
  EXPECT_EQ(Text(dev().received), data) << "every byte once, in order";
}

// writeLimit 4 with refuseWrites -1 from the first write on means "0123" is taken and every later
// write is refused; cancelling at fake time 3000 must end the loop within one 500 ms round.
TEST_F(ChannelTest, CancelEndsTheRetryAndKeepsTheUnsentRest) {
  port().commHandle = OpenSerialPort("COM1:");
  ASSERT_EQ(WriteCommByte("0123456789", 10, 0), 1);
  dev().writeLimit = 4;
  dev().onWrite = [this](const fake::Bytes&) {
    dev().refuseWrites = -1;  // takes 4 bytes, then nothing more
    return fake::Bytes{};
  };
  CancelAt(3000);
  EXPECT_EQ(WriteCommByte(nullptr, 0, 1), 0);
  EXPECT_LE(fake::Now(), 3000u + 500u);
  EXPECT_EQ(Text(dev().received), "0123");
  // The six unsent bytes stay at the front of the buffer, with bufferCount at 6.
  EXPECT_EQ(std::string(port().buffer.data(), port().bufferCount), "456789");
  EXPECT_EQ(WriteCommByte("x", 1, 0), 0) << "nothing is written once the job is cancelled";
}

// The device end goes away mid-job (an unplugged USB adapter: writes fail with
// an I/O error). The writer must not retry a dead port until the user cancels:
// it says so once and ends the job; closing then neither waits nor writes.
TEST_F(ChannelTest, ALostLinkEndsTheWriteWithOneMessageAndClosingDoesNotWait) {
  // Family 0 opens the serial port; the lost-link message below names it COM1:.
  ASSERT_EQ(OpenFamily(0), 1);
  SetLine("PU0,0;");
  ASSERT_EQ(lineFeed(), 1);
  dev().refuseWrites = -1;
  dev().refuseWithError = true;
  // After the first poll the transmit queue reports 5 bytes and never drains, so a drain wait
  // after the failure would show as elapsed fake time.
  dev().outQueueScript = {0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  const uint32_t start = fake::Now();
  EXPECT_EQ(WriteCommByte(nullptr, 0, 1), 0) << "the flush fails";
  // A failing write with an error is not retried round after round; the whole flush takes at most
  // 2000 ms of fake time.
  EXPECT_LE(fake::Now() - start, 2000u) << "a dead port is not retried";
  EXPECT_NE(port().linkError, 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_NE(fake::Boxes()[0].text.find("The connection to the cutter on COM1: was lost"),
            std::string::npos)
      << fake::Boxes()[0].text;
  // With linkError set, lineFeed returns a negative value and does not touch the device.
  SetLine("PD10,0;");
  EXPECT_LT(lineFeed(), 0) << "nothing more is written on a lost link";
  CloseOutput();
  EXPECT_EQ(fake::Boxes().size(), 1u) << "closing does not report it again";
  EXPECT_EQ(port().commHandle, -1);
  EXPECT_FALSE(dev().open);
  // The next job (a new serial buffer, as the job loop makes) opens the port
  // anew and writes again.
  dev().refuseWrites = 0;
  dev().refuseWithError = false;
  // A fresh serial buffer plus reopening is what clears linkError; the following line checks this.
  MakeSerialBuffer();
  ASSERT_EQ(OpenFamily(0), 1);
  EXPECT_EQ(port().linkError, 0);
  SetLine("PU1,1;");
  EXPECT_EQ(lineFeed(), 1);
  CloseOutput();
  EXPECT_NE(Text(dev().received).find("PU1,1;"), std::string::npos);
}

TEST_F(ChannelTest, TheBufferIsNeverWrittenPastWhenBufferSizeGrowsOrALineIsLong) {
  port().commHandle = OpenSerialPort("COM1:");
  // MakeSerialBuffer allocates bufferSize + 100 bytes: 10 + 100 = 110 here, and 4096 + 100 = 4196
  // in the closing test.
  port().bufferSize = 10;  // option GB, small
  MakeSerialBuffer();      // 110 bytes
  std::string line(300, 'L');
  // A 300-byte line is larger than the 110-byte buffer, yet it is stored whole, so the append must
  // grow the buffer.
  ASSERT_EQ(WriteCommByte(line.data(), 300, 0), 1);
  EXPECT_EQ(port().bufferCount, 300);

  port().bufferSize = 10000;  // raised by option GB after the buffer was made
  std::string more(5000, 'M');
  // 300 + 5000 = 5300 stays below the new bufferSize of 10000, so nothing is sent. The buffer must
  // hold 5300 bytes plus the terminating NUL, hence at least 5301.
  ASSERT_EQ(WriteCommByte(more.data(), 5000, 0), 1);
  EXPECT_EQ(port().bufferCount, 5300);
  EXPECT_GE(port().buffer.size(), 5301u);
  ASSERT_EQ(WriteCommByte(nullptr, 0, 1), 1);
  EXPECT_EQ(Text(dev().received), line + more);
}

TEST_F(ChannelTest, MissingBufferShowsInvalidMemoryPointer) {
  // An empty buffer makes WriteCommByte fail with 0 and show one box captioned with its own name.
  port().buffer.clear();
  EXPECT_EQ(WriteCommByte("abc", 3, 0), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "Invalid Memory Pointer 1");
  EXPECT_EQ(fake::Boxes()[0].caption, "WriteCommByte");
}

TEST_F(ChannelTest, WaitOutputDrainedPollsUntilTheTransmitQueueIsEmpty) {
  port().commHandle = OpenSerialPort("COM1:");
  // Three non-empty polls, each followed by a 500 ms pause, then a fourth poll on the exhausted
  // script ends the wait: 4 status calls and 1500 ms.
  dev().outQueueScript = {300, 200, 100};
  WaitOutputDrained();
  EXPECT_EQ(dev().statusCalls, 4);
  EXPECT_EQ(fake::Now(), 3u * 500);

  // With retryWait at 0 the wait still advances fake time, so the two non-empty polls cannot spin
  // without pausing.
  port().retryWait = 0;  // option GB may give 0: the poll still pauses
  dev().outQueueScript = {1, 1};
  uint32_t before = fake::Now();
  WaitOutputDrained();
  EXPECT_GT(fake::Now(), before);
}

// ---- write operations by family ----

TEST_F(ChannelTest, AnEmptyLineIsSuccessWithNothingWritten) {
  port().commHandle = OpenSerialPort("COM1:");
  // An empty line succeeds with 1 and leaves bufferCount at 0, both on the serial path and, below,
  // on the parallel file.
  SetLine("");
  EXPECT_EQ(lineFeed(), 1);
  EXPECT_EQ(port().bufferCount, 0);
  EXPECT_EQ(WriteCommByte(nullptr, 0, 0), 1) << "no data is an empty append";
  EXPECT_EQ(port().bufferCount, 0);

  LinkParallel(ParallelFile());
  ASSERT_EQ(OpenFamily(0), 1);
  EXPECT_EQ(lineFeed(), 1);
  EXPECT_EQ(ReadWhole(fake::WindowsDir() + "/printer.out"), "");
}

TEST_F(ChannelTest, TextLinesGoToTheSerialBufferOrTheFile) {
  port().commHandle = OpenSerialPort("COM1:");
  SetLine("PU100,200;");
  EXPECT_EQ(lineFeed(), 1);
  EXPECT_EQ(std::string(port().buffer.data(), port().bufferCount), "PU100,200;");

  LinkParallel(ParallelFile());
  ASSERT_EQ(OpenFamily(1), 1);
  SetLine("PD;");
  // On the parallel file, lineFeed writes the text and lineFeed1 writes a fixed five bytes, NULs
  // included: 3 + 5 = 8 bytes in printer.out.
  EXPECT_GT(lineFeed(), 0);
  // A 5-byte frame may hold NUL bytes.
  std::memcpy(port().lineBuffer, "M\0\x01\0\x02", 5);
  EXPECT_GT(lineFeed1(), 0);
  // File output is written in blocks, so CloseOutput must run before the file is read back.
  CloseOutput();
  EXPECT_EQ(ReadWhole(fake::WindowsDir() + "/printer.out"), std::string("PD;M\0\x01\0\x02", 8));
}

// Lines to a file or parallel port are written in blocks: a failed write
// shows when its block is written, once the block is full or at the latest
// at the plot's end (FlushOutput).
TEST_F(ChannelTest, AFailedFileWriteIsMinusOne) {
  // /dev/full opens, but every write to it fails, so the failure shows up only when a block is
  // written.
  LinkParallel("/dev/full");
  ASSERT_EQ(OpenFamily(0), 1);
  SetLine("PU;");
  // lineFeed returns the 3 bytes of "PU;" as queued; the error comes from the explicit
  // FlushOutput, which returns 0.
  ASSERT_EQ(lineFeed(), 3);
  EXPECT_EQ(FlushOutput(), 0);
  EXPECT_EQ(lineFeed(), -1) << "nothing more goes out after a failed write";
  CloseOutput();
  ASSERT_EQ(OpenFamily(0), 1);
  SetLine(std::string(500, 'x'));
  int failed = 0;
  for (int i = 0; i < 200 && failed == 0; ++i)
    if (lineFeed() < 0) failed = i + 1;
  EXPECT_GT(failed, 100) << "a block of tens of kB";
  EXPECT_LE(failed, 140);
}

struct MisuseCase {
  int family;
  // Selects which operation the case calls; text is the exact box message expected.
  int which;  // 0 lineFeed, 1 lineFeed1, 2 lineFeed2
  const char* text;
};

TEST_F(ChannelTest, WriteOperationsOutsideTheirFamiliesAreInternalErrors) {
  const MisuseCase cases[] = {
      {2, 0, "Invalid Call to lineFeed"},  {7, 0, "Invalid Call to lineFeed"},
      {8, 0, "Invalid Call to lineFeed"},  {7, 1, "Invalid Call to lineFeed1"},
      {8, 1, "Invalid Call to lineFeed1"}, {0, 2, "Invalid Call to lineFeed2"},
      {7, 2, "Invalid Call to lineFeed2"}, {9, 2, "Invalid Call to lineFeed2"},
  };
  port().commHandle = OpenSerialPort("COM1:");
  SetLine("PU;");
  for (const MisuseCase& c : cases) {
    fake::ClearBoxes();
    // deviceFamily is set directly rather than through OpenFamily, so only the family check inside
    // each write operation is exercised.
    job().deviceFamily = DeviceFamilyFromNumber(c.family);
    // The argument 5 is only there to call lineFeed2; every case must fail before anything is
    // written.
    int r = c.which == 0 ? lineFeed() : c.which == 1 ? lineFeed1() : lineFeed2(5);
    EXPECT_EQ(r, -1) << c.family << "/" << c.which;
    ASSERT_EQ(fake::Boxes().size(), 1u) << c.family << "/" << c.which;
    EXPECT_EQ(fake::Boxes()[0].text, c.text);
    EXPECT_EQ(fake::Boxes()[0].caption, "Cutter - Internal Error");
  }
  EXPECT_EQ(port().bufferCount, 0) << "nothing was written";
}

// ---- family 9 ----

TEST_F(ChannelTest, Family9OnAParallelPortWritesNothingAndSucceeds) {
  LinkParallel(ParallelFile());
  ASSERT_EQ(OpenFamily(9), 1);
  // Opening family 9 allocates rgBuffer at 8000 bytes even on a parallel port, where lineFeed then
  // returns 1 and writes nothing.
  EXPECT_EQ(rg().rgBuffer.size(), 8000u);
  rg().rgLength = 15;
  EXPECT_EQ(lineFeed(), 1);
  CloseOutput();
  EXPECT_EQ(ReadWhole(fake::WindowsDir() + "/printer.out"), "");
}

TEST_F(ChannelTest, Family9SerialBlockWaitsForTheReadyBit) {
  ASSERT_EQ(OpenFamily(9), 1);
  int polls = 0;
  dev().onWrite = [&polls](const fake::Bytes& w) {
    // Each 't' poll is answered 0x01 twice and then 0x02, so three polls go out before the block:
    // 4 writes in all, the last holding the 30 bytes.
    if (w == fake::Bytes{'t'}) return ++polls < 3 ? fake::Bytes{0x01} : fake::Bytes{0x02};
    return fake::Bytes{};
  };
  for (int i = 0; i < 30; ++i) rg().rgBuffer[i] = static_cast<uint8_t>(i + 1);
  rg().rgLength = 30;
  // lineFeed returns the block length and resets rgLength, so the following empty call returns 1
  // and sends nothing.
  EXPECT_EQ(lineFeed(), 30);
  EXPECT_EQ(rg().rgLength, 0);
  ASSERT_EQ(dev().writes.size(), 4u);
  EXPECT_EQ(dev().writes[3].size(), 30u);
  EXPECT_EQ(dev().writes[3][29], 30);
  EXPECT_EQ(lineFeed(), 1) << "an empty block is not sent";
  EXPECT_EQ(dev().writes.size(), 4u);
}

TEST_F(ChannelTest, Family9CloseSendsTheEndMarkAndClosesAfterTheSettlingWait) {
  ASSERT_EQ(OpenFamily(9), 1);
  dev().onWrite = [](const fake::Bytes& w) {
    return w == fake::Bytes{'t'} ? fake::Bytes{0x02} : fake::Bytes{};
  };
  rg().rgBuffer[0] = 0x36;
  rg().rgLength = 1;
  uint32_t start = fake::Now();
  CloseOutput();
  ASSERT_EQ(dev().writes.size(), 2u);
  // The pending byte 0x36 goes out with a backslash and 0x00 appended, after one 't' poll.
  EXPECT_EQ(dev().writes[1], (fake::Bytes{0x36, '\\', 0x00}));
  EXPECT_EQ(port().commHandle, -1);
  EXPECT_FALSE(dev().open);
  // The port is closed only after at least 5500 ms of fake time have passed.
  EXPECT_GE(fake::Now() - start, 5500u);
}

TEST_F(ChannelTest, Family9CloseWithNothingPendingLeavesThePort) {
  ASSERT_EQ(OpenFamily(9), 1);
  int h = port().commHandle;
  CloseOutput();
  // With rgLength at 0, CloseOutput leaves a family 9 port open under the same handle and writes
  // nothing.
  EXPECT_EQ(port().commHandle, h);
  EXPECT_TRUE(dev().writes.empty());
}

// ---- closing ----

TEST_F(ChannelTest, ClosingWithNothingPendingKeepsTheBuffer) {
  ASSERT_EQ(OpenFamily(0), 1);
  CloseOutput();
  EXPECT_EQ(port().commHandle, -1);
  EXPECT_FALSE(dev().open);
  // The 4196-byte serial buffer (4096 + 100) survives a close that had nothing to send.
  EXPECT_EQ(port().buffer.size(), 4196u);
}

TEST_F(ChannelTest, ClosingWithPendingBytesSendsWaitsAndReleasesTheBuffer) {
  ASSERT_EQ(OpenFamily(0), 1);
  SetLine("PU0,0;");
  ASSERT_EQ(lineFeed(), 1);
  // Successive poll answers are 0, 0, 6 and 3; the empty script afterwards shows that closing
  // polled through every answer before releasing the buffer.
  dev().outQueueScript = {0, 0, 6, 3};  // drained before the write, then draining
  CloseOutput();
  EXPECT_EQ(Text(dev().received), "PU0,0;");
  EXPECT_TRUE(dev().outQueueScript.empty()) << "waited until the transmit queue was empty";
  EXPECT_TRUE(port().buffer.empty());
  EXPECT_EQ(port().bufferCount, 0);
  EXPECT_EQ(port().commHandle, -1);
  EXPECT_FALSE(dev().open);
}

TEST_F(ChannelTest, ClosingCancelledWhileDrainingPurgesAndCloses) {
  ASSERT_EQ(OpenFamily(0), 1);
  SetLine("PU0,0;");
  ASSERT_EQ(lineFeed(), 1);
  int purges = dev().purgesTx;
  // 1000 polls of 50 never drain, so only the cancel at 2000 ends the close, within one 500 ms
  // round, with a single transmit purge.
  dev().outQueueScript.assign(1000, 50);  // never drains
  CancelAt(2000);
  CloseOutput();
  EXPECT_LE(fake::Now(), 2500u);
  EXPECT_EQ(dev().purgesTx, purges + 1);
  EXPECT_TRUE(port().buffer.empty());
  EXPECT_EQ(port().commHandle, -1);
}

// ---- opening ----

TEST_F(ChannelTest, SerialOpeningAppliesTheSettingsThenPurgesBothQueues) {
  EXPECT_EQ(OpenFamily(3), 1);
  EXPECT_GT(port().commHandle, 0);
  // Settings are applied once and each queue is purged once, in the order the test name gives.
  EXPECT_EQ(dev().applied.size(), 1u);
  EXPECT_EQ(dev().purgesTx, 1);
  EXPECT_EQ(dev().purgesRx, 1);

  // A port left open by an earlier job is closed before it is opened again.
  EXPECT_EQ(OpenFamily(3), 1);
  // A second OpenFamily on an open port closes it first and reopens it, so the device counts two
  // opens.
  EXPECT_EQ(dev().opens, 2);
}

TEST_F(ChannelTest, SerialOpeningFailures) {
  dev().openError = kDosAccessDenied;
  // A failed open returns 0 and shows a single system error box; a settings failure also returns
  // 0, with its own text.
  EXPECT_EQ(OpenFamily(0), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].caption, "System - Error:");

  dev().openError = 0;
  dev().settingsFail = true;
  fake::ClearBoxes();
  EXPECT_EQ(OpenFamily(0), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "Fehler bei SetCommState");
}

struct RefusalCase {
  int mode;
  int family;
  int result;
  unsigned textId;
};

TEST_F(ChannelTest, HandshakeFamiliesOnlyOpenSerialPorts) {
  const RefusalCase cases[] = {
      {kPortModeLpt, 7, -4, 102},
      {kPortModeLpt, 8, -4, 102},
      {kPortModeFile, 7, 0, 101},
      {kPortModeFile, 8, 0, 101},
  };
  // Families 7 and 8 are refused outside serial mode: -4 with string 102 on LPT, 0 with string 101
  // in file mode, always with caption 100 and an exclamation icon.
  for (const RefusalCase& c : cases) {
    fake::ClearBoxes();
    port().portMode = static_cast<int16_t>(c.mode);
    EXPECT_EQ(OpenFamily(c.family), c.result);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, String(c.textId));
    EXPECT_EQ(fake::Boxes()[0].caption, String(100));
    EXPECT_EQ(fake::Boxes()[0].style, kMbIconExclamation);
  }
  // No save dialog opened, so the file-mode refusal comes before any file name is asked for.
  EXPECT_TRUE(fake::SaveDialogs().empty());
}

TEST_F(ChannelTest, AParallelPortThatCannotBeOpenedIsMinusFive) {
  SetPortName("LPT3");
  port().portMode = kPortModeLpt;
  // No link, and /dev/lp2 is not there on a test machine (or not ours to open).
  if (::access("/dev/lp2", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/lp2";
  // With no dosdevices link and no device, opening returns -5 and shows string 3 captioned with
  // string 1.
  EXPECT_EQ(OpenFamily(0), -5);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, String(3));
  EXPECT_EQ(fake::Boxes()[0].caption, String(1));
}

TEST_F(ChannelTest, FileOutputCancelledCreatesNothing) {
  port().portMode = kPortModeFile;
  fake::AnswerSaveDialog(false);
  // Cancelling the save dialog returns 0 without a message box; the dialog starts in the Windows
  // directory because no directory is remembered yet.
  EXPECT_EQ(OpenFamily(0), 0);
  ASSERT_EQ(fake::SaveDialogs().size(), 1u);
  const SaveDialogRequest& r = fake::SaveDialogs()[0];
  EXPECT_EQ(r.initialDirectory, fake::WindowsDir()) << "no PATH yet";
  EXPECT_EQ(r.filter, String(104));
  EXPECT_EQ(r.initialFileName, String(106));
  EXPECT_EQ(r.title, String(105));
  EXPECT_TRUE(r.askBeforeOverwrite);
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(ChannelTest, FileOutputIsCreatedAndItsDirectoryRemembered) {
  port().portMode = kPortModeFile;
  std::string dir = fake::WindowsDir() + "/plots";
  ::mkdir(dir.c_str(), 0755);
  std::string path = dir + "/sign.plt";
  std::ofstream(path) << "old content";
  fake::AnswerSaveDialog(true, path);
  // The chosen path is stored in outputFileName, and the old content is dropped because the file
  // is opened truncated.
  ASSERT_EQ(OpenFamily(4), 1);
  EXPECT_STREQ(port().outputFileName, path.c_str());
  SetLine("IN;");
  EXPECT_EQ(lineFeed(), 3);
  CloseOutput();
  EXPECT_EQ(port().fileHandle, -1);
  EXPECT_EQ(ReadWhole(path), "IN;") << "an existing file is truncated";

  char remembered[260] = {};
  // After a successful file open the directory is remembered with its trailing slash, and the next
  // dialog starts there.
  EXPECT_EQ(ReadFilePlotPath(remembered), 1);
  EXPECT_EQ(std::string(remembered), dir + "/");
  fake::AnswerSaveDialog(false);
  OpenFamily(4);
  EXPECT_EQ(fake::SaveDialogs().back().initialDirectory, dir + "/");
}

TEST_F(ChannelTest, FileThatCannotBeCreatedShowsStrings5And1) {
  port().portMode = kPortModeFile;
  fake::AnswerSaveDialog(true, fake::WindowsDir() + "/no/such/dir/out.plt");
  // A path in a directory that does not exist fails to open: 0, string 5 with caption 1.
  EXPECT_EQ(OpenFamily(0), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, String(5));
  EXPECT_EQ(fake::Boxes()[0].caption, String(1));
}

TEST_F(ChannelTest, FamilyBuffersAreMadeAtOpeningAndTheHandshakeOneReleasedAtClose) {
  ASSERT_EQ(OpenFamily(7), 1);
  // The handshake transfer buffer is 5120 bytes for family 7 and 2045 for family 8, and
  // CloseOutput empties it.
  EXPECT_EQ(hs().transfer.size(), 5120u);
  CloseOutput();
  EXPECT_TRUE(hs().transfer.empty());
  ASSERT_EQ(OpenFamily(8), 1);
  EXPECT_EQ(hs().transfer.size(), 2045u);
  CloseOutput();
  EXPECT_TRUE(hs().transfer.empty());
}

TEST_F(ChannelTest, FilePlotPathKeepsTheDirectoryWithItsSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/sign/plots/a.plt", "/home/sign/plots/"},
      {"a.plt", "a.plt"},
      {"/a.plt", "/a.plt"},  // no '/' after the first character
  };
  for (auto [name, stored] : cases) {
    WriteFilePlotPath(name);
    char buf[260] = {};
    EXPECT_EQ(ReadFilePlotPath(buf), 1);
    EXPECT_STREQ(buf, stored) << name;
  }
  // iniPath is the program's directory followed by cutter.ini.
  EXPECT_EQ(std::string(app().iniPath), DirectoryOf(ProgramPath()) + "cutter.ini");
}

// ---- binary move frames ----

TEST_F(ChannelTest, BinaryMoveFrameIsSignMagnitudeHighByteFirst) {
  // 0x1234 becomes 0x12 0x34. -5 becomes 0x80 0x05: the high bit marks the sign. A NUL follows the
  // frame.
  BinaryMoveFrame(0x1234, -5, "M");
  EXPECT_EQ(std::string(port().lineBuffer, 6), std::string("M\x12\x34\x80\x05\0", 6));
  // -40000 is clamped to magnitude 0x7FFF with the sign bit set, giving 0xFF 0xFF; 40000 is
  // clamped to 0x7F 0xFF.
  BinaryMoveFrame(-40000, 40000, "D");
  EXPECT_EQ(std::string(port().lineBuffer, 5), std::string("D\xFF\xFF\x7F\xFF", 5))
      << "values beyond 32767 are held at the limit";
  // With no command letter the frame is just the four coordinate bytes (00 01, 00 02) and a NUL.
  BinaryMoveFrame(1, 2, nullptr);
  EXPECT_EQ(std::string(port().lineBuffer, 5), std::string("\0\x01\0\x02\0", 5)) << "no command";
}

TEST_F(ChannelTest, PlotterFrameWithPenUpSends13Bytes) {
  ASSERT_EQ(OpenFamily(2), 1);
  ASSERT_EQ(PlotterFrame(0x1234, 0x0056, 'U'), 1);
  ASSERT_EQ(WriteCommByte(nullptr, 0, 1), 1);
  // The last five bytes are 'p', then the second argument and the first, each high byte first;
  // with 'U' eight more bytes come before them.
  const fake::Bytes expected = {0xA0, 0x0D, 0xFB, 'p', 'j', 'j', 'j', 'j',
                                'p',  0x00, 0x56, 0x12, 0x34};
  EXPECT_EQ(dev().received, expected);

  ASSERT_EQ(PlotterFrame(0x0102, 0x0304, 'D'), 1);
  ASSERT_EQ(WriteCommByte(nullptr, 0, 1), 1);
  // With 'D' only the five-byte frame is sent.
  EXPECT_EQ(dev().writes.back(), (fake::Bytes{'p', 0x03, 0x04, 0x01, 0x02}));
}

TEST_F(ChannelTest, ScrambleTableComesFromCutterIni) {
  // Entry b is 255 - b.
  std::string hex;
  const char* digits = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    int v = 255 - b;
    // High nibble first, so each entry is two hex digits: entry 0 is "FF" and entry 0x12 is "ED".
    hex += digits[v >> 4];
    hex += digits[v & 15];
  }
  std::string ini = DirectoryOf(ProgramPath()) + "cutter.ini";
  ASSERT_TRUE(ProfileWriteString(ini, "CUTTING", "SCRAMBLE", hex.c_str()));
  ASSERT_EQ(OpenFamily(2), 1);
  EXPECT_EQ(ScrambleTable()[0x12], 0xED);
  ASSERT_EQ(PlotterFrame(0x1234, 0x0056, 'D'), 1);
  ASSERT_EQ(WriteCommByte(nullptr, 0, 1), 1);
  // Only the coordinate bytes go through the table: 0x00→0xFF, 0x56→0xA9, 0x12→0xED, 0x34→0xCB,
  // while 'p' is unchanged.
  EXPECT_EQ(dev().received, (fake::Bytes{'p', 0xFF, 0xA9, 0xED, 0xCB}));

  // Not a permutation (entry 1 repeats entry 0): the identity is used.
  hex[2] = 'F';
  hex[3] = 'F';
  ProfileWriteString(ini, "CUTTING", "SCRAMBLE", hex.c_str());
  EXPECT_EQ(LoadScrambleTable(), 0);
  EXPECT_EQ(ScrambleTable()[0x12], 0x12);
  // With a null value written, loading also returns 0.
  ProfileWriteString(ini, "CUTTING", "SCRAMBLE", nullptr);
  EXPECT_EQ(LoadScrambleTable(), 0);
}

}  // namespace

// The host's serial ports over a pseudo-terminal: exclusive opening and
// reopening, settings as the terminal takes them, queue counts and purges.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/api/files.h"
#include "platform/api/serial.h"

namespace {

// A pseudo-terminal whose device side is held open, as bladerun-devsim does.
class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK), 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    path_ = ::ptsname(master_);
    held_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held_, 0);
  }
  void TearDown() override {
    if (held_ >= 0) ::close(held_);
    if (master_ >= 0) ::close(master_);
  }
  int master_ = -1, held_ = -1;
  std::string path_;
};

TEST_F(PtyPort, APortIsExclusiveWhileOpenAndCanBeOpenedAgainAfterClosing) {
  int h = SerialOpenDevice(path_);
  ASSERT_GE(h, 3) << "handles keep clear of 0 (never opened)";
  EXPECT_EQ(SerialOpenDevice(path_), -1);
  EXPECT_EQ(SerialLastError(), kDosSharingViolation);
  SerialCloseDevice(h);

  // The far side still holds the terminal: its exclusive mode must not stay
  // behind, or the next job's opening is refused as busy (for any user
  // without administrator rights).
  int exclusive = -1;
  ASSERT_EQ(::ioctl(held_, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  h = SerialOpenDevice(path_);
  EXPECT_GE(h, 0);
  SerialCloseDevice(h);
}

struct SettingsCase {
  uint32_t baud;
  uint8_t byteSize, parity, stopBits;
  bool xonxoff, rtscts;
};

TEST_F(PtyPort, SettingsAreTakenAsGiven) {
  // Data bits and parity are given too, as a port needs them; the terminal
  // must accept the whole block.
  const SettingsCase cases[] = {
      {9600, 8, kParityNone, kTwoStopBits, false, true},
      {57600, 7, kParityEven, kOneStopBit, true, false},
      {19200, 8, kParityOdd, kOneStopBit, false, false},
      {115200, 8, kParityNone, kOneStopBit, false, false},
  };
  int h = SerialOpenDevice(path_);
  ASSERT_GE(h, 0);
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.baud);
    SerialSettings s{};
    s.baudRate = c.baud;
    s.byteSize = c.byteSize;
    s.parity = c.parity;
    s.stopBits = c.stopBits;
    s.outX = s.inX = c.xonxoff;
    s.xonChar = 0x11;
    s.xoffChar = 0x13;
    s.outxCtsFlow = c.rtscts;
    s.rtsControl = c.rtscts ? kRtsHandshake : kRtsEnable;
    s.dtrControl = kDtrEnable;
    ASSERT_TRUE(SerialSetSettings(h, s));
    SerialSettings got{};
    ASSERT_TRUE(SerialGetSettings(h, &got));
    // A pseudo-terminal keeps 8 bits without parity whatever it is given;
    // the rate, the stop bits and the flow control it keeps.
    EXPECT_EQ(got.baudRate, c.baud);
    EXPECT_EQ(got.stopBits, c.stopBits);
    EXPECT_EQ(got.outX, c.xonxoff);
    EXPECT_EQ(got.inX, c.xonxoff);
    EXPECT_EQ(got.outxCtsFlow, c.rtscts);
  }
  SerialSettings nominal{};
  nominal.baudRate = 0xFF00;  // a nominal driver constant is no rate here
  nominal.byteSize = 8;
  EXPECT_FALSE(SerialSetSettings(h, nominal));
  EXPECT_EQ(SerialLastError(), kDosInvalidParameter);
  SerialCloseDevice(h);
}

TEST_F(PtyPort, ReadsReturnAtOnceAndQueuesCountAndPurge) {
  int h = SerialOpenDevice(path_);
  ASSERT_GE(h, 0);
  SerialSettings s{};
  s.baudRate = 9600;
  s.byteSize = 8;
  ASSERT_TRUE(SerialSetSettings(h, s));
  uint8_t buf[8] = {};
  EXPECT_EQ(SerialReadSome(h, buf, 5), 0) << "nothing there: no wait";

  ASSERT_EQ(::write(master_, "\x09\x00\x11\x13", 4), 4);
  SerialQueueCounts c{};
  for (int i = 0; i < 100 && c.inQueue < 4; ++i) {
    ASSERT_TRUE(SerialGetQueueCounts(h, &c));
    if (c.inQueue < 4) ::usleep(1000);
  }
  EXPECT_EQ(c.inQueue, 4u);
  EXPECT_EQ(SerialReadSome(h, buf, 2), 2);
  EXPECT_EQ(buf[0], 0x09);
  EXPECT_EQ(buf[1], 0x00);
  EXPECT_TRUE(SerialPurgeQueue(h, false));
  ASSERT_TRUE(SerialGetQueueCounts(h, &c));
  EXPECT_EQ(c.inQueue, 0u);

  EXPECT_EQ(SerialWriteSome(h, "PU;", 3, 100), 3);
  char got[4] = {};
  for (int i = 0; i < 100 && ::read(master_, got, 3) != 3; ++i) ::usleep(1000);
  EXPECT_EQ(std::string(got, 3), "PU;");
  SerialCloseDevice(h);
}

}  // namespace

// The serial port layer: baud texts, the settings parser, the settings rules
// of ConfigureSerial, reads, writes, the system error box and WaitMs.
#include <string>

#include "platform/api/profile.h"
#include "tests/output_test_fixture.h"

namespace {

// A settings text and the value BaudFromSettings must give for it.
struct BaudCase {
  const char* text;
  int value;
};

TEST(BaudFromSettings, KnownRatesAndTheirNominalValues) {
  // The three fastest rates map to other values rather than their own number (57600 to 56000,
  // 115200 to 128000, 230400 to 256000); an unknown rate, a text without a comma and an empty text
  // give 0, and a leading port name is skipped.
  const BaudCase cases[] = {
      {"300,n,8,1", 300},       {"1200,n,8,1", 1200},       {"2400,e,7,1", 2400},
      {"4800,n,8,1", 4800},     {"9600,n,8,2,p", 9600},     {"19200,n,8,1", 19200},
      {"38400,n,8,1", 38400},   {"57600,e,7,1,x", 56000},   {"115200,n,8,1", 128000},
      {"230400,n,8,1", 256000}, {"600,n,8,1", 0},           {"9600", 0},  // no comma
      {"", 0},                  {"COM1:4800,n,8,1", 4800},
  };
  for (const BaudCase& c : cases) EXPECT_EQ(BaudFromSettings(c.text), c.value) << c.text;
}

// ReplaceBaud keeps everything from the first comma on; with no comma the whole text is taken as
// the rate.
TEST(ReplaceBaud, ReplacesThePartBeforeTheFirstComma) {
  EXPECT_EQ(ReplaceBaud("57600,e,7,1,x", "19200"), "19200,e,7,1,x");
  EXPECT_EQ(ReplaceBaud(",n,8,1", "9600"), "9600,n,8,1");
  EXPECT_EQ(ReplaceBaud("9600", "19200"), "19200");
}

struct ParseCase {
  const char* text;
  uint32_t baud;
  uint8_t parity, data, stop;
};

TEST(BuildSerialSettings, ParsesModeTexts) {
  // Missing fields take the defaults the cases show: "COM3:9600" gives even parity, 7 data bits
  // and one stop bit, while "110,n,8" gets two stop bits. Blanks around fields are skipped, "1.5"
  // and capital letters are read, and a trailing p or x is accepted.
  const ParseCase cases[] = {
      {"COM1:9600,n,8,2,p", 9600, kParityNone, 8, kTwoStopBits},
      {"19200,e,7,1,x", 19200, kParityEven, 7, kOneStopBit},
      {"COM2:4800,O,8,1.5", 4800, kParityOdd, 8, kOne5StopBits},
      {"2400,m,5,1", 2400, kParityMark, 5, kOneStopBit},
      {"1200,s,6,2", 1200, kParitySpace, 6, kTwoStopBits},
      {"COM3:9600", 9600, kParityEven, 7, kOneStopBit},  // MODE defaults
      {"110,n,8", 110, kParityNone, 8, kTwoStopBits},
      {" 300 , n , 8 , 1 ", 300, kParityNone, 8, kOneStopBit},
  };
  for (const ParseCase& c : cases) {
    SerialSettings s{};
    s.outX = s.outxCtsFlow = true;  // flow control is reset by a build
    // BuildSerialSettings returns 1 on success and 0 on refusal.
    ASSERT_EQ(BuildSerialSettings(c.text, &s), 1) << c.text;
    EXPECT_EQ(s.baudRate, c.baud) << c.text;
    EXPECT_EQ(s.parity, c.parity) << c.text;
    EXPECT_EQ(s.byteSize, c.data) << c.text;
    EXPECT_EQ(s.stopBits, c.stop) << c.text;
    EXPECT_FALSE(s.outX) << c.text;
    EXPECT_FALSE(s.outxCtsFlow) << c.text;
  }
}

TEST(BuildSerialSettings, RefusesWhatIsNoSettingsText) {
  // Refused: no rate, a word for the rate, an unknown parity letter, 9 data bits, 3 stop bits, a
  // sixth field, a zero rate, a two-letter parity and an overlong rate.
  const char* bad[] = {"",          "COM1:",       "fast,n,8,1", "9600,q,8,1", "9600,n,9,1",
                       "9600,n,8,3", "9600,n,8,1,p,z", "0,n,8,1",   "9600,nn,8,1", "99999999,n,8,1"};
  for (const char* text : bad) {
    SerialSettings s{};
    // A marker rate shows that a refused text leaves the block as it was.
    s.baudRate = 1234;
    EXPECT_EQ(BuildSerialSettings(text, &s), 0) << text;
    EXPECT_EQ(s.baudRate, 1234u) << text << ": unchanged on failure";
  }
}

// Runs ConfigureSerial against the fake device through the profile's [ports] entry for COM1:.
class SerialLayerTest : public OutputTest {
 protected:
  // Opens COM1:, writes the "ports" value (none: no entry) and configures.
  int Configure(const char* portsValue) {
    // With portsValue null nothing is written, so [ports] has no COM1: entry.
    if (portsValue) ProfileWriteString("win.ini", "ports", "COM1:", portsValue);
    // Opens COM1: only while no handle is held, so later calls in one test configure the same open
    // port again.
    if (port().commHandle <= 0) port().commHandle = OpenSerialPort("COM1:");
    return ConfigureSerial();
  }
};

TEST_F(SerialLayerTest, WithoutPortsEntryTheDefaultIsHardwareFlow9600n82) {
  ASSERT_EQ(Configure(nullptr), 1);
  // Exactly one settings block reaches the device.
  ASSERT_EQ(dev().applied.size(), 1u);
  const SerialSettings& s = dev().applied.back();
  EXPECT_EQ(s.baudRate, 9600u);
  EXPECT_EQ(s.parity, kParityNone);
  EXPECT_EQ(s.byteSize, 8);
  EXPECT_EQ(s.stopBits, kTwoStopBits);
  EXPECT_TRUE(s.outxCtsFlow);
  EXPECT_TRUE(s.outxDsrFlow);
  EXPECT_EQ(s.rtsControl, kRtsHandshake);
  EXPECT_EQ(s.dtrControl, kDtrEnable);
  EXPECT_FALSE(s.outX);
  EXPECT_FALSE(s.inX);
}

// At this level the text's own rate is applied, not the value BaudFromSettings gives for it.
TEST_F(SerialLayerTest, FastRatesRunAtTheRateTheTextNames) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"38400,n,8,1", 38400}, {"57600,n,8,1", 57600}, {"115200,n,8,1", 115200},
      {"230400,n,8,1", 230400}};
  for (auto [text, rate] : cases) {
    ASSERT_EQ(Configure(text), 1) << text;
    EXPECT_EQ(dev().applied.back().baudRate, rate) << text;
  }
}

TEST_F(SerialLayerTest, XonXoffFromTheLetterX) {
  ASSERT_EQ(Configure("57600,e,7,1,x"), 1);
  const SerialSettings& s = dev().applied.back();
  EXPECT_EQ(s.baudRate, 57600u);
  EXPECT_EQ(s.parity, kParityEven);
  EXPECT_EQ(s.byteSize, 7);
  EXPECT_EQ(s.stopBits, kOneStopBit);
  // The x turns on XON/XOFF both ways with the characters 0x11 and 0x13 and limits of 100 each,
  // and CTS flow off.
  EXPECT_TRUE(s.outX);
  EXPECT_TRUE(s.inX);
  EXPECT_EQ(s.xonChar, 0x11);
  EXPECT_EQ(s.xoffChar, 0x13);
  EXPECT_EQ(s.xonLim, 100);
  EXPECT_EQ(s.xoffLim, 100);
  EXPECT_FALSE(s.outxCtsFlow);
}

TEST_F(SerialLayerTest, UnusableSettingsAreToldByKeyAndValueAndNothingIsApplied) {
  // Each once ran the port on the block of an earlier opening (or on what
  // the port was left at), without a word.
  const char* values[] = {"96000,n,8,1", "9600 n 8 1", "fast", "600,n,8,1", "9600",
                          "9600,q,8,1", "9600,n,8,1,xp"};
  // A good configuration first, so the device already holds an applied block that no refused value
  // may replace.
  ASSERT_EQ(Configure("19200,o,7,1,x"), 1);
  for (const char* value : values) {
    fake::ClearBoxes();
    // Counted before each call to show that a refused value adds no block.
    const size_t applied = dev().applied.size();
    EXPECT_EQ(Configure(value), 0) << value;
    EXPECT_EQ(dev().applied.size(), applied) << value << ": no settings applied";
    // One box per refused value, naming the key with its value, the section and the file, so the
    // user can find the line.
    ASSERT_EQ(fake::Boxes().size(), 1u) << value;
    const std::string& text = fake::Boxes()[0].text;
    EXPECT_NE(text.find(std::string("COM1:=") + value), std::string::npos) << text;
    EXPECT_NE(text.find("[ports]"), std::string::npos) << text;
    EXPECT_NE(text.find("win.ini"), std::string::npos) << text;
  }
  EXPECT_FALSE(fake::Hints().empty()) << "a plain line says how to write them";
}

TEST_F(SerialLayerTest, RefusedSettingsShowTheSetCommStateMessage) {
  // The fake device refuses the block; ConfigureSerial returns 0 and shows the fixed message with
  // the program's caption.
  dev().settingsFail = true;
  EXPECT_EQ(Configure("9600,n,8,1"), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "Fehler bei SetCommState");
  EXPECT_EQ(fake::Boxes()[0].caption, "bladerun:");
}

// The binary configuration ignores the profile entry written here and applies 19200, no parity, 8
// data bits and two stop bits without XON/XOFF.
TEST_F(SerialLayerTest, BinaryFamilyUses19200n82WithoutTheProfile) {
  ProfileWriteString("win.ini", "ports", "COM1:", "1200,e,7,1,x");
  port().commHandle = OpenSerialPort("COM1:");
  EXPECT_EQ(ConfigureSerialBinary(), 1);
  const SerialSettings& s = dev().applied.back();
  EXPECT_EQ(s.baudRate, 19200u);
  EXPECT_EQ(s.parity, kParityNone);
  EXPECT_EQ(s.byteSize, 8);
  EXPECT_EQ(s.stopBits, kTwoStopBits);
  EXPECT_FALSE(s.outX);
  dev().settingsFail = true;
  EXPECT_EQ(ConfigureSerialBinary(), 1) << "the result of applying is not checked";
}

TEST_F(SerialLayerTest, ShowSystemErrorUsesString304ForAnInvalidHandle) {
  // Code 6 gets string 304 from the resources; code 2 gets the system's own text, both under the
  // same caption.
  ShowSystemError(6);
  ShowSystemError(2);
  ASSERT_EQ(fake::Boxes().size(), 2u);
  EXPECT_EQ(fake::Boxes()[0].text, String(304));
  EXPECT_EQ(fake::Boxes()[0].caption, "System - Error:");
  EXPECT_EQ(fake::Boxes()[1].text, SystemErrorText(2));
  EXPECT_EQ(fake::Boxes()[1].caption, "System - Error:");
}

TEST_F(SerialLayerTest, OpeningAMissingPortShowsTheSystemError) {
  // A port the fake does not have gives -1 and the file-not-found system text.
  EXPECT_EQ(OpenSerialPort("COM7:"), -1);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, SystemErrorText(kDosFileNotFound));
  // Not shared: a second opening of an open port fails.
  int h = OpenSerialPort("COM1:");
  EXPECT_GE(h, 0);
  EXPECT_EQ(OpenSerialPort("COM1:"), -1);
  ClosePort(h);
  // After ClosePort the port opens again, and a lower-case name without the colon names the same
  // port.
  EXPECT_GE(OpenSerialPort("com1"), 0);
}

TEST_F(SerialLayerTest, ReadSerialNegatesAShortCount) {
  int h = OpenSerialPort("COM1:");
  dev().Answer({1, 2, 3});
  uint8_t buf[5] = {};
  // Three bytes waiting for five asked: the three are stored and the count comes back negated, -3.
  EXPECT_EQ(ReadSerial(h, buf, 5), -3);
  EXPECT_EQ(buf[2], 3);
  // With nothing waiting the result is 0, the same as for an invalid handle below.
  EXPECT_EQ(ReadSerial(h, buf, 1), 0);
  dev().Answer({9});
  EXPECT_EQ(ReadSerial(h, buf, 1), 1);
  EXPECT_EQ(ReadSerial(-5, buf, 1), 0) << "an error reads as nothing";
}

TEST_F(SerialLayerTest, WriteSerialSendsEveryByteOfPartialWrites) {
  int h = OpenSerialPort("COM1:");
  // writeLimit makes the fake device take only part of each write, so WriteSerial must go on from
  // where each partial write stopped until all 100 bytes have gone, in order.
  dev().writeLimit = 7;
  std::string data(100, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  EXPECT_EQ(WriteSerial(h, data.data(), 100), 100);
  EXPECT_EQ(std::string(dev().received.begin(), dev().received.end()), data);

  // A device that refuses writes gives a result of 0.
  dev().refuseWrites = 1;
  EXPECT_EQ(WriteSerial(h, "ab", 2), 0);
}

TEST_F(SerialLayerTest, PurgeAndStatusReachThePort) {
  int h = OpenSerialPort("COM1:");
  dev().Answer({1, 2});
  dev().outQueueScript = {40};
  SerialQueueCounts c{};
  // The two bytes answered wait in the input queue; outQueueScript sets the output queue count to
  // 40.
  EXPECT_EQ(SerialStatus(h, &c), 1);
  EXPECT_EQ(c.inQueue, 2u);
  EXPECT_EQ(c.outQueue, 40u);
  // A second argument of 1 purges the receive queue and 0 the send queue, one purge each as the
  // counts show; both calls return 0.
  EXPECT_EQ(PurgeSerial(h, 1), 0);
  EXPECT_EQ(PurgeSerial(h, 0), 0);
  EXPECT_EQ(dev().purgesRx, 1);
  EXPECT_EQ(dev().purgesTx, 1);
  EXPECT_EQ(PurgeSerial(-5, 0), 0) << "a failure is ignored";
  EXPECT_EQ(SerialStatus(-5, &c), 0);
}

TEST_F(SerialLayerTest, WaitMsLetsTimePassAndDispatchesMessages) {
  // The window procedure is a lambda without captures so that it converts to a plain function
  // pointer, so the counter it bumps must be static, and it is reset here.
  static int seen;
  seen = 0;
  RegisterWindowClass("WaitMsProbe", [](WindowHandle, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    if (msg == kMsgCommand) ++seen;
    return 0;
  });
  WindowHandle w = CreateHiddenWindow("WaitMsProbe", "");
  // Fake timers post two commands at 100 and 300 ms; WaitMs(500) must dispatch both while the fake
  // clock moves to exactly 500.
  fake::At(100, [w] { PostWindowMessage(w, kMsgCommand, 1, 0); });
  fake::At(300, [w] { PostWindowMessage(w, kMsgCommand, 2, 0); });
  WaitMs(500);
  EXPECT_EQ(fake::Now(), 500u);
  EXPECT_EQ(seen, 2);

  // With cancelJob set WaitMs returns at once and the clock does not move.
  app().cancelJob = 1;
  WaitMs(500);
  EXPECT_EQ(fake::Now(), 500u) << "a cancelled job does not wait";
}

}  // namespace

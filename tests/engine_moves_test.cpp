// Move generation: the command word, the axis swap, the coordinate texts and
// the relative sums, the bytes of every dialect, the position rule.
#include <clocale>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include "engine/moves.h"
#include "tests/engine_moves_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST_F(MovesTest, CoordinateTextsTruncateWithoutDecimalsAndRoundWithThem) {
  struct Case {
    double value;  // data units
    double scale;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {7.9, 1.0, 0, "7"},  // no rounding without decimals
      {-7.9, 1.0, 0, "-7"},
      {-0.3, 1.0, 0, "0"},
      {7.9, 1.0, 2, "7.90"},
      {3.14159, 1.0, 2, "3.14"},
      {2.675, 1.0, 2, "2.68"},
      {-0.001, 1.0, 2, "-0.00"},
      {100, 0.4, 0, "40"},
      {1234, 0.4, 3, "493.600"},
      {12345, 0.025, 0, "308"},
      // Out of the text range: held at its end, never cut into another number.
      {5e9, 1.0, 0, "9999999"},
      {-5e9, 1.0, 10, "-9999999.0000000000"},
      {1e300, 1.0, 2, "9999999.00"},
  };
  for (const Case& c : cases) {
    job().deviceScale = c.scale;
    Decimals(c.decimals);
    char x[kCoordinateTextSize], y[kCoordinateTextSize];
    FormatCoordinates(c.value, 0, x, y);
    EXPECT_EQ(std::string(x), c.text) << c.value << " x " << c.scale << ", " << c.decimals;
    EXPECT_EQ(std::string(y), c.decimals > 0 ? "0." + std::string(c.decimals, '0') : "0");
  }
}

TEST_F(MovesTest, RoundNumberTextTakesTheHeaderDecimals) {
  struct Case {
    const char* text;  // written with 10 decimals
    int decimals;
    const char* rounded;
  };
  const Case cases[] = {
      {"-0.3000000000", 0, "0"},   {"-0.5000000000", 0, "-1"}, {"2.4999900000", 0, "2"},
      {"7.5000000000", 0, "8"},    {"7.9000000000", 0, "8"},   {"3.1415900000", 2, "3.14"},
      {"2.6750000000", 2, "2.68"}, {"-0.0010000000", 2, "-0.00"},
  };
  for (const Case& c : cases) {
    Decimals(c.decimals);
    char text[kCoordinateTextSize];
    std::strcpy(text, c.text);
    RoundNumberText(text);
    EXPECT_EQ(std::string(text), c.rounded) << c.text;
  }
}

// Ten relative moves of 1 data unit at 0.4 device units each: the device
// must end 4 units on, although every single step rounds to 0 or 1.
TEST_F(MovesTest, RelativeMovesDoNotLoseTheirRoundingErrors) {
  for (int decimals : {0, 1}) {
    SCOPED_TRACE(decimals);
    job().deviceScale = 0.4;
    Decimals(decimals);
    Relative(true);
    job().sentSumX = job().sentSumY = 0;
    job().exactSumX = job().exactSumY = 0;
    double total = 0;
    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i) {
      char x[kCoordinateTextSize], y[kCoordinateTextSize];
      FormatCoordinates(1.0, 0.0, x, y);
      texts.push_back(x);
      total += std::stod(x);
      EXPECT_EQ(std::string(y), decimals ? "0.0" : "0");
    }
    EXPECT_NEAR(total, 4.0, 1e-9);
    if (decimals == 0) {
      // Each step is the running correction: 0.4 rounds to 0, then 1, ...
      EXPECT_EQ(texts, (std::vector<std::string>{"0", "1", "0", "1", "0", "0", "1", "0", "1", "0"}));
    }
  }
}

TEST_F(MovesTest, RelativeMovesSendTheStepFromTheCurrentPosition) {
  Relative(true);
  ASSERT_EQ(WriteMove(100, 50, 'U'), 1);
  ASSERT_EQ(WriteMove(130, 20, 'D'), 1);
  EXPECT_EQ(Sent(), "PU100,50;PD30,-30;");
}

TEST_F(MovesTest, TextCommandsByOption) {
  struct Case {
    const char* name;
    std::function<void(MovesTest&)> setUp;
    std::vector<std::pair<char, std::pair<double, double>>> moves;
    const char* sent;
  };
  using Moves = std::vector<std::pair<char, std::pair<double, double>>>;
  const Case cases[] = {
      {"plain", [](MovesTest&) {}, Moves{{'D', {120, 40}}}, "PD120,40;"},
      {"text before x", [](MovesTest& t) { t.SetText(hdr::beforeX, " "); },
       Moves{{'U', {1, 2}}}, "PU 1,2;"},
      {"scaled", [](MovesTest& t) { t.job().deviceScale = 0.4; },
       Moves{{'D', {300, 100}}}, "PD120,40;"},
      // Option AT: the pen moves are commands of their own.
      {"absolute word, pen already down",
       [](MovesTest& t) {
         t.job().settings.atGiven = 1;
         std::strcpy(t.job().settings.atName, "PA");
         t.job().penDownSent = 1;
       },
       Moves{{'D', {120, 40}}}, "PA120,40;"},
      {"absolute word, pen changes",
       [](MovesTest& t) {
         t.job().settings.atGiven = 1;
         std::strcpy(t.job().settings.atName, "PA");
       },
       Moves{{'U', {0, 0}}, {'D', {120, 40}}, {'D', {10, 40}}, {'U', {5, 5}}},
       "PU;PA0,0;PD;PA120,40;PA10,40;PU;PA5,5;"},
      // 3D mode ends each line with the tail of its pen.
      {"3D tails",
       [](MovesTest& t) {
         t.job().settings.threeD = 1;
         std::strcpy(t.job().settings.penUpTail3D, ",5;");
         std::strcpy(t.job().settings.penDownTail3D, ",-2;");
       },
       Moves{{'U', {1, 1}}, {'D', {2, 2}}}, "PU1,1,5;PD2,2,-2;"},
      // Curves of option IC use their own pen-down word.
      {"curve pen-down word",
       [](MovesTest& t) {
         t.job().useCurvePenDown = 1;
         std::strcpy(t.job().settings.curvePenDown, "CD");
       },
       Moves{{'D', {1, 1}}, {'U', {2, 2}}}, "CD1,1;PU2,2;"},
      // Option AW turns the work: (100, 200) goes out as (-200, 100).
      {"axis swap", [](MovesTest& t) { t.job().settings.awGiven = 1; },
       Moves{{'D', {100, 200}}}, "PD-200,100;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {  // a fresh world for every case
      TearDown();
      SetUp();
    }
    c.setUp(*this);
    for (const auto& m : c.moves) ASSERT_EQ(WriteMove(m.second.first, m.second.second, m.first), 1);
    std::string sent = Sent();
    EXPECT_EQ(sent, c.sent) << FirstDifference(sent, c.sent);
  }
}

// A user's locale with a decimal comma must not reach a device command.
TEST_F(MovesTest, DecimalTextsKeepTheirPointUnderACommaLocale) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  Decimals(2);
  job().deviceScale = 0.4;
  SetText(hdr::separator, ";");
  SetText(hdr::terminator, "\n");
  const int r = WriteMove(1001.25, -3, 'D');
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(r, 1);
  EXPECT_EQ(Sent(), "PD400.50;-1.20\n");
}

TEST_F(MovesTest, FamilyOneSendsThePenDownWordOnlyAfterAPenUp) {
  job().deviceFamily = kFamilyTextPenOnce;
  for (auto [pen, x] : std::vector<std::pair<char, int>>{{'U', 0}, {'D', 10}, {'D', 20}, {'U', 30}, {'D', 40}})
    ASSERT_EQ(WriteMove(x, 0, pen), 1);
  EXPECT_EQ(Sent(), "PU0,0;PD10,0;20,0;PU30,0;PD40,0;");
}

// With option AT the pen-down word goes out as a line of its own, once after
// each pen-up, in family 1 as in the others.
TEST_F(MovesTest, FamilyOneWithTheAbsoluteWordStillLowersThePen) {
  job().deviceFamily = kFamilyTextPenOnce;
  job().settings.atGiven = 1;
  std::strcpy(job().settings.atName, "PA");
  for (auto [pen, x] : std::vector<std::pair<char, int>>{{'U', 0}, {'D', 10}, {'D', 20}, {'U', 30}, {'D', 40}})
    ASSERT_EQ(WriteMove(x, 0, pen), 1);
  EXPECT_EQ(Sent(), "PU;PA0,0;PD;PA10,0;PA20,0;PU;PA30,0;PD;PA40,0;");
}

TEST_F(MovesTest, PositionFollowsTheTargetBeforeTheSwap) {
  job().settings.awGiven = 1;
  job().currentX = 5;
  job().currentY = 6;
  ASSERT_EQ(WriteMove(100, 200, 'D'), 1);
  EXPECT_EQ(job().currentX, 100);
  EXPECT_EQ(job().currentY, 200);
  EXPECT_EQ(job().previousX, 5);
  EXPECT_EQ(job().previousY, 6);
  // A move to where the pen is still goes out; the previous position stays.
  ASSERT_EQ(WriteMove(100, 200, 'U'), 1);
  EXPECT_EQ(job().previousX, 5);
  EXPECT_EQ(job().previousY, 6);
  EXPECT_EQ(Sent(), "PD-200,100;PU-200,100;");
}

TEST_F(MovesTest, AFailedSendLeavesThePositionAlone) {
  FileClose(port().fileHandle);
  port().fileHandle = 999;  // no such file: every write fails
  job().currentX = 1;
  job().currentY = 2;
  EXPECT_EQ(WriteMove(50, 60, 'D'), 0);
  EXPECT_EQ(job().currentX, 1);
  EXPECT_EQ(job().currentY, 2);
  port().fileHandle = -1;
}

TEST_F(MovesTest, ScrambledFramesCarryWholeDeviceUnits) {
  UseSerial();
  MakeSerialBuffer();
  port().bufferSize = 1;  // every frame goes out at once
  job().deviceFamily = kFamilyScrambledFrame;
  Decimals(2);  // texts with decimals are cut to whole numbers
  job().deviceScale = 0.5;
  ASSERT_EQ(WriteMove(0x1234 * 2 + 1, 0x56 * 2, 'D'), 1);
  WriteCommByte(nullptr, 0, 1);
  const uint8_t* t = ScrambleTable();
  Bytes want = {'p', t[0x00], t[0x56], t[0x12], t[0x34]};
  EXPECT_EQ(dev().received, want);
}

TEST_F(MovesTest, BinaryFramesTakeTheWordAndSignMagnitudeNumbers) {
  job().deviceFamily = kFamilyBinaryFrame;
  SetText(hdr::penUp, "U");
  SetText(hdr::penDown, "D");
  ASSERT_EQ(WriteMove(300, -2, 'D'), 1);
  ASSERT_EQ(WriteMove(-1, 0x7FFFF, 'U'), 1);
  EXPECT_EQ(Sent(), std::string("D\x01\x2C\x80\x02" "U\x80\x01\x7F\xFF", 10));
}

TEST_F(MovesTest, TangentialMovesCarryTheKnifeTurn) {
  job().deviceFamily = kFamilyTangential;
  SetText(hdr::beforeX, ":");
  gRecords->handshake->knifeAngle = 0;
  ASSERT_EQ(WriteMove(100, 0, 'D'), 1);    // along x: no turn
  ASSERT_EQ(WriteMove(100, 100, 'D'), 1);  // a quarter turn left
  ASSERT_EQ(WriteMove(0, 100, 'D'), 1);    // another quarter
  EXPECT_EQ(Sent(), "PD:0,100,0;PD:100,100,100;PD:100,0,100;");
  EXPECT_EQ(gRecords->handshake->knifeAngle, 200);
}

TEST_F(MovesTest, TangentialTurnsAreTakenInTheSwappedFrame) {
  job().deviceFamily = kFamilyTangential;
  job().settings.awGiven = 1;
  ASSERT_EQ(WriteMove(100, 0, 'D'), 1);  // goes out along y: a quarter turn
  ASSERT_EQ(WriteMove(200, 0, 'D'), 1);  // straight on
  EXPECT_EQ(Sent(), "PD100,0,100;PD0,0,200;");
}

TEST_F(MovesTest, BlockHandshakePointsAreTruncatedDeviceUnits) {
  job().deviceFamily = kFamilyBlockHandshake;
  job().deviceScale = 0.4;
  HandshakeRecord& h = hs();
  h.sPointCount = 0;
  ASSERT_EQ(WriteMove(1001, -1001, 'U'), 1);
  ASSERT_EQ(WriteMove(12, 7, 'D'), 1);
  ASSERT_EQ(h.sPointCount, 2);
  EXPECT_EQ(h.sPoints[0].command, 1552);
  EXPECT_EQ(h.sPoints[0].x, 400);
  EXPECT_EQ(h.sPoints[0].y, -400);
  EXPECT_EQ(h.sPoints[1].command, 1553);
  EXPECT_EQ(h.sPoints[1].x, 4);
  EXPECT_EQ(h.sPoints[1].y, 2);
  EXPECT_EQ(Sent(), "");
}

TEST_F(MovesTest, FrameHandshakeCommandsAreTruncatedDeviceUnits) {
  job().deviceFamily = kFamilyFrameHandshake;
  job().deviceScale = 0.4;
  hs().transfer.assign(2045, 0);
  hs().hFrameLength = 4;
  ASSERT_EQ(WriteMove(2500, 1001, 'U'), 1);
  EXPECT_EQ(hs().hLastX, 1000);
  EXPECT_EQ(hs().hLastY, 400);
  ASSERT_EQ(WriteMove(2510, 1001, 'D'), 1);
  EXPECT_EQ(hs().hLastX, 1004);
  // A short cut is a relative 'E' command.
  EXPECT_EQ(hs().transfer[hs().hFrameLength - 5], 'E');
}

class RotaryMovesTest : public MovesTest {
 protected:
  void SetUp() override {
    MovesTest::SetUp();
    job().deviceFamily = kFamilyRotary;
    RgRecord& r = rg();
    r.rgBuffer.assign(8000, 0);
    r.rgLength = 0;
    r.rgA = 100.0;
    r.rgUp = 0x010203;
    r.rgDown = 0x0A0B0C;
    r.rgOffset = -5;
  }
  Bytes Record(int32_t z, int32_t a, int32_t b) {
    auto p24 = [](Bytes& v, int32_t n) {
      v.push_back(static_cast<uint8_t>(n));
      v.push_back(static_cast<uint8_t>(n >> 8));
      v.push_back(static_cast<uint8_t>(n >> 16));
    };
    Bytes v{0x36};
    p24(v, z);
    v.insert(v.end(), {0x66, 0x87, 0x45});
    p24(v, a);
    p24(v, b);
    v.insert(v.end(), {0x66, 0x87});
    return v;
  }
};

TEST_F(RotaryMovesTest, EachMoveIsAFifteenByteRecord) {
  ASSERT_EQ(WriteMove(25, 3, 'U'), 1);    // a quarter of the roll's turn
  ASSERT_EQ(WriteMove(-50, 1, 'D'), 1);
  Bytes want = Record(0x010203, 90, 25);
  Bytes second = Record(0x0A0B0C, -180, 5);
  want.insert(want.end(), second.begin(), second.end());
  ASSERT_EQ(rg().rgLength, 30);
  EXPECT_EQ(Bytes(rg().rgBuffer.begin(), rg().rgBuffer.begin() + 30), want);
  EXPECT_EQ(job().penDownSent, 1);
  EXPECT_EQ(Sent(), "");  // nothing is written until the block is full
}

TEST_F(RotaryMovesTest, AFullBlockGoesToTheFileFirst) {
  int moves = 0;
  while (rg().rgLength <= 7500) {
    ASSERT_EQ(WriteMove(0, 0, 'U'), 1);
    ++moves;
  }
  const int32_t full = rg().rgLength;
  EXPECT_EQ(Sent(), "");
  ASSERT_EQ(WriteMove(25, 0, 'D'), 1);
  EXPECT_EQ(static_cast<int32_t>(Sent().size()), full);
  EXPECT_EQ(rg().rgLength, 15);
  EXPECT_EQ(Bytes(rg().rgBuffer.begin(), rg().rgBuffer.begin() + 15), Record(0x0A0B0C, 90, -5));
}

TEST_F(RotaryMovesTest, TheLastRecordsReachTheFileAtClose) {
  ASSERT_EQ(WriteMove(25, 3, 'U'), 1);
  CloseOutput();
  Bytes want = Record(0x010203, 90, 25);
  want.insert(want.end(), {'\\', 0x00});  // the end mark, as a serial device gets it
  std::string sent = Sent();
  EXPECT_EQ(Bytes(sent.begin(), sent.end()), want);
  EXPECT_EQ(rg().rgLength, 0);
}

TEST_F(RotaryMovesTest, AParallelPortGetsNothingAndTheBlockNeverOverflows) {
  port().portMode = kPortModeLpt;
  for (int i = 0; i < 1200; ++i) ASSERT_EQ(WriteMove(i, 0, 'D'), 1);
  EXPECT_LE(rg().rgLength, 7515);
  EXPECT_LE(rg().rgBuffer.size(), 8000u);
  CloseOutput();
  EXPECT_EQ(Sent(), "");
}

TEST_F(RotaryMovesTest, AFullBlockGoesToTheSerialDeviceWhenItIsReady) {
  UseSerial();
  int polls = 0;
  dev().onWrite = [&](const Bytes& b) -> Bytes {
    if (b == Bytes{'t'}) return Bytes{++polls < 3 ? uint8_t{0} : uint8_t{0x02}};
    return {};
  };
  rg().rgLength = 7515;
  std::fill(rg().rgBuffer.begin(), rg().rgBuffer.begin() + 7515, 0xAB);
  const uint32_t start = fake::Now();
  ASSERT_EQ(WriteMove(0, 0, 'U'), 1);
  EXPECT_EQ(polls, 3);
  ASSERT_EQ(dev().writes.size(), 4u);  // three polls, then the block
  EXPECT_EQ(dev().writes[3], Bytes(7515, 0xAB));
  EXPECT_GE(fake::Now() - start, 3u * 500 + 1000);
  EXPECT_EQ(rg().rgLength, 15);
}

TEST_F(RotaryMovesTest, AStopWhileWaitingForTheDeviceEndsTheMove) {
  UseSerial();
  rg().rgLength = 7600;
  job().currentX = 3;
  CancelAt(fake::Now() + 2000);  // the device never answers
  EXPECT_EQ(WriteMove(10, 10, 'D'), 0);
  EXPECT_EQ(job().currentX, 3);
  EXPECT_EQ(rg().rgLength, 7600);
}

// A device that stops answering in the middle of a plot ends the move after
// the port's limit with one message; nothing of the block is lost or sent.
TEST_F(RotaryMovesTest, ASilentBusyOrUnpluggedDeviceEndsTheMoveAfterTheLimit) {
  struct Case {
    const char* name;
    std::function<Bytes(const Bytes&)> device;
    bool hangUp;
    const char* told;
  };
  const Case cases[] = {
      {"silent", nullptr, false, "has not answered for 3 seconds"},
      {"busy for ever", [](const Bytes&) { return Bytes{0x00}; }, false,
       "has not reported ready for 3 seconds"},
      {"hung up", nullptr, true, "was lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseSerial();
    port().deviceTimeout = 3000;
    port().linkDown = 0;
    port().linkError = 0;
    dev().onWrite = c.device;
    dev().rx.clear();
    dev().refuseWrites = c.hangUp ? -1 : 0;
    dev().refuseWithError = c.hangUp;
    fake::ClearBoxes();
    rg().rgLength = 7600;
    job().currentX = 3;
    const uint32_t start = fake::Now();
    EXPECT_EQ(WriteMove(10, 10, 'D'), 0);
    const uint32_t spent = fake::Now() - start;
    if (!c.hangUp) {
      EXPECT_GE(spent, 3000u);
    }
    EXPECT_LE(spent, 3000u + 2500u);
    EXPECT_EQ(job().currentX, 3);
    EXPECT_EQ(rg().rgLength, 7600);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_NE(fake::Boxes()[0].text.find(c.told), std::string::npos) << fake::Boxes()[0].text;
    ClosePort(port().commHandle);
    port().commHandle = -1;
    dev().refuseWrites = 0;
    dev().refuseWithError = false;
  }
}

}  // namespace

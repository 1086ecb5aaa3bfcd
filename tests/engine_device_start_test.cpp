// Device start and plot end: the scale, the initialisation of each dialect
// in its order, the family 9 ready check, the plot ends and the feed command
// from its template.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/device_start.h"
#include "tests/engine_moves_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class DeviceStartTest : public MovesTest {
 protected:
  // Every test starts from resolution 40 with divisor 1, which InitDevice turns into a scale of
  // 0.4 device units per data unit (40 units per mm over 100 data units per mm); the first command
  // IN with 1, the second VS with 20 and the description DT are the pieces every expected string
  // below is built from.
  void SetUp() override {
    MovesTest::SetUp();
    job().settings.ppFactor = 40;
    job().header->set(hdr::scaleDivisor, 1.0f);
    SetText(hdr::init1a, "IN");
    SetText(hdr::init1b, "1");
    SetText(hdr::init2a, "VS");
    SetText(hdr::init2b, "20");
    SetDescription("DT");
  }
  // deviceText is allocated with new[] by SetDescription, so it is freed here before the base
  // fixture tears down.
  void TearDown() override {
    delete[] job().deviceText;
    job().deviceText = nullptr;
    MovesTest::TearDown();
  }

 public:
  // The old buffer is freed first, so SetDescription may be called again in a test; the stored
  // size counts the terminating zero, e.g. 3 for "DT".
  void SetDescription(const std::string& text) {
    delete[] job().deviceText;
    job().deviceText = new char[text.size() + 1];
    std::memcpy(job().deviceText, text.c_str(), text.size() + 1);
    job().deviceTextSize = static_cast<int32_t>(text.size() + 1);
  }
  void Flags(bool init1, bool init2) {
    job().header->set(hdr::sendInit1, uint8_t{init1});
    job().header->set(hdr::sendInit2, uint8_t{init2});
  }
  // Only left and right matter to these tests: the width is right minus left, e.g. Box(100, 12345)
  // is 12245 wide.
  static PlotBox Box(int32_t left, int32_t right) { return PlotBox{left, 0, right, 0}; }
  std::string Resource(unsigned id) { return String(id); }
};

// The scale is preset to 7 so the check shows InitDevice overwrites it rather than leaving an
// earlier value.
TEST_F(DeviceStartTest, ScaleComesFromTheResolutionOptionAndTheHeader) {
  job().deviceScale = 7.0;
  ASSERT_EQ(InitDevice(Box(0, 100), 1), 1);
  EXPECT_DOUBLE_EQ(job().deviceScale, 0.4);
}

// With the second argument 0 the flags are ignored: no bytes at all, and the scale keeps its
// preset value.
TEST_F(DeviceStartTest, WithoutFullInitialisationNothingIsSentAndTheScaleStays) {
  Flags(true, true);
  job().deviceScale = 7.0;
  ASSERT_EQ(InitDevice(Box(0, 100), 0), 1);
  EXPECT_EQ(job().deviceScale, 7.0);
  EXPECT_EQ(Sent(), "");
}

// Both signs of a zero divisor are refused the same way; the boxes are cleared each round, so the
// count of one is one message per attempt. A zero resolution factor fails too, before anything is
// sent.
TEST_F(DeviceStartTest, AZeroScaleEndsTheJobWithAMessageInsteadOfWrongCoordinates) {
  for (float divisor : {0.0f, -0.0f}) {
    fake::ClearBoxes();
    job().header->set(hdr::scaleDivisor, divisor);
    job().deviceScale = 3.0;
    EXPECT_EQ(InitDevice(Box(0, 100), 1), 0);
    EXPECT_EQ(job().deviceScale, 3.0);
    ASSERT_EQ(fake::Boxes().size(), 1u);
  }
  job().header->set(hdr::scaleDivisor, 1.0f);
  job().settings.ppFactor = 0;
  EXPECT_EQ(InitDevice(Box(0, 100), 1), 0);
  EXPECT_EQ(Sent(), "");
}

TEST_F(DeviceStartTest, InitialisationOrderByOperatingMode) {
  struct Case {
    const char* name;
    int opMode;
    const char* portName;
    bool init1, init2;
    const char* sent;
  };
  // Mode 1 writes the description, then the second command, the first, and the second again. Mode
  // 2 to a new output writes the description first. With the port named CONT the commands come
  // before the description in both modes 2 and 3.
  const Case cases[] = {
      // The second command is sent before and after the first.
      {"mode 1, both", 1, "FILE", true, true, "DTVS20;IN1;VS20;"},
      {"mode 1, second only", 1, "FILE", false, true, "DTVS20;VS20;"},
      {"mode 1, first only", 1, "FILE", true, false, "DTIN1;"},
      {"mode 1, none", 1, "FILE", false, false, "DT"},
      {"mode 2, new output", 2, "COM1:", true, true, "DTIN1;VS20;"},
      {"mode 3, continuation", 3, "CONT", true, true, "IN1;VS20;DT"},
      {"mode 2, continuation, second only", 2, "CONT", false, true, "VS20;DT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseFile();
    job().settings.opMode = c.opMode;
    SetPortName(c.portName);
    Flags(c.init1, c.init2);
    ASSERT_EQ(InitDevice(Box(0, 100), 1), 1);
    std::string sent = Sent();
    EXPECT_EQ(sent, c.sent) << FirstDifference(sent, c.sent);
  }
}

// The width check takes the first command's place in the order: a pen-up move to the far edge, a
// pen-down at the same point, a pen-up back to 0, then IN1.
TEST_F(DeviceStartTest, WidthCheckMovesAcrossThePlotAndBack) {
  job().settings.ffGiven = 1;
  std::strcpy(job().settings.ffText, "FF");
  Flags(true, false);
  Decimals(1);
  // With one decimal every number carries ".0".
  ASSERT_EQ(InitDevice(Box(100, 12345), 1), 1);  // 12245 wide at 0.4: 4898
  std::string want = "DTFF;PU4898.0,0.0;PD4898.0,0.0;PU0.0,0.0;IN1;";
  EXPECT_EQ(Sent(), want) << FirstDifference(Sent(), want);

  UseFile();
  // With relative numbers the way back is the negative of the way out: 1001 at 0.4 is 400.4, sent
  // as 400 out and -400 back.
  Relative(true);
  Decimals(0);
  ASSERT_EQ(InitDevice(Box(0, 1001), 1), 1);  // 400.4 rounds to 400
  want = "DTFF;PU400,0;PD400,0;PU-400,0;IN1;";
  EXPECT_EQ(Sent(), want) << FirstDifference(Sent(), want);

  // A cut after each plot, or no first command: no width check.
  UseFile();
  job().header->set(hdr::cutEachPlot, int16_t{1});
  ASSERT_EQ(InitDevice(Box(0, 1001), 1), 1);
  EXPECT_EQ(Sent(), "DTIN1;");
}

TEST_F(DeviceStartTest, CentreMoveAndCurveCommand) {
  Relative(true);
  job().header->set(hdr::centreMoveOn, uint8_t{1});
  job().header->set(hdr::centreMove, int32_t{3});
  job().header->set(hdr::mediaWidth, int32_t{61000});
  // With icValue 0 the curve command goes out as its bare name, "IC;", after the centre move.
  job().settings.icGiven = 1;
  job().settings.icValue = 0;
  std::strcpy(job().settings.icName2, "IC");
  job().header->set(hdr::scaleDivisor, 40.0f);  // scale 0.01
  ASSERT_EQ(InitDevice(Box(0, 100), 1), 1);
  // x = -(3 * 1000) / 2, y = -(61000 / 1000) * 500, in device units.
  EXPECT_EQ(Sent(), "DTPU-15,-305;IC;");
}

TEST_F(DeviceStartTest, ALongDescriptionReachesTheDeviceWhole) {
  // The text cycles through the alphabet, so a chunk lost or sent twice anywhere in the 1300 bytes
  // breaks the comparison.
  std::string text(1300, 'a');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  SetDescription(text);
  ASSERT_EQ(InitDevice(Box(0, 100), 1), 1);
  EXPECT_EQ(Sent(), text);
}

TEST_F(DeviceStartTest, DialectStarts) {
  // Family 2: its fixed 11-byte start.
  job().deviceFamily = kFamilyScrambledFrame;
  ASSERT_EQ(InitDevice(Box(0, 100), 1), 1);
  EXPECT_EQ(Sent(), "\xFB\x70\x6A\x6A\x6A\x6A\x70\x70\xFB\x70\xFB");
  // Family 6: the knife starts straight, then the text start.
  UseFile();
  job().deviceFamily = kFamilyTangential;
  // The angle is preset to 120 to show that the start sets the knife back to 0.
  hs().knifeAngle = 120;
  ASSERT_EQ(InitDevice(Box(0, 100), 1), 1);
  EXPECT_EQ(hs().knifeAngle, 0);
  EXPECT_EQ(Sent(), "DT");
  // The handshake families start in their protocol.
  for (DeviceFamily f : {kFamilyBlockHandshake, kFamilyFrameHandshake}) {
    UseFile();
    job().deviceFamily = f;
    // Nothing reaches a file for these families, but the scale is still worked out: 1 becomes 0.4.
    job().deviceScale = 1;
    ASSERT_EQ(InitDevice(Box(0, 100), 1), 1);
    EXPECT_DOUBLE_EQ(job().deviceScale, 0.4);
    EXPECT_EQ(Sent(), "");
  }
  // Family 9 into a file: no ready check.
  UseFile();
  job().deviceFamily = kFamilyRotary;
  ASSERT_EQ(InitDevice(Box(0, 100), 1), 1);
  EXPECT_EQ(Sent(), "");
}

TEST_F(DeviceStartTest, RotaryDeviceThatIsReady) {
  UseSerial();
  job().deviceFamily = kFamilyRotary;
  int polls = 0;
  // The first 't' is answered 0x01 and every later one 0x03; the expected bytes show 't' sent
  // again after 0x01 but not after 0x03, then a single 'q', whose answer 0x00 0x04 lets the job go
  // on with no message.
  dev().onWrite = [&](const Bytes& b) -> Bytes {
    if (b == Bytes{'t'}) return Bytes{++polls < 2 ? uint8_t{0x01} : uint8_t{0x03}};
    if (b == Bytes{'q'}) return Bytes{0x00, 0x04};
    return {};
  };
  ASSERT_EQ(InitDevice(Box(0, 100), 1), 1);
  EXPECT_EQ(dev().received, (Bytes{'t', 't', 'q'}));
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(DeviceStartTest, RotaryDeviceThatMustBeStartedEndsTheJobWithAMessage) {
  UseSerial();
  job().deviceFamily = kFamilyRotary;
  int queries = 0;
  // Here 't' is always answered 0x02, which leads to 'q'; the answer 0x00 0x01 is followed by the
  // 'O' command and its five bytes, and then 'q' is asked again until the third answer, 0x00 0x02,
  // ends the job.
  dev().onWrite = [&](const Bytes& b) -> Bytes {
    if (b == Bytes{'t'}) return Bytes{0x02};
    if (b == Bytes{'q'}) return Bytes{0x00, ++queries < 3 ? uint8_t{0x01} : uint8_t{0x02}};
    return {};
  };
  // With the job not cancelled, the failure is reported through message 87 with an empty caption.
  app().cancelJob = 0;
  EXPECT_EQ(InitDevice(Box(0, 100), 1), 0);
  Bytes want{'t', 'q', 'O', 0x01, 0x01, 0x01, 0x00, 0x00, 'q', 'q'};
  EXPECT_EQ(dev().received, want);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, Resource(87));
  EXPECT_EQ(fake::Boxes()[0].caption, "");
}

TEST_F(DeviceStartTest, TheUserCanStopTheReadyCheckOfASilentDevice) {
  UseSerial();
  job().deviceFamily = kFamilyRotary;
  // No answers are scripted, so the device stays silent; the cancel at 5 seconds on the scripted
  // clock ends the check with a result of 0 and no message box.
  CancelAt(fake::Now() + 5000);
  EXPECT_EQ(InitDevice(Box(0, 100), 1), 0);
  EXPECT_TRUE(fake::Boxes().empty());
}

// A family 9 device that does not become ready ends the job after the
// port's limit with one message, however it fails; the time is the scripted
// clock's.
TEST_F(DeviceStartTest, ARotaryDeviceThatNeverBecomesReadyEndsTheJobAfterTheLimit) {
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
      {"garbled", [](const Bytes&) { return Bytes{0x58, 0x58}; }, false,
       "has not reported ready for 3 seconds"},
      {"ready, but the query unanswered",
       [](const Bytes& b) { return b == Bytes{'t'} ? Bytes{0x02} : Bytes{}; }, false,
       "has not answered for 3 seconds"},
      {"hung up", nullptr, true, "was lost"},
  };
  job().deviceFamily = kFamilyRotary;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseSerial();
    // The 3 second limit is the "3 seconds" each expected message names.
    port().deviceTimeout = 3000;
    // The link flags are cleared so that the previous case's lost link cannot decide this one;
    // each case must set linkDown itself.
    port().linkDown = 0;
    port().linkError = 0;
    dev().onWrite = c.device;
    // Answers left over from the previous device script are dropped.
    dev().rx.clear();
    dev().refuseWrites = c.hangUp ? -1 : 0;
    dev().refuseWithError = c.hangUp;
    fake::ClearBoxes();
    const uint32_t start = fake::Now();
    EXPECT_EQ(InitDevice(Box(0, 100), 1), 0);
    const uint32_t spent = fake::Now() - start;
    // A hung-up port can fail before the limit runs out, so only the upper bound is checked for
    // it.
    if (!c.hangUp) {
      EXPECT_GE(spent, 3000u);
    }
    EXPECT_LE(spent, 3000u + 2500u) << "the limit and the protocol's own waits";
    EXPECT_EQ(port().linkDown, 1);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_NE(fake::Boxes()[0].text.find(c.told), std::string::npos) << fake::Boxes()[0].text;
    // The port is closed and its handle cleared, so the next case's UseSerial starts on a fresh
    // connection.
    ClosePort(port().commHandle);
    port().commHandle = -1;
    dev().refuseWrites = 0;
    dev().refuseWithError = false;
  }
}

// ---- plot end ----

class PlotEndTest : public DeviceStartTest {
 protected:
  void SetUp() override {
    DeviceStartTest::SetUp();
    // With scale 1 the expected numbers are data units as they stand.
    job().deviceScale = 1.0;
    job().penState = 'U';
  }
};

TEST_F(PlotEndTest, PageFeedCountsWholeHundreds) {
  job().deviceFamily = kFamilyTextPageFeed;
  job().header->set(hdr::feedAddition, int16_t{500});
  // Width 12345 plus the feed addition 500 is 12845, which counts as 128 whole hundreds; the
  // remainder is dropped.
  ASSERT_EQ(FinishPlot(Box(0, 12345), 0), 1);
  EXPECT_EQ(Sent(), "!PG 128;");
  // The x origin offset counts in whole millimetres.
  UseFile();
  // An offset of 2.9 mm counts as 2 mm, 200 data units: 13045 gives 130.
  job().header->set(hdr::originX, 2.9f);
  ASSERT_EQ(FinishPlot(Box(0, 12345), 0), 1);
  EXPECT_EQ(Sent(), "!PG 130;");
  // A damaged offset is no offset (NaN) or held to a kilometre.
  const std::pair<float, const char*> damaged[] = {{std::nanf(""), "!PG 128;"},
                                                   {1e30f, "!PG 1000128;"},
                                                   {-INFINITY, "!PG -999871;"}};
  for (const auto& [offset, sent] : damaged) {
    UseFile();
    job().header->set(hdr::originX, offset);
    ASSERT_EQ(FinishPlot(Box(0, 12345), 0), 1);
    EXPECT_EQ(Sent(), sent) << offset;
  }
}

TEST_F(PlotEndTest, FeedTemplates) {
  struct Case {
    const char* feedTemplate;
    const char* sent;      // with the suffix ";"
    unsigned errorString;  // 0: no message
  };
  const Case cases[] = {
      {"PG%LEN+500%", "PG12500;", 0},
      {"pg%len*2%", "PG24000;", 0},
      {"FEED 7", "FEED 7;", 0},  // no "%": the template as it stands, upper-cased
      {"PG%LEN/0%", "PG12000;", 10},
      {"PG%(LEN%", "PG12000;", 8},
      {"PG%1x%", "PG12000;", 11},
      // Values that are no number, or too large for the device.
      {"PG%(0-8)^0.5%", "PG12000;", 9},
      {"PG%10^400%", "PG12000;", 9},
      {"PG%LEN*1000000%", "PG12000;", 9},
  };
  // At scale 0.5 the 24000-wide box gives LEN = 12000, the value each template works with.
  job().deviceFamily = kFamilyTextCut;
  job().header->set(hdr::feedWithTemplate, int16_t{1});
  SetText(hdr::feedSuffix, ";");
  job().deviceScale = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feedTemplate);
    UseFile();
    fake::ClearBoxes();
    SetText(hdr::feedTemplate, c.feedTemplate);
    ASSERT_EQ(FinishPlot(Box(0, 24000), 0), 1);  // D = 12000
    EXPECT_EQ(Sent(), c.sent);
    // A template that fails still sends a feed: its text before the first "%", upper-cased,
    // followed by LEN itself, 12000, and the suffix.
    if (c.errorString == 0) {
      EXPECT_TRUE(fake::Boxes().empty());
      continue;
    }
    ASSERT_EQ(fake::Boxes().size(), 1u);
    std::string upper = c.feedTemplate;
    // The message quotes the template upper-cased, so the expected text upper-cases it too.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(fake::Boxes()[0].caption, Resource(6));
    // The message joins the error's own string, string 12, the template, and string 15 followed by
    // the value used.
    EXPECT_EQ(fake::Boxes()[0].text, Resource(c.errorString) + "\n\n" + Resource(12) + "\n" +
                                         upper + "\n\n" + Resource(15) + "12000");
  }
}

TEST_F(PlotEndTest, FamilyThreeCutsBetweenPlotsAndReturnsToTheOrigin) {
  job().deviceFamily = kFamilyTextCut;
  job().cutAfterPlot = 1;
  job().plotsLeft = 2;
  job().header->set(hdr::originX, 1.0f);
  // With two plots left and cutAfterPlot set, the pen goes up to F, cuts down to y 200, and
  // returns to the origin; the offset is then cleared.
  ASSERT_EQ(FinishPlot(Box(0, 1000), 0), 1);  // F = 1000 + 100
  EXPECT_EQ(Sent(), "PU1100,0;PD1100,200;PU0,0;");
  EXPECT_EQ(job().header->originX(), 0.0f);
  // The last plot is not cut.
  UseFile();
  job().plotsLeft = 1;
  ASSERT_EQ(FinishPlot(Box(0, 1000), 0), 1);
  EXPECT_EQ(Sent(), "PU0,0;");
}

TEST_F(PlotEndTest, RollFeedWithAndWithoutTheCutAcross) {
  job().header->set(hdr::feedAddition, int16_t{50});
  job().header->set(hdr::originX, 2.0f);
  // The feed is the width (1010 - 10 = 1000) plus the addition 50 plus the 2 mm offset as 200 data
  // units: 1250.
  ASSERT_EQ(FinishPlot(Box(10, 1010), 0), 1);
  EXPECT_EQ(Sent(), "PU1250,0;");
  EXPECT_EQ(job().header->originX(), 0.0f);  // the offset is for the first plot only

  UseFile();
  job().settings.inGiven = 1;
  // With inGiven the feed point, 1050 now that the offset is gone, is followed by a pen-down cut
  // to y 30 and a pen-up back to y 0.
  job().settings.inValue = 30;
  ASSERT_EQ(FinishPlot(Box(0, 1000), 0), 1);
  EXPECT_EQ(Sent(), "PU1050,0;PD1050,30;PU1050,0;");
}

TEST_F(PlotEndTest, SingleSheetsReturnToTheOrigin) {
  job().currentX = 500;
  // The second argument 1 is single-sheet mode, which returns from x 500 to the origin.
  ASSERT_EQ(FinishPlot(Box(0, 1000), 1), 1);
  EXPECT_EQ(Sent(), "PU0,0;");
  // Continuation modes leave the tool where it is.
  UseFile();
  job().currentX = 500;
  job().settings.opMode = 2;
  ASSERT_EQ(FinishPlot(Box(0, 1000), 1), 1);
  EXPECT_EQ(Sent(), "");
}

TEST_F(PlotEndTest, RotaryPlotsEndWithoutAFeed) {
  job().deviceFamily = kFamilyRotary;
  gRecords->sm->smGiven = 1;
  // The pen is left down to show that FinishPlot neither lifts it nor feeds on family 9.
  job().penState = 'D';
  ASSERT_EQ(FinishPlot(Box(0, 1000), 0), 1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(job().penState, 'D');
}

// Family 8 collects moves in frames: every plot sends its pending frames and
// the plot end exchange, on the roll with the feed parameter after it, on
// single sheets after the return to the origin.
TEST_F(PlotEndTest, FrameProtocolPlotsReachTheDeviceOnTheRollAndOnSingleSheets) {
  struct Case {
    const char* name;
    int sheetMode;
    int opMode;
    bool feedParameter;
    bool returnMove;
  };
  const Case cases[] = {
      {"roll", 0, 0, true, false},
      {"single sheets", 1, 0, false, true},
      {"single sheets, continuation mode", 1, 2, false, false},
  };
  // The device script answers the acknowledgement, the three-byte status request, the 16-byte
  // parameter frame, and anything else with 0x24.
  auto device = [](const Bytes& w) -> Bytes {
    if (w.size() == 1 && w[0] == 0x06) return {0x25};
    if (w.size() == 3 && w[1] == 0x14) return {0x23, 0x15, 0x10, 0x00, 0x00};
    if (w.size() == 16) return {0x24, 0x00, 0x00, 0x00, 0x00};
    return {0x24};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Any file left open is closed, so OpenOutput writes to the scripted COM device.
    if (port().fileHandle > 0) FileClose(port().fileHandle);
    port().fileHandle = -1;
    port().portMode = kPortModeCom;
    job().deviceFamily = kFamilyFrameHandshake;
    job().settings.opMode = c.opMode;
    ASSERT_EQ(OpenOutput(), 1);
    dev().onWrite = device;
    dev().writes.clear();
    job().currentX = 0;
    job().currentY = 0;
    ASSERT_EQ(WriteMove(100, 50, 'U'), 1);
    ASSERT_EQ(WriteMove(300, 50, 'D'), 1);
    // The two moves only fill the pending frame; the device sees nothing until the plot ends.
    EXPECT_TRUE(dev().writes.empty()) << "the frame only collects the moves";
    ASSERT_EQ(FinishPlot(Box(0, 300), c.sheetMode), 1);

    int dataFrames = 0, ends = 0, parameters = 0;
    bool returned = false;
    for (const Bytes& f : dev().writes) {
      // Only frames whose second byte is 0x32 are counted; the acknowledgements and status
      // requests are skipped.
      if (f.size() < 5 || f[1] != 0x32) continue;
      if (f.size() == 6 && f[4] == 0x46) {
        ++ends;
      } else if (f.size() == 16 && f[4] == 0x43) {
        ++parameters;
      } else if (f[4] == 'C') {
        ++dataFrames;
        // The draw to (300, 50) is a relative 'E' command; the return is an
        // absolute move to the origin.
        for (size_t i = 4; i + 9 < f.size(); ++i)
          if (f[i] == 'C' && Bytes(f.begin() + static_cast<long>(i) + 1,
                                   f.begin() + static_cast<long>(i) + 9) == Bytes(8, 0))
            returned = true;
      }
    }
    EXPECT_EQ(dataFrames, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(parameters, c.feedParameter ? 1 : 0);
    EXPECT_EQ(returned, c.returnMove);
    EXPECT_EQ(hs().hFrameLength, 4) << "nothing left pending";
    EXPECT_EQ(hs().hFirstFrame, 1) << "the next plot starts with the status and set-up";
    CloseOutput();
  }
  job().settings.opMode = 0;
}

TEST_F(PlotEndTest, AFailedFeedEndsThePlot) {
  // Handle 999 was never opened, so each feed write fails.
  FileClose(port().fileHandle);
  port().fileHandle = 999;
  for (DeviceFamily f : {kFamilyText, kFamilyTextPageFeed, kFamilyTextCut}) {
    job().deviceFamily = f;
    job().currentX = 10;
    EXPECT_EQ(FinishPlot(Box(0, 1000), 0), 0) << f;
  }
  // -1 is the "no file" value, so nothing later tries to close handle 999.
  port().fileHandle = -1;
}

}  // namespace

// Job processing: a whole job from its plot data file to the device stream,
// the layouts, the question between plots, the device family, the 3D option,
// the port's life, and the path operations of the job driver.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"
#include "engine/engine.h"
#include "engine/job.h"
#include "plotdata/plot_text.h"
#include "plotdata/plotdata.h"
#include "tests/output_test_fixture.h"
#include "tests/support/job_text.h"

namespace {

// The device every stream test talks to: family 0 text commands, one device
// unit per data unit (PP 100 with divisor 1), whole numbers.
constexpr char kDeviceHeader[] =
    "header.description = (PP:100)IN;\n"
    "header.penUp = PU\n"
    "header.penDown = PD\n"
    "header.separator = ,\n"
    "header.terminator = ;\n"
    "header.endOfJob = END;\n"
    "header.scaleDivisor = 1\n"
    "header.copies = 1\n";

// A closed square path from (x, y) with side s, in the text form.
std::string Square(int value, int x, int y, int s) {
  char text[200];
  std::snprintf(text, sizeof text, "path %d\nM %d %d\nL %d %d\nL %d %d\nL %d %d\nL %d %d\n", value,
                x, y, x + s, y, x + s, y + s, x, y + s, x, y);
  return text;
}

// Compares two device streams; on a mismatch says where they first differ.
void ExpectSameStream(const std::string& actual, const std::string& expected) {
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  if (i == actual.size() && i == expected.size()) return;
  ADD_FAILURE() << "streams differ first at offset " << i << " (actual " << actual.size()
                << " bytes, expected " << expected.size() << ")\n  actual:   ..."
                << actual.substr(i > 20 ? i - 20 : 0, 60) << "\n  expected: ..."
                << expected.substr(i > 20 ? i - 20 : 0, 60);
}

class JobTest : public OutputTest {
 protected:
  void TearDown() override {
    FreePaths(job().paths);
    job().paths = nullptr;
    FreeDeviceText();
    OutputTest::TearDown();
  }

  // Writes the job's plot data file from its text form, on top of the
  // device of kDeviceHeader (where a header field is given more than once,
  // the last one wins), and reads it as the job loop does.
  void LoadJob(const std::string& text) { jobtext::Load(kDeviceHeader + text, job()); }

  // The output goes to a file chosen in the save dialog.
  void UseFileOutput() {
    port().portMode = kPortModeFile;
    fake::AnswerSaveDialog(true, OutputPath());
  }
  std::string OutputPath() { return fake::WindowsDir() + "/out.plt"; }
  std::string OutputFile() {
    std::ifstream in(OutputPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Received() { return std::string(dev().received.begin(), dev().received.end()); }

  int Run() { return ProcessJob(job().paths); }

  int Questions() {
    int n = 0;
    for (const fake::Box& b : fake::Boxes())
      if (b.text == String(86) && b.caption == String(81)) ++n;
    return n;
  }
};

// ---- whole jobs, stream against a hand-written stream ----

TEST_F(JobTest, NoCopiesSendsOnlyTheEndOfJob) {
  LoadJob("header.copies = 0\n" + Square(0, 0, 0, 1000));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  ExpectSameStream(OutputFile(), "END;");
  EXPECT_EQ(job().plotsLeft, 0);
}

TEST_F(JobTest, FramedCopiesGetTheFrameOnceEach) {
  // Two copies of a square with a cut frame 100 around it. The frame is
  // appended on the first pass and cut again with the second copy, not doubled.
  LoadJob(std::string() +
          "header.copies = 2\n"
          "header.cutFrame = 1\n"
          "header.frameMargin = 100\n" +
          Square(0, 0, 0, 1000));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  const std::string plot =
      "IN;"
      "PU100,100;PD1100,100;PD1100,1100;PD100,1100;PD100,100;"
      "PU1200,0;PD0,0;PD0,1200;PD1200,1200;PD1200,0;"
      "PU1200,0;";
  ExpectSameStream(OutputFile(), plot + plot + "END;");
}

TEST_F(JobTest, SquareInTwoByTwoPanels) {
  // Rows and columns cut at 1000; the invisible layout frame keeps every
  // panel 1000 wide, so each feeds at least 1000.
  const std::string panels[4] = {
      "IN;PU0,0;PD1000,0;PU0,1000;PD0,0;",
      "IN;PU0,0;PD1000,0;PD1000,1000;",
      "IN;PU1000,1000;PD0,1000;PD0,0;",
      "IN;PU1000,0;PD1000,1000;PD0,1000;",
  };
  const struct {
    const char* name;
    const char* fields;
    const char* ends[4];  // how each panel ends
    int questions;
  } cases[] = {
      // Panels one after another on the roll: the feed addition of 50 goes
      // only to the last column of a row.
      {"roll", "", {"PU1000,0;", "PU1050,0;", "PU1000,0;", "PU1050,0;"}, 0},
      // Asked at the end of each row: every panel is fed on by its own.
      {"asked per row",
       "header.askBeforePlot = 1\n",
       {"PU1050,0;", "PU1050,0;", "PU1050,0;", "PU1050,0;"},
       1},
      // Single sheets: each panel returns to the origin and the user is asked
      // before every further sheet.
      {"single sheets", "header.sheetMode = 1\n", {"PU0,0;", "PU0,0;", "PU0,0;", "PU0,0;"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::ClearBoxes();
    dev().received.clear();
    MakeSerialBuffer();
    LoadJob(std::string("header.panels = 1\n"
                        "header.panelColumns = 2\n"
                        "header.panelEdgeMode = 2\n"
                        "header.feedAddition = 50\n"
                        "header.rowBounds = 0 1000 2000\n"
                        "header.columnBounds = 0 1000 2000\n"
                        "header.panelSelect = 0,0 1,0 0,1 1,1\n") +
            c.fields + Square(0, 0, 0, 2000));
    EXPECT_EQ(Run(), kJobDone);
    std::string expected;
    for (int i = 0; i < 4; ++i) expected += panels[i] + c.ends[i];
    ExpectSameStream(Received(), expected + "END;");
    EXPECT_EQ(Questions(), c.questions);
    EXPECT_EQ(job().plotsLeft, 0);
  }
}

TEST_F(JobTest, FramedPanelsMoveTheGridByTheMargin) {
  // One row, two columns, a cut frame 100 around the row. The frame moves
  // the work to (100, 100), so the column cuts move right with it: 1000
  // becomes 1100, and the right edge 2000 becomes 2210 to take in the frame.
  LoadJob(std::string("header.panels = 1\n"
                      "header.panelColumns = 2\n"
                      "header.panelEdgeMode = 2\n"
                      "header.cutFrame = 1\n"
                      "header.frameMargin = 100\n"
                      "header.rowBounds = 0 2000\n"
                      "header.columnBounds = 0 1000 2000\n"
                      "header.panelSelect = 0,0 1,0\n") +
          Square(0, 0, 0, 2000));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  ExpectSameStream(OutputFile(),
                   "IN;PU100,100;PD1100,100;PU1100,2100;PD100,2100;PD100,100;"
                   "PU1100,0;PD0,0;PD0,2200;PD1100,2200;PU1100,0;"
                   "IN;PU0,100;PD1000,100;PD1000,2100;PD0,2100;"
                   "PU1100,0;PD0,0;PU0,2200;PD1100,2200;PD1100,0;PU1100,0;"
                   "END;");
}

TEST_F(JobTest, LayoutFrameAroundAPlotSpanningTheWholeRange) {
  // Two columns without a cut frame get the invisible layout frame; its size
  // from a plot of +-2e9 exceeds 32 bits, and the job still ends cleanly
  // (the sanitizer build checks that no signed sum overflows on the way).
  LoadJob("header.panels = 1\n"
          "header.panelColumns = 2\n"
          "header.panelEdgeMode = 2\n"
          "header.rowBounds = -2000000000 2000000000\n"
          "header.columnBounds = -2000000000 0 2000000000\n"
          "header.panelSelect = 0,0\n"
          "path 0\nM -2000000000 -2000000000\nL 2000000000 2000000000\n"
          "L 2000000000 -2000000000\n");
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  const std::string out = OutputFile();
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out.substr(out.size() - 4), "END;");
}

TEST_F(JobTest, FramedPanelsCutOneByOneGetAFrameEach) {
  // As above, but each panel is asked for (header askBeforePlot): every
  // panel gets a frame of its own, and the cuts are closed by edges joining
  // the crossings in pairs along the cut line.
  LoadJob(std::string("header.panels = 1\n"
                      "header.panelColumns = 2\n"
                      "header.panelEdgeMode = 2\n"
                      "header.askBeforePlot = 1\n"
                      "header.cutFrame = 1\n"
                      "header.frameMargin = 100\n"
                      "header.rowBounds = 0 2000\n"
                      "header.columnBounds = 0 1000 2000\n"
                      "header.panelSelect = 0,0 1,0\n") +
          Square(0, 0, 0, 2000));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  const std::string panelFrame = "PU1300,0;PD0,0;PD0,2400;PD1300,2400;PD1300,0;PU1300,0;";
  ExpectSameStream(OutputFile(),
                   "IN;PU200,200;PD1200,200;PU1200,2200;PD200,2200;PD200,200;"
                   "PU1200,100;PD100,100;PD100,2300;PD1200,2300;"
                   "PU1200,100;PD1200,200;PU1200,2200;PD1200,2300;" +
                       panelFrame +
                       "IN;PU100,200;PD1100,200;PD1100,2200;PD100,2200;"
                       "PU1200,100;PD100,100;PU100,2300;PD1200,2300;PD1200,100;"
                       "PU100,100;PD100,200;PU100,2200;PD100,2300;" +
                       panelFrame + "END;");
}

TEST_F(JobTest, BoundariesNearTheLimitDoNotOverflow) {
  // One column, one row reaching almost to the largest 32-bit value, with
  // an overlap that would carry it past.
  LoadJob(std::string("header.panels = 1\n"
                      "header.panelColumns = 1\n"
                      "header.rowOverlap = 2000000000\n"
                      "header.rowBounds = 0 2147483000\n"
                      "header.panelSelect = 0,0\n") +
          Square(0, 0, 0, 100));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  ExpectSameStream(OutputFile(), "IN;PU0,0;PD100,0;PD100,100;PD0,100;PD0,0;PU100,0;END;");
}

TEST_F(JobTest, UnselectedRowIsSkipped) {
  // Only the upper row is selected: its two panels are all that is cut.
  LoadJob(std::string() +
          "header.panels = 1\n"
          "header.panelColumns = 2\n"
          "header.panelEdgeMode = 2\n"
          "header.rowBounds = 0 1000 2000\n"
          "header.columnBounds = 0 1000 2000\n"
          "header.panelSelect = 0,1 1,1\n" +
          Square(0, 0, 0, 2000));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  ExpectSameStream(OutputFile(),
                   "IN;PU1000,1000;PD0,1000;PD0,0;PU1000,0;"
                   "IN;PU1000,0;PD1000,1000;PD0,1000;PU1000,0;"
                   "END;");
}

TEST_F(JobTest, ThreeCopiesAcrossTheMedia) {
  // All three fit across 10000: one pass, stacked with the gap of 200. The
  // origin offset of the header does not apply to copies across the media.
  LoadJob(std::string() +
          "header.copies = 3\n"
          "header.copiesAcross = 1\n"
          "header.copyGap = 250\n"
          "header.mediaWidth = 10999\n"
          "header.originX = 5\n"
          "header.originY = 7\n" +
          Square(0, 0, 0, 1000));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  ExpectSameStream(OutputFile(),
                   "IN;"
                   "PU0,0;PD1000,0;PD1000,1000;PD0,1000;PD0,0;"
                   "PU0,1200;PD1000,1200;PD1000,2200;PD0,2200;PD0,1200;"
                   "PU0,2400;PD1000,2400;PD1000,3400;PD0,3400;PD0,2400;"
                   "PU1000,0;"
                   "END;");
}

TEST_F(JobTest, FramedCopiesAcrossEachHaveTheirFrame) {
  // Framed copies are 1200 high: two fit across 3000 with the gap of 100,
  // the third makes a pass of its own, with its own frame.
  LoadJob(std::string("header.copies = 3\n"
                      "header.copiesAcross = 1\n"
                      "header.copyGap = 100\n"
                      "header.mediaWidth = 3000\n"
                      "header.cutFrame = 1\n"
                      "header.frameMargin = 100\n") +
          Square(0, 0, 0, 1000));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  const std::string first =
      "PU100,100;PD1100,100;PD1100,1100;PD100,1100;PD100,100;"
      "PU1200,0;PD0,0;PD0,1200;PD1200,1200;PD1200,0;";
  const std::string second =
      "PU100,1400;PD1100,1400;PD1100,2400;PD100,2400;PD100,1400;"
      "PU1200,1300;PD0,1300;PD0,2500;PD1200,2500;PD1200,1300;";
  ExpectSameStream(OutputFile(),
                   "IN;" + first + second + "PU1200,0;" + "IN;" + first + "PU1200,0;END;");
}

// One pass of n copies of the line (0,0)-(0,2000) stacked 2100 apart.
std::string LinePass(int n) {
  std::string s = "IN;";
  for (int i = 0; i < n; ++i) {
    const std::string y0 = std::to_string(i * 2100), y1 = std::to_string(i * 2100 + 2000);
    s += "PU0," + y0 + ";PD0," + y1 + ";";
  }
  return s + "PU0,0;";
}

TEST_F(JobTest, SevenCopiesAcrossMakeAPassOfFourAndOneOfThree) {
  // Height 2000, gap 150 (taken as 100), width 10999 (taken as 10000): four
  // fit in a pass, the other three make a second one. Two plots, so the
  // question comes once, after the first.
  LoadJob(std::string() +
          "header.copies = 7\n"
          "header.copiesAcross = 1\n"
          "header.copyGap = 150\n"
          "header.mediaWidth = 10999\n"
          "header.askBeforePlot = 1\n"
          "path 0\nM 0 0\nL 0 2000\n");
  EXPECT_EQ(Run(), kJobDone);
  ExpectSameStream(Received(), LinePass(4) + LinePass(3) + "END;");
  EXPECT_EQ(Questions(), 1);
  EXPECT_EQ(job().plotsLeft, 0);
}

TEST_F(JobTest, CopyTallerThanTheMediaGetsAPassOfItsOwn) {
  LoadJob(std::string() +
          "header.copies = 2\n"
          "header.copiesAcross = 1\n"
          "header.copyGap = 100\n"
          "header.mediaWidth = 1000\n"
          "path 0\nM 0 0\nL 0 2000\n");
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  ExpectSameStream(OutputFile(), LinePass(1) + LinePass(1) + "END;");
}

TEST_F(JobTest, LaterPassesAcrossStartTheDeviceOnlyWithAbsoluteCoordinates) {
  // Seven copies make two passes; with relative coordinates the second pass
  // goes on from where the device is, without a new initialisation.
  const struct {
    int relative;
    size_t inits;
  } cases[] = {{0, 2}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    UseFileOutput();
    LoadJob(
        "header.copies = 7\nheader.copiesAcross = 1\nheader.copyGap = 150\n"
        "header.mediaWidth = 10999\nheader.relative = " +
        std::to_string(c.relative) + "\npath 0\nM 0 0\nL 0 2000\n");
    EXPECT_EQ(Run(), kJobDone);
    const std::string out = OutputFile();
    EXPECT_EQ(out.rfind("IN;", 0), 0u);
    size_t inits = 0;
    for (size_t at = out.find("IN;"); at != std::string::npos; at = out.find("IN;", at + 1))
      ++inits;
    EXPECT_EQ(inits, c.inits);
  }
}

TEST_F(JobTest, FamilyTwoEndsWithItsFrameEndCode) {
  LoadJob("header.family2 = 1\nheader.copies = 0\n" + Square(0, 0, 0, 100));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  ExpectSameStream(OutputFile(), "\xA0\x0D");
}

TEST_F(JobTest, FamilyNineScalesTheWorkToTheRoll) {
  // RG 360,2,500,...: a move record's angle is x itself, and the work is
  // scaled by 2 x 500 / height 400 = 2.5 before it is output.
  // Output mode 2 keeps the output open, so the block is still there to read.
  LoadJob("header.description = (OP:2)(RG:360,2,500,0,0,0)\npath 0\nM 0 0\nL 100 400\n");
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  auto value = [&](size_t at) {
    const uint8_t* b = rg().rgBuffer.data() + at;
    int32_t v = b[0] | (b[1] << 8) | (b[2] << 16);
    return v >= 0x800000 ? v - 0x1000000 : v;
  };
  // Two move records of 15 bytes and the end-of-job record of 13.
  ASSERT_EQ(rg().rgLength, 15 + 15 + 13);
  EXPECT_EQ(value(15 + 7), 250);                // x 100 x 2.5
  EXPECT_EQ(value(15 + 10), 1000 * 10 - 5000);  // y 400 x 2.5, then y x 10 + rgOffset
  EXPECT_EQ(rg().rgBuffer[30], 0x36);
  CloseOutput();
}

// ---- the question between plots ----

TEST_F(JobTest, QuestionBetweenCopies) {
  const struct {
    const char* name;
    bool file;
    int answer;
    int result;
    int questions;
    int plots;  // plots that reached the device
    bool endOfJob;
  } cases[] = {
      {"serial, Yes", false, kIdYes, kJobDone, 1, 2, true},
      {"serial, No", false, kIdNo, kJobFailed, 1, 1, false},
      {"file: never asked", true, kIdNo, kJobDone, 0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::ClearBoxes();
    dev().received.clear();
    port().portMode = kPortModeCom;
    MakeSerialBuffer();  // as the job loop does for every COM job
    if (c.file) UseFileOutput();
    LoadJob("header.copies = 2\nheader.askBeforePlot = 1\n" + Square(0, 0, 0, 100));
    fake::AnswerNextBox(c.answer);
    EXPECT_EQ(Run(), c.result);
    EXPECT_EQ(Questions(), c.questions);
    const std::string out = c.file ? OutputFile() : Received();
    size_t plots = 0;
    for (size_t at = out.find("IN;"); at != std::string::npos; at = out.find("IN;", at + 1))
      ++plots;
    EXPECT_EQ(plots, static_cast<size_t>(c.plots));
    EXPECT_EQ(out.find("END;") != std::string::npos, c.endOfJob);
    EXPECT_FALSE(dev().open);
    if (c.file) {
      EXPECT_EQ(port().fileHandle, -1);
    }
    // The question is a system-modal Yes/No question.
    for (const fake::Box& b : fake::Boxes())
      EXPECT_EQ(b.style, kMbYesNo | kMbIconQuestion | kMbSystemModal)
          << b.caption << ": " << b.text;
  }
}

// ---- port ----

TEST_F(JobTest, PortIsOpenedAndClosedByOutputMode) {
  // Jobs one after another on COM1:, as the job loop runs them.
  const struct {
    const char* op;
    bool continuation;
    int opens;  // openings so far
    bool openAfter;
  } jobs[] = {
      {"(OP:0)", false, 1, false}, {"(OP:1)", false, 2, false},
      {"(OP:4)", false, 2, false},  // not a mode that opens the port
      {"(OP:2)", false, 3, true},   // kept open for a continuation
      {"(OP:1)", true, 3, false},   // the continuation works on the open port, then closes it
      {"(OP:3)", false, 4, true},
  };
  for (const auto& j : jobs) {
    SCOPED_TRACE(std::string(j.op) + (j.continuation ? " continuation" : ""));
    job().continuationJob = j.continuation ? 1 : 0;
    LoadJob(std::string("header.description = ") + j.op + "IN;\n" +
            "header.endOfJob =\nheader.copies = 0\n" + Square(0, 0, 0, 100));
    EXPECT_EQ(Run(), kJobDone);
    EXPECT_EQ(dev().opens, j.opens);
    EXPECT_EQ(dev().open, j.openAfter);
  }
  CloseOutput();
}

TEST_F(JobTest, FailuresCloseThePortAndSayWhy) {
  // The description text names an include that does not exist: -7, the port
  // is never opened.
  LoadJob("header.description = (FI:bladerun-none.txt)X\n" + Square(0, 0, 0, 100));
  EXPECT_EQ(Run(), kJobNoDeviceText);
  EXPECT_EQ(dev().opens, 0);

  // No paths at all: there is no working copy: -6 with the port closed again.
  LoadJob(Square(0, 0, 0, 100));
  EXPECT_EQ(ProcessJob(nullptr), kJobNoWorkingCopy);
  EXPECT_EQ(dev().opens, 1);
  EXPECT_FALSE(dev().open);
  EXPECT_TRUE(dev().received.empty());

  // The port cannot be opened: 0.
  dev().openError = 2;
  LoadJob(Square(0, 0, 0, 100));
  EXPECT_EQ(Run(), kJobFailed);
  EXPECT_FALSE(dev().open);
  dev().openError = 0;

  // The user cancels during the output: 0, the port closed.
  LoadJob("header.copies = 3\n" + Square(0, 0, 0, 100));
  fake::AtPoll(1, [] { gRecords->app->cancelJob = 1; });
  EXPECT_EQ(Run(), kJobFailed);
  EXPECT_FALSE(dev().open);
}

TEST_F(JobTest, PanelTablesThatCannotBeWalkedSendNothing) {
  std::string full;
  for (int i = 0; i < 50; ++i) full += " " + std::to_string(i * 100);
  const struct {
    const char* name;
    std::string fields;
  } cases[] = {
      {"rows not increasing",
       "header.panelColumns = 2\nheader.rowBounds = 0 1000 500\nheader.columnBounds = 0 1000 "
       "2000\n"},
      {"columns not increasing",
       "header.panelColumns = 2\nheader.rowBounds = 0 1000\nheader.columnBounds = 0 1000 1000\n"},
      {"row table without its end", "header.panelColumns = 2\nheader.rowBounds =" + full +
                                        "\nheader.columnBounds = 0 1000 2000\n"},
      {"fifty columns",
       "header.rowBounds = 0 1000\nheader.panelColumns = 50\nheader.columnBounds =" + full + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::ClearBoxes();
    dev().opens = 0;
    LoadJob(std::string("header.panels = 1\nheader.panelSelect = all\n") + c.fields +
            Square(0, 0, 0, 2000));
    EXPECT_EQ(Run(), kJobFailed);
    EXPECT_EQ(dev().opens, 0);
    EXPECT_TRUE(dev().received.empty());
    ASSERT_EQ(fake::Boxes().size(), 1u);
  }
}

// A path that zigzags n times across the line x = at (or y = at when
// acrossRows), one unit further along the line with each stroke.
std::string Zigzag(int value, int at, int n, bool acrossRows, int from) {
  std::string text = "path " + std::to_string(value) + "\n";
  for (int i = 0; i <= n; ++i) {
    const int side = at + (i % 2 ? 100 : -100);
    const int along = from + i;
    text += std::string(i == 0 ? "M " : "L ") +
            std::to_string(acrossRows ? along : side) + " " +
            std::to_string(acrossRows ? side : along) + "\n";
  }
  return text;
}

TEST_F(JobTest, PanelsThatCannotBeSplitAreRefusedBeforeTheFirstByte) {
  // Three rows by two columns over a square; the crossings sit past the
  // first row, so that a split failing as the panels are cut would come
  // after the first panels had gone out.
  const std::string grid =
      "header.panels = 1\n"
      "header.panelColumns = 2\n"
      "header.panelEdgeMode = 2\n"
      "header.rowBounds = 0 1000 2000 3000\n"
      "header.columnBounds = 0 1000 2000\n"
      "header.panelSelect = all\n" +
      Square(0, 0, 0, 2000);
  auto several = [](int paths, int n) {
    std::string text;
    for (int i = 0; i < paths; ++i) text += Zigzag(i + 1, 1000, n, false, 1100);
    return text;
  };
  const struct {
    const char* name;
    std::string paths;
    bool cut;
  } cases[] = {
      {"one path, 199 crossings of a column line", several(1, 199), true},
      {"one path, 200 crossings of a column line", several(1, 200), false},
      {"six paths, 1188 crossings of one column line in all", several(6, 198), false},
      {"one path, 2000 crossings of a row line", Zigzag(1, 2000, 2000, true, 10), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::ClearBoxes();
    dev().received.clear();
    dev().opens = 0;
    MakeSerialBuffer();
    LoadJob(grid + c.paths);
    if (c.cut) {
      EXPECT_EQ(Run(), kJobDone);
      EXPECT_EQ(job().plotsLeft, 0);
      // Every panel started, and the header as the layout found it: the
      // rehearsal put back what it changed.
      size_t starts = 0;
      for (size_t at = Received().find("IN;"); at != std::string::npos;
           at = Received().find("IN;", at + 1))
        ++starts;
      EXPECT_EQ(starts, 6u);
      EXPECT_TRUE(fake::Boxes().empty());
      continue;
    }
    EXPECT_EQ(Run(), kJobFailed);
    EXPECT_EQ(dev().opens, 0);
    EXPECT_TRUE(dev().received.empty());
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_NE(fake::Boxes()[0].text.find("199 times"), std::string::npos) << fake::Boxes()[0].text;
    EXPECT_NE(fake::Boxes()[0].text.find("Nothing was sent"), std::string::npos);
  }
}

TEST_F(JobTest, RehearsedPanelsCutAsBefore) {
  // The layout is gone through twice (once sending nothing): the second
  // time must find the header as the first did. Copies count down, the cut
  // frame shifts the columns, and the feed addition goes to the last column.
  auto job = [](int copies) {
    return "header.panels = 1\n"
           "header.panelColumns = 2\n"
           "header.panelEdgeMode = 2\n"
           "header.copies = " +
           std::to_string(copies) +
           "\n"
           "header.cutFrame = 1\n"
           "header.frameMargin = 100\n"
           "header.feedAddition = 50\n"
           "header.rowBounds = 0 2000\n"
           "header.columnBounds = 0 1000 2000\n"
           "header.panelSelect = all\n" +
           Square(0, 0, 0, 2000);
  };
  MakeSerialBuffer();
  LoadJob(job(2));
  dev().received.clear();
  EXPECT_EQ(Run(), kJobDone);
  const std::string twoCopies = Received();
  // The same job with one copy gives exactly half of it before the end.
  LoadJob(job(1));
  MakeSerialBuffer();
  dev().received.clear();
  EXPECT_EQ(Run(), kJobDone);
  for (const fake::Box& b : fake::Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
  const std::string oneCopy = Received();
  ASSERT_GT(oneCopy.size(), 4u);
  const std::string body = oneCopy.substr(0, oneCopy.size() - 4);  // without "END;"
  ExpectSameStream(twoCopies, body + body + "END;");
}

// ---- options, flags and the device family ----

TEST_F(JobTest, JobRulesOnTheHeaderAndOptions) {
  struct Case {
    const char* name;
    std::string fields;
    void (*check)(JobTest&);
  };
  const Case cases[] = {
      {"segment length below 1 becomes 120", "header.segmentLength = 0\n",
       [](JobTest& t) { EXPECT_EQ(t.job().header->segmentLength(), 120); }},
      {"BS clears the arc mode", "header.description = (BH:AA,3,1)(BS:4)IN;\n",
       [](JobTest& t) { EXPECT_EQ(t.job().settings.bhMode, 0); }},
      {"OC clears the arc mode", "header.description = (BH:AA,3,1)(OC:4)IN;\n",
       [](JobTest& t) { EXPECT_EQ(t.job().settings.bhMode, 0); }},
      {"arc mode kept without BS and OC", "header.description = (BH:AA,3,1)IN;\n",
       [](JobTest& t) { EXPECT_EQ(t.job().settings.bhMode, 3); }},
      {"several copies: roll", "header.copies = 2\nheader.sheetMode = 1\n",
       [](JobTest& t) { EXPECT_EQ(t.job().header->sheetMode(), 0); }},
      {"copies across: roll", "header.copiesAcross = 1\nheader.sheetMode = 1\n",
       [](JobTest& t) { EXPECT_EQ(t.job().header->sheetMode(), 0); }},
      {"family 3 keeps its sheets", "header.copies = 2\nheader.sheetMode = 1\nheader.family3 = 1\n",
       [](JobTest& t) { EXPECT_EQ(t.job().header->sheetMode(), 1); }},
      {"cut after each plot", "header.cutEachPlot = 1\n",
       [](JobTest& t) {
         EXPECT_EQ(t.job().cutAfterPlot, 1);
         EXPECT_EQ(t.job().header->askBeforePlot(), 1);
       }},
      {"feed template: no cut after each plot",
       "header.cutEachPlot = 1\nheader.feedWithTemplate = 1\n",
       [](JobTest& t) {
         EXPECT_EQ(t.job().cutAfterPlot, 0);
         EXPECT_EQ(t.job().header->askBeforePlot(), 0);
       }},
      {"RG alone: family 9", "header.description = (RG:1,2,3,4,5,6)IN;\n",
       [](JobTest& t) { EXPECT_EQ(t.job().deviceFamily, kFamilyRotary); }},
      {"RG with a family flag: the flag wins",
       "header.description = (RG:1,2,3,4,5,6)IN;\nheader.family4 = 1\n",
       [](JobTest& t) { EXPECT_EQ(t.job().deviceFamily, kFamilyTextPageFeed); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job().cutAfterPlot = 0;
    SetDeviceSettingsDefaults(job().settings);
    LoadJob("header.copies = 0\n" + c.fields + Square(0, 0, 0, 100));
    port().portMode = kPortModeFile;
    fake::AnswerSaveDialog(true, OutputPath());
    EXPECT_EQ(Run(), kJobDone);
    c.check(*this);
  }
}

TEST_F(JobTest, DeviceFamilyDecision) {
  const struct {
    const char* flags;  // letters of the set flags: 5 3 2 6 4 1
    const char* text;
    int rg;
    int family;
  } cases[] = {
      {"", "IN;", 0, 0}, {"1", "", 0, 1},  {"4", "", 0, 4},   {"41", "", 0, 4},  {"6", "", 0, 6},
      {"64", "", 0, 6},  {"2", "", 0, 2},  {"26", "", 0, 2},  {"3", "", 0, 3},   {"32", "", 0, 3},
      {"5", "", 0, 5},   {"53", "", 0, 5}, {"6", "@S", 0, 7}, {"6", "@H", 0, 8}, {"6", "@X", 0, 6},
      {"4", "@S", 0, 4}, {"", "", 1, 9},   {"1", "", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("flags ") + c.flags + " text " + c.text);
    HeaderBlock& h = *job().header;
    h = HeaderBlock{};
    const std::string flags = c.flags;
    auto set = [&](char f, hdr::Number<int16_t> field) {
      h.set(field, int16_t(flags.find(f) != std::string::npos ? 1 : 0));
    };
    set('5', hdr::family5);
    set('3', hdr::family3);
    set('2', hdr::family2);
    set('6', hdr::family6);
    set('4', hdr::family4);
    set('1', hdr::family1);
    FreeDeviceText();
    job().deviceText = new char[16]();
    std::strcpy(job().deviceText, c.text);
    EXPECT_EQ(DecideDeviceFamily(c.rg), c.family);
    EXPECT_EQ(job().deviceFamily, c.family);
    if (c.family == 7 || c.family == 8) {
      EXPECT_EQ(h.family6(), 0);
    }
  }
}

TEST_F(JobTest, ThreeDOption) {
  const struct {
    const char* description;
    const char* separator;
    const char* terminator;
    int threeD;
    const char* text;     // what is left of the description
    const char* newTerm;  // the terminator after the option
    const char* upTail;
    const char* downTail;
  } cases[] = {
      {"IN(3D:a;bc250)X", ",", ";", 1, "INX", ";", ",250;", ";"},
      {"IN;", ",", ";", 0, "IN;", ";", "", ""},
      {"(3D:a:b)", ",", ";", 1, "", "", ",", ";"},  // c not in the terminator
      {"A(3D:xZ..99)B", " ", "Q;Z\n", 1, "AB", "Z\n", " 99Z\n", "Q;Z\n"},
      {"A(3D:x", ",", ";", 1, "A", "", ",", ";"},  // not closed: to the end of the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    DeviceSettings& s = job().settings;
    std::memset(s.penUpTail3D, 0, sizeof s.penUpTail3D);
    std::memset(s.penDownTail3D, 0, sizeof s.penDownTail3D);
    HeaderBlock& h = *job().header;
    std::memset(h.text(hdr::separator), 0, hdr::separator.size);
    std::memset(h.text(hdr::terminator), 0, hdr::terminator.size);
    std::strcpy(h.text(hdr::separator), c.separator);
    std::strcpy(h.text(hdr::terminator), c.terminator);
    FreeDeviceText();
    job().deviceText = new char[64]();
    std::strcpy(job().deviceText, c.description);
    ApplyThreeDOption();
    EXPECT_EQ(s.threeD, c.threeD);
    EXPECT_STREQ(job().deviceText, c.text);
    EXPECT_STREQ(h.terminator(), c.newTerm);
    EXPECT_STREQ(s.penUpTail3D, c.upTail);
    EXPECT_STREQ(s.penDownTail3D, c.downTail);
  }
}

TEST_F(JobTest, ThreeDOptionReachesTheMoves) {
  // The third axis rides on the pen-up moves (",250;"); pen-down moves end
  // with the terminator as it was; every pen change is sent in place first.
  LoadJob("header.description = (PP:100)(3D:a;bc250)IN;\n" + Square(0, 0, 0, 100));
  UseFileOutput();
  EXPECT_EQ(Run(), kJobDone);
  ExpectSameStream(OutputFile(),
                   "IN;PU0,0,250;PD0,0;PD100,0;PD100,100;PD0,100;PD0,0;"
                   "PU0,0,250;PU100,0,250;END;");
}

TEST_F(JobTest, ThreeDTailsStayWithinTheirFields) {
  DeviceSettings& s = job().settings;
  HeaderBlock& h = *job().header;
  std::strcpy(h.text(hdr::separator), "SEPARATOR-SEPARATOR");
  std::strcpy(h.text(hdr::terminator), ";TERMINATOR-TERMINATOR-TERM");
  FreeDeviceText();
  job().deviceText = new char[64]();
  std::strcpy(job().deviceText, "(3D:a;bc0123456789012345)");
  ApplyThreeDOption();
  EXPECT_EQ(strnlen(s.penUpTail3D, sizeof s.penUpTail3D), sizeof s.penUpTail3D - 1);
  EXPECT_EQ(strnlen(s.penDownTail3D, sizeof s.penDownTail3D), sizeof s.penDownTail3D - 1);
}

// ---- end of job ----

TEST_F(JobTest, EndOfJobByFamily) {
  std::strcpy(job().header->text(hdr::endOfJob), "END;");
  port().portMode = kPortModeFile;
  fake::AnswerSaveDialog(true, OutputPath());

  job().deviceFamily = kFamilyScrambledFrame;
  ASSERT_EQ(OpenOutput(), 1);
  EXPECT_EQ(FinishJob(), 1);
  CloseOutput();
  ExpectSameStream(OutputFile(), "\xA0\x0D");

  job().deviceFamily = kFamilyRotary;
  rg().rgBuffer.assign(8000, 0);
  rg().rgLength = 15;
  EXPECT_EQ(FinishJob(), 1);
  EXPECT_EQ(rg().rgLength, 28);
  const std::vector<uint8_t> record(rg().rgBuffer.begin() + 15, rg().rgBuffer.begin() + 28);
  EXPECT_EQ(record, (std::vector<uint8_t>{0x36, 0x00, 0x00, 0x00, 0x66, 0x87, 0x45, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00}));

  // A text family on a serial port: what waits in the buffer goes first.
  port().portMode = kPortModeCom;
  job().deviceFamily = kFamilyText;
  ASSERT_EQ(OpenOutput(), 1);
  ASSERT_EQ(WriteCommByte("PU0,0;", 6, 0), 1);
  EXPECT_EQ(FinishJob(), 1);
  CloseOutput();
  ExpectSameStream(Received(), "PU0,0;END;");

  // The handshake families send nothing of their own.
  dev().received.clear();
  job().deviceFamily = kFamilyBlockHandshake;
  EXPECT_EQ(FinishJob(), 1);
  EXPECT_TRUE(dev().received.empty());
}

// ---- path operations ----

PathRecord* LinePath(std::initializer_list<std::pair<int, int>> points, char kind = 'N') {
  PathRecord* p = NewPath();
  p->kind = kind;
  bool first = true;
  for (auto [x, y] : points) {
    PointRecord* pt = NewPoint();
    pt->kind = first ? 'M' : 'L';
    pt->x[0] = x;
    pt->y[0] = y;
    AppendPoint(p, pt);
    first = false;
  }
  return p;
}

TEST_F(JobTest, ScalePathsTruncatesEveryUsedCoordinate) {
  PathRecord* list = LinePath({{10, 20}, {-15, 7}});
  PointRecord* curve = NewPoint();
  curve->kind = 'C';
  curve->x[0] = 3, curve->y[0] = 5, curve->x[1] = 7, curve->y[1] = 9, curve->x[2] = 11,
  curve->y[2] = 13;
  AppendPoint(list, curve);
  PointRecord* other = NewPoint();
  other->kind = 'Z';
  other->x[0] = 100;
  AppendPoint(list, other);
  PlotBox box{-15, 20, 10, 5};

  EXPECT_EQ(ScalePaths(list, &box, 1.5, 0.5), 1);
  const PointRecord* p = list->firstPoint;
  EXPECT_EQ(p->x[0], 15);
  EXPECT_EQ(p->y[0], 10);
  p = p->next;
  EXPECT_EQ(p->x[0], -22);  // -22.5 toward zero
  EXPECT_EQ(p->y[0], 3);
  p = p->next;
  EXPECT_EQ(p->x[0], 4);
  EXPECT_EQ(p->y[0], 2);
  EXPECT_EQ(p->x[1], 10);
  EXPECT_EQ(p->y[1], 4);
  EXPECT_EQ(p->x[2], 16);
  EXPECT_EQ(p->y[2], 6);
  EXPECT_EQ(p->next->x[0], 100);  // no coordinates: untouched
  EXPECT_EQ(box.left, -22);
  EXPECT_EQ(box.top, 10);

  EXPECT_EQ(ScalePaths(list, &box, 0.0, 0.0), 0);
  EXPECT_EQ(list->firstPoint->x[0], 15);
  EXPECT_EQ(ScalePaths(nullptr, nullptr, 2.0, 2.0), 0);
  // Far beyond 32 bits: held at the limit rather than wrapped.
  EXPECT_EQ(ScalePaths(list, nullptr, 1e12, -1e12), 1);
  EXPECT_EQ(list->firstPoint->x[0], INT32_MAX);
  EXPECT_EQ(list->firstPoint->y[0], INT32_MIN);
  FreePaths(list);
}

TEST_F(JobTest, LayoutFrameIsAnInvisibleFrameAroundThePlot) {
  const struct {
    int nearest;
    std::pair<int, int> end;  // where the plot ends
    int startCorner;
  } cases[] = {
      {0, {0, 0}, 3},      // lower right unless asked for the nearest
      {1, {10, 10}, 0},    // nearest: lower left
      {1, {10, 290}, 1},   // upper left
      {1, {490, 290}, 2},  // upper right
      {1, {490, 10}, 3},   // lower right
      {1, {250, 150}, 0},  // a tie goes to the earlier corner
  };
  const int cx[4] = {0, 0, 520, 520}, cy[4] = {0, 320, 320, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startCorner);
    // A plot from (100, 50) to (600, 350), ending at end + (100, 50).
    PathRecord* list = LinePath({{100, 50}, {600, 350}, {c.end.first + 100, c.end.second + 50}});
    list->number = 4;
    ASSERT_EQ(AddLayoutFrame(list, 10, c.nearest), 1);
    EXPECT_EQ(list->firstPoint->x[0], 10);  // moved to the margin
    EXPECT_EQ(list->firstPoint->y[0], 10);
    EXPECT_EQ(list->left, 10);  // boxes recomputed after the move
    const PathRecord* f = list->next;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->prev, list);
    EXPECT_EQ(f->kind, 'M');
    EXPECT_EQ(f->number, 5);
    EXPECT_EQ(f->right, 520);
    EXPECT_EQ(f->top, 320);
    int i = 0;
    for (const PointRecord* p = f->firstPoint; p; p = p->next, ++i) {
      const int k = (c.startCorner + i) % 4;
      EXPECT_EQ(p->kind, i == 0 ? 'm' : 'l');
      EXPECT_EQ(p->x[0], cx[k]);
      EXPECT_EQ(p->y[0], cy[k]);
    }
    EXPECT_EQ(i, 5);
    FreePaths(list);
  }
  EXPECT_EQ(AddLayoutFrame(nullptr, 0, 0), 0);
}

}  // namespace

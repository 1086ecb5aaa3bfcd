// A job stopped while it writes a file: the file ends on a whole command
// with the family's pen-up, as a serial port's stream does; and the close of
// a serial port waits for a cutter that holds the sender off.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "device/device.h"
#include "engine/engine.h"
#include "engine/job.h"
#include "platform/api/profile.h"
#include "platform/common/file_faults.h"
#include "plotdata/plot_text.h"
#include "plotdata/plotdata.h"
#include "tests/output_test_fixture.h"

namespace {

// A zigzag of `points` points, 50 units across, in the text form.
std::string Zigzag(int points) {
  std::string s = "path 0\nM 0 0\n";
  for (int i = 1; i < points; ++i)
    s += "L " + std::to_string(i * 10) + " " + std::to_string((i % 2) * 50) + "\n";
  return s;
}

// The file output's writes: the n-th from now is interrupted by a stop, as a
// signal interrupts a write that waits on a pipe or a printer.
int gWritesToStop = 0;
int InterruptAWrite(FileOperation op, const std::string& path) {
  if (op != FileOperation::kWrite || path.find("out.plt") == std::string::npos) return 0;
  if (gWritesToStop <= 0 || --gWritesToStop > 0) return 0;
  gRecords->app->cancelJob = 1;
  return EINTR;
}

class FileStopTest : public OutputTest {
 protected:
  void TearDown() override {
    SetFileFaultHook(nullptr);
    FreePaths(job().paths);
    job().paths = nullptr;
    FreeDeviceText();
    OutputTest::TearDown();
  }

  void LoadJob(const std::string& text) {
    plottext::PlotImage image;
    std::string error;
    ASSERT_TRUE(plottext::ParsePlotText(text, &image, &error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(plottext::EncodePlotBytes(image, &bytes, &error)) << error;
    const std::string path = fake::WindowsDir() + "/job.plt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    std::snprintf(job().listEntry.dataFileName, sizeof job().listEntry.dataFileName, "%s",
                  path.c_str());
    FreePaths(job().paths);
    job().paths = nullptr;
    ASSERT_EQ(ReadPlotFile(), 1);
  }

  // Runs the job into a file; returns what the file holds.
  std::string RunToFile(int* result) {
    port().portMode = kPortModeFile;
    const std::string out = fake::WindowsDir() + "/out.plt";
    fake::AnswerSaveDialog(true, out);
    app().cancelJob = 0;
    job().currentX = job().currentY = 0;
    *result = ProcessJob(job().paths);
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// The end of each command in a stream: text commands end at ';', binary
// frames every 5 bytes.
std::vector<size_t> CommandEnds(const std::string& s, bool text) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < s.size(); ++i)
    if (text ? s[i] == ';' : (i + 1) % 5 == 0) ends.push_back(i + 1);
  return ends;
}

TEST_F(FileStopTest, AStoppedFileEndsOnAWholeCommandWithTheKnifeUp) {
  const std::string text =
      "header.description = (PP:100)IN;\nheader.penUp = PU\nheader.penDown = PD\n"
      "header.separator = ,\nheader.terminator = ;\nheader.endOfJob = END;\n"
      "header.scaleDivisor = 1\nheader.copies = 1\n";
  const std::string binary =
      "header.description = (PP:100)\nheader.family5 = 1\nheader.penUp = U\n"
      "header.penDown = D\nheader.endOfJob =\nheader.scaleDivisor = 1\nheader.copies = 1\n";
  const struct {
    const char* name;
    std::string header;
    bool text;
    int points;
    int stopAtPoll;     // a stop from the job list or a signal between two commands
    int interruptWrite;  // or the n-th write of the file, interrupted by the stop
  } cases[] = {
      // Far less than a block: before, the whole file was lost.
      {"text, stopped between commands", text, true, 2000, 200, 0},
      {"binary frames, stopped between commands", binary, false, 2000, 200, 0},
      // More than a block: the stop comes while its second piece is written,
      // in the middle of a command.
      {"text, a write interrupted", text, true, 12000, 0, 2},
      {"binary frames, a write interrupted", binary, false, 30000, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadJob(c.header + Zigzag(c.points));
    int result = 0;
    const std::string whole = RunToFile(&result);
    ASSERT_EQ(result, kJobDone);
    const std::vector<size_t> ends = CommandEnds(whole, c.text);
    ASSERT_FALSE(ends.empty());
    ASSERT_EQ(ends.back(), whole.size()) << "the whole job is whole commands";

    LoadJob(c.header + Zigzag(c.points));
    if (c.stopAtPoll > 0) fake::AtPoll(c.stopAtPoll, [] { gRecords->app->cancelJob = 1; });
    gWritesToStop = c.interruptWrite;
    SetFileFaultHook(c.interruptWrite > 0 ? InterruptAWrite : nullptr);
    const std::string stopped = RunToFile(&result);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(result, kJobFailed);

    // What the job made before the stop, up to the end of a command...
    const size_t penUp = c.text ? stopped.rfind("PU") : stopped.size() - 5;
    ASSERT_NE(penUp, std::string::npos) << stopped.substr(stopped.size() > 60 ? stopped.size() - 60 : 0);
    ASSERT_GT(penUp, 0u);
    const std::string before = stopped.substr(0, penUp);
    EXPECT_EQ(whole.compare(0, before.size(), before), 0) << "the file holds the job's own commands";
    EXPECT_LT(before.size(), whole.size() / 2) << "the job stopped early";
    EXPECT_TRUE(std::find(ends.begin(), ends.end(), before.size()) != ends.end())
        << "the last command before the pen-up is whole: ..."
        << before.substr(before.size() > 30 ? before.size() - 30 : 0);
    if (c.interruptWrite > 0) {
      EXPECT_GT(before.size(), 4096u) << "the interrupted command was finished";
    }
    // ...then the family's pen-up (a lift, and the move with the knife up to
    // where the job had got to).
    const std::string lift = stopped.substr(penUp);
    if (c.text) {
      EXPECT_TRUE(std::regex_match(lift, std::regex("PU[0-9]+,[0-9]+;"))) << lift;
    } else {
      ASSERT_EQ(lift.size(), 5u);
      EXPECT_EQ(lift[0], 'U') << "the knife is lifted last";
    }
  }
}

using CloseTest = OutputTest;

// A cutter that holds the sender off while the port closes (XOFF, or a
// pseudo-terminal's full buffer; neither shows in the driver's count): the
// close waits with it; one that never lets go ends at the limit with its
// message, and the job is not done.
TEST_F(CloseTest, TheCloseWaitsForACutterThatHoldsTheSenderOff) {
  const struct {
    const char* name;
    size_t heldPolls;  // status queries that find the port held
    bool givenUp;
  } cases[] = {
      {"lets go after a while", 6, false},
      {"never lets go", 100000, true},
  };
  ASSERT_TRUE(ProfileWriteString("cutter.ini", "CUTTING", "DEVICETIMEOUT", "5"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::ClearBoxes();
    MakeSerialBuffer();
    ASSERT_EQ(OpenFamily(0), 1);
    SetLine("PD10,10;");
    ASSERT_EQ(lineFeed(), 1);
    dev().heldScript.assign(c.heldPolls, true);
    const uint32_t start = fake::Now();
    CloseOutput();
    EXPECT_FALSE(dev().open);
    EXPECT_EQ(std::string(dev().received.begin(), dev().received.end()).substr(dev().received.size() - 8),
              "PD10,10;");
    EXPECT_EQ(OutputGivenUp(), c.givenUp);
    if (c.givenUp) {
      EXPECT_GE(fake::Now() - start, 5000u);
      ASSERT_EQ(fake::Boxes().size(), 1u);
      EXPECT_NE(fake::Boxes()[0].text.find("has taken no data for 5 seconds"), std::string::npos)
          << fake::Boxes()[0].text;
    } else {
      EXPECT_TRUE(dev().heldScript.empty()) << "waited while the port was held";
      EXPECT_TRUE(fake::Boxes().empty());
    }
  }
}

}  // namespace

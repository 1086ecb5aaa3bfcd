// The output channel over real pseudo-terminals: bladerun-output-driver sends
// generated jobs to bladerun-devsim, which checks and records what arrives.
// Every wait on a process is bounded.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/text_job.h"
#include "tests/support/process.h"

namespace {

using proc::BuildDir;
using proc::ReadWhole;
using proc::SleepMs;

// "key value" lines; the first occurrence of a key counts. Lines of decoded
// moves ("draw x y") are kept in order as well.
struct Summary {
  std::map<std::string, std::string> values;
  std::vector<std::string> moves;
  long Num(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? -1 : std::stol(it->second);
  }
};

Summary ParseSummary(const std::string& text) {
  Summary s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::string key = line.substr(0, space);
    if (key == "draw" || key == "move" || key == "join" || key == "record")
      s.moves.push_back(line);
    else
      s.values.emplace(key, line.substr(space + 1));
  }
  return s;
}

// Where two streams first differ, or an empty text when they are the same:
// a failure names the offset and a few bytes around it instead of dumping
// both streams whole.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  if (i == actual.size() && i == expected.size()) return "";
  const size_t from = i > 20 ? i - 20 : 0;
  return "first difference at byte " + std::to_string(i) + " (actual " +
         std::to_string(actual.size()) + " bytes, expected " + std::to_string(expected.size()) +
         ")\n  actual:   ..." + actual.substr(from, 60) + "\n  expected: ..." +
         expected.substr(from, 60);
}

class OutputOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    ASSERT_EQ(::mkdir((dir_ + "/dosdevices").c_str(), 0755), 0);
    link_ = dir_ + "/dosdevices/com1";
  }

  void StartDevsim(std::vector<std::string> extra) {
    std::vector<std::string> args = {BuildDir() + "/bladerun-devsim", "--link",   link_,
                                     "--record",  dir_ + "/received",  "--summary", dir_ + "/summary",
                                     "--timeout", "90"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The link an earlier devsim left (it stays, as an unplugged cutter's
    // does) must not pass for the new one.
    ::unlink(link_.c_str());
    ASSERT_TRUE(devsim_.Start(args, dir_ + "/devsim"));
    struct stat st;
    for (int waited = 0; ::lstat(link_.c_str(), &st) != 0; waited += 20) {
      ASSERT_LT(waited, 10000) << "devsim made no device link";
      SleepMs(20);
    }
  }

  // Ends devsim and returns its summary.
  Summary StopDevsim() {
    devsim_.Signal(SIGTERM);
    EXPECT_EQ(devsim_.Wait(10000), 0) << devsim_.Err();
    return ParseSummary(ReadWhole(dir_ + "/summary"));
  }

  void StartDriver(std::vector<std::string> extra) {
    std::vector<std::string> args = {BuildDir() + "/bladerun-output-driver", "--windir", dir_};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(driver_.Start(args, dir_ + "/driver"));
  }

  // Waits for the driver; its exit code and its "key value" output.
  int FinishDriver(int ms, Summary* out) {
    int code = driver_.Wait(ms);
    *out = ParseSummary(driver_.Out());
    return code;
  }

  void WritePorts(const char* value) {
    std::ofstream(dir_ + "/win.ini") << "[ports]\nCOM1:=" << value << "\n";
  }

  // Tests leave nothing in the temp directory; the programs end before it goes.
  proc::TempDir tmp_{"bladerun-devsim"};
  std::string dir_, link_;
  proc::Process devsim_, driver_;
};

TEST_F(OutputOverPty, TextArrivesCompleteAndInOrderUnderXonXoff) {
  WritePorts("9600,n,8,1,x");
  StartDevsim({"--family", "text", "--rate", "20000", "--xonxoff", "--buffer", "512"});
  const int lines = 500, length = 60;
  StartDriver({"--family", "text", "--lines", std::to_string(lines), "--line-length",
               std::to_string(length), "--retry-wait", "50"});
  Summary driver;
  ASSERT_EQ(FinishDriver(30000, &driver), 0) << driver_.Err();
  EXPECT_EQ(driver.values["result"], "ok");
  Summary device = StopDevsim();

  std::string expected;
  for (int i = 0; i < lines; ++i) expected += TextLine(i, length);
  EXPECT_EQ(FirstDifference(ReadWhole(dir_ + "/received"), expected), "");
  EXPECT_GT(device.Num("xoff_sent"), 0) << "the device held the sender back";
}

TEST_F(OutputOverPty, ASlowDeviceGetsEveryByteAndTheWaitCostsLittleCpu) {
  WritePorts("9600,n,8,1");
  StartDevsim({"--family", "text", "--rate", "24000"});
  // 160000 bytes: close to seven seconds at this pace, far more than the
  // terminal's own buffers hold.
  const int lines = 2000, length = 80;
  StartDriver({"--family", "text", "--lines", std::to_string(lines), "--line-length",
               std::to_string(length)});
  Summary driver;
  ASSERT_EQ(FinishDriver(30000, &driver), 0) << driver_.Err();
  StopDevsim();

  std::string expected;
  for (int i = 0; i < lines; ++i) expected += TextLine(i, length);
  EXPECT_EQ(FirstDifference(ReadWhole(dir_ + "/received"), expected), "");
  double cpu = std::stod(driver.values["cpu_ms"]);
  double wall = std::stod(driver.values["wall_ms"]);
  RecordProperty("driver_cpu_ms", std::to_string(cpu));
  RecordProperty("driver_wall_ms", std::to_string(wall));
  std::printf("driver waiting for a slow device: cpu %.1f ms in %.0f ms\n", cpu, wall);
  EXPECT_GT(wall, 2000) << "the device set the pace";
  EXPECT_LT(cpu, wall / 4) << "waiting must not spin";
}

TEST_F(OutputOverPty, Family7BlocksArriveWithCorrectSumsAfterRetries) {
  StartDevsim({"--family", "7", "--bad", "1", "--drop", "1"});
  const int points = 2000;  // three blocks of at most 850
  StartDriver({"--family", "7", "--points", std::to_string(points), "--reply-timeout", "40"});
  Summary driver;
  ASSERT_EQ(FinishDriver(60000, &driver), 0) << driver_.Err();
  Summary device = StopDevsim();
  EXPECT_EQ(device.Num("errors"), 0);
  EXPECT_EQ(device.Num("blocks"), 3);
  EXPECT_EQ(device.Num("final_blocks"), 1);
  EXPECT_EQ(device.Num("retries"), 2);
  EXPECT_EQ(device.Num("speed"), 40);
  // A block ends with a move to its last point, and the next one starts with
  // that move and the last point again.
  EXPECT_EQ(long(device.moves.size()), points + 3 * (device.Num("blocks") - 1));
  ASSERT_FALSE(device.moves.empty());
  EXPECT_EQ(device.moves.back(), "draw " + std::to_string(1999 * 37 % 30000) + " " +
                                     std::to_string((1999 * 91 % 20000) % 30000));
}

TEST_F(OutputOverPty, Family8FramesArriveInSequenceWithCorrectSums) {
  StartDevsim({"--family", "8", "--bad", "2", "--late", "30"});
  const int points = 1500;  // more than one frame
  StartDriver({"--family", "8", "--points", std::to_string(points)});
  Summary driver;
  ASSERT_EQ(FinishDriver(60000, &driver), 0) << driver_.Err();
  Summary device = StopDevsim();
  EXPECT_EQ(device.Num("errors"), 0);
  EXPECT_EQ(device.Num("sequence_errors"), 0);
  EXPECT_EQ(device.Num("sum_errors"), 0);
  EXPECT_GE(device.Num("data_frames"), 2);
  EXPECT_EQ(device.Num("retries"), 2);
  EXPECT_EQ(device.Num("ends"), 1);
  EXPECT_EQ(device.Num("commands"), points + 2) << "the points, the return and the final move";
  EXPECT_EQ(device.Num("last_parameter"), std::stol(driver.values["end_position"]));
  EXPECT_EQ(device.Num("speed"), 40);
}

TEST_F(OutputOverPty, Family9BlocksWaitForTheReadyBit) {
  StartDevsim({"--family", "9", "--bad", "2"});
  const int records = 1200;  // three blocks
  StartDriver({"--family", "9", "--points", std::to_string(records)});
  Summary driver;
  ASSERT_EQ(FinishDriver(60000, &driver), 0) << driver_.Err();
  Summary device = StopDevsim();
  EXPECT_EQ(device.Num("errors"), 0);
  EXPECT_EQ(device.Num("records"), records);
  EXPECT_EQ(device.Num("end_marks"), 1);
  EXPECT_EQ(device.Num("retries"), 2);
  ASSERT_EQ(device.moves.size(), size_t(records));
  EXPECT_EQ(device.moves.back(), "record 1199 3597 5995");
}

TEST_F(OutputOverPty, ASilentDeviceCanBeCancelled) {
  for (const char* family : {"7", "8", "9"}) {
    SCOPED_TRACE(family);
    StartDevsim({"--family", family, "--mute"});
    StartDriver({"--family", family, "--points", "2000"});
    SleepMs(1500);
    ASSERT_GT(driver_.pid, 0);
    driver_.Signal(SIGINT);
    Summary driver;
    EXPECT_EQ(FinishDriver(10000, &driver), 3) << driver_.Err();
    EXPECT_EQ(driver.values["result"], "cancelled");
    StopDevsim();
  }
}

}  // namespace

// The device end goes away in the middle of a job (cable pulled, cutter
// switched off): the sender must not spin on the dead port nor wait for the
// user; it says the link was lost and ends the job by itself.
TEST_F(OutputOverPty, AHungUpDeviceEndsTheJobWithAMessageAndNoSpinning) {
  WritePorts("9600,n,8,1");
  StartDevsim({"--family", "text", "--hangup-after", "3000"});
  StartDriver({"--family", "text", "--lines", "2000", "--line-length", "80"});
  Summary driver;
  EXPECT_EQ(FinishDriver(10000, &driver), 1) << driver_.Err();
  EXPECT_EQ(driver.values["result"], "failed");
  EXPECT_NE(driver_.Err().find("The connection to the cutter on COM1: was lost"),
            std::string::npos)
      << driver_.Err();
  const double cpu = std::stod(driver.values["cpu_ms"]);
  const double wall = std::stod(driver.values["wall_ms"]);
  std::printf("driver on a hung-up device: cpu %.1f ms in %.0f ms\n", cpu, wall);
  // Without the message the job would wait for ever; the bound only has to
  // tell that from a prompt end, with room for a loaded machine.
  EXPECT_LT(wall, 30000) << "the job ends by itself soon after the hang-up";
}

// A cutter that stops reading, garbles every reply or sends only half of each
// answer: the job ends by itself within the time the user allows (here 2 s
// in cutter.ini), with a message naming what went wrong, and the wait does
// not spin.
TEST_F(OutputOverPty, ABadDeviceEndsTheJobWithAMessageWithinTheTimeout) {
  struct Case {
    const char* family;
    std::vector<std::string> how;
    const char* told;
  };
  const Case cases[] = {
      {"text", {"--stop-reading-after", "3000"}, "has taken no data for 2 seconds"},
      {"7", {"--stop-reading-after", "200"}, "has not answered for 2 seconds"},
      {"8", {"--stop-reading-after", "100"}, "has not answered for 2 seconds"},
      {"9", {"--stop-reading-after", "100"}, "has not answered for 2 seconds"},
      {"7", {"--garble"}, "has given no valid answer for 2 seconds"},
      {"8", {"--garble"}, "has given no valid answer for 2 seconds"},
      {"9", {"--garble"}, "has not reported ready for 2 seconds"},
      {"8", {"--half"}, "for 2 seconds. The job was stopped."},
      {"9", {"--half"}, "has not answered for 2 seconds"},
  };
  WritePorts("9600,n,8,1");
  std::ofstream(dir_ + "/cutter.ini") << "[CUTTING]\nDEVICETIMEOUT=2\n";
  for (const Case& c : cases) {
    std::string name = std::string(c.family) + " " + c.how[0];
    SCOPED_TRACE(name);
    std::vector<std::string> devsim = {"--family", c.family};
    devsim.insert(devsim.end(), c.how.begin(), c.how.end());
    StartDevsim(devsim);
    StartDriver({"--family", c.family, "--points", "3000", "--lines", "2000", "--line-length",
                 "80", "--reply-timeout", "40"});
    Summary driver;
    EXPECT_EQ(FinishDriver(60000, &driver), 1) << driver_.Err();
    EXPECT_EQ(driver.values["result"], "failed");
    const std::string err = driver_.Err();
    EXPECT_NE(err.find("The cutter on COM1:"), std::string::npos) << err;
    EXPECT_NE(err.find(c.told), std::string::npos) << err;
    EXPECT_EQ(err.find("The cutter on COM1:"), err.rfind("The cutter on COM1:")) << "told once";
    const double cpu = std::stod(driver.values["cpu_ms"]);
    const double wall = std::stod(driver.values["wall_ms"]);
    std::printf("%s: ended after %.0f ms, cpu %.1f ms\n", name.c_str(), wall, cpu);
    // The time-out (2 s) and the protocol's own waits (at most a few
    // seconds) against a wait without end; the bound leaves room for a
    // loaded machine.
    EXPECT_LT(wall, 30000) << "within the time-out and the protocol's own waits";
    EXPECT_LT(cpu, wall / 4) << "waiting must not spin";
    StopDevsim();
  }
}

// Half a reply of family 7 still carries the two bytes that judge it: the
// blocks go through whole.
TEST_F(OutputOverPty, Family7TakesHalfRepliesAndItsBlocksArriveWhole) {
  std::ofstream(dir_ + "/cutter.ini") << "[CUTTING]\nDEVICETIMEOUT=2\n";
  StartDevsim({"--family", "7", "--half"});
  StartDriver({"--family", "7", "--points", "2000", "--reply-timeout", "40"});
  Summary driver;
  ASSERT_EQ(FinishDriver(30000, &driver), 0) << driver_.Err();
  Summary device = StopDevsim();
  EXPECT_EQ(device.Num("errors"), 0);
  EXPECT_EQ(device.Num("blocks"), 3);
}

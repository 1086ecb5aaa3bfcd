// Several bladerun-queue processes append jobs while this process deletes
// entries from the front of the same list: every appended entry must end up
// either deleted here or still in the list, exactly once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/posix/host_options.h"
#include "queue/queue.h"
#include "tests/support/job_list_file.h"
#include "tests/support/process.h"

namespace {

constexpr int kAppenders = 4;
constexpr int kJobsPerAppender = 30;
constexpr auto kTimeLimit = std::chrono::seconds(90);

std::string ToolPath() {
  const char* build = std::getenv("BLADERUN_BUILD_DIR");
  // Run by hand, the tool lies beside this test.
  return (build ? std::string(build) + "/" : DirectoryOf(ProgramPath())) + "bladerun-queue";
}

// Runs the tool to its end (bounded); its exit code, its stdout in *out.
int RunTool(const std::vector<std::string>& args, std::string* out) {
  proc::TempDir runs("bladerun-queue-out");
  proc::Process p;
  int rc = p.Start(args, runs.path() + "/run") ? p.Wait(20000) : -1;
  *out = p.Out();
  return rc;
}

class QueueConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = std::filesystem::temp_directory_path() / "bladerun-queue-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    ASSERT_NE(::mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    HostOptions options;
    options.windir = dir_;
    options.batch = true;
    SetHostOptions(options);
  }
  void TearDown() override {
    running_.clear();  // kills what still runs
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts one `bladerun-queue add` for job `name`, with a plot data file of its own.
  void StartAppend(const std::string& name) {
    std::string data = dir_ + "/" + name + ".plt";
    std::ofstream(data) << "HEAD plot data";  // the tool takes plot data files alone
    auto tool = std::make_unique<proc::Process>();
    ASSERT_TRUE(tool->Start({ToolPath(), "--windir", dir_, "add", "--port", "COM1:", "--name", name,
                             "--data", data},
                            runs_.path() + "/" + name))
        << "cannot start " << ToolPath();
    running_[name] = std::move(tool);
    appended_.insert(name);
  }

  // Reads entry n and deletes it; records its name. False when the list has
  // no entry n at the moment.
  bool DeleteEntry(int16_t n) {
    int16_t count = 0;
    JobListEntry entry;
    if (JobListOp(nullptr, &entry, kListCount, &count) != 1 || count < n) return false;
    int16_t word = n;
    EXPECT_EQ(JobListOp(nullptr, &entry, kListRead, &word), 1);
    std::string name = entry.jobName;
    word = n;
    EXPECT_EQ(JobListOp(nullptr, &entry, kListDeleteOne, &word), 1) << name;
    EXPECT_TRUE(deleted_.insert(name).second) << name << " deleted twice";
    EXPECT_FALSE(FileExists(dir_ + "/" + name + ".plt")) << name;
    return true;
  }

  std::string dir_;
  proc::TempDir runs_{"bladerun-queue-runs"};  // the appenders' output
  std::map<std::string, std::unique_ptr<proc::Process>> running_;  // by job name
  std::set<std::string> appended_;
  std::set<std::string> deleted_;
};

TEST_F(QueueConcurrencyTest, NoAppendedEntryIsLostWhileEntriesAreDeleted) {
  ASSERT_TRUE(FileExists(ToolPath())) << ToolPath();
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  std::vector<int> next(kAppenders, 0);
  int started = 0;
  for (int a = 0; a < kAppenders; ++a) {
    StartAppend("a" + std::to_string(a) + "-" + std::to_string(next[a]++));
    ++started;
  }
  int turn = 0;
  while (!running_.empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "appenders did not finish in time";
    std::vector<std::string> ended;
    for (auto& [name, tool] : running_) {
      std::optional<int> code = tool->Ended();
      if (!code) continue;
      ASSERT_EQ(*code, 0) << name << ": " << tool->Err();
      ended.push_back(name);
    }
    for (const std::string& name : ended) {
      running_.erase(name);
      int a = name[1] - '0';
      if (next[a] < kJobsPerAppender) {
        StartAppend("a" + std::to_string(a) + "-" + std::to_string(next[a]++));
        ++started;
      }
    }
    // Delete the first entry, then the second, in turn: the first rewrites
    // the list from its head, the second from its middle.
    if (!DeleteEntry(static_cast<int16_t>(1 + turn % 2))) ::usleep(500);
    ++turn;
  }
  EXPECT_EQ(started, kAppenders * kJobsPerAppender);

  // Whatever was not deleted must still be listed, with its plot data file.
  int16_t count = 0;
  JobListEntry entry;
  std::set<std::string> remaining;
  if (JobListOp(nullptr, &entry, kListCount, &count) == 1) {
    for (int16_t n = 1; n <= count; ++n) {
      int16_t word = n;
      ASSERT_EQ(JobListOp(nullptr, &entry, kListRead, &word), 1);
      EXPECT_TRUE(remaining.insert(entry.jobName).second) << entry.jobName << " listed twice";
      EXPECT_TRUE(FileExists(entry.dataFileName)) << entry.dataFileName;
    }
  }
  std::set<std::string> seen = deleted_;
  for (const auto& name : remaining)
    EXPECT_TRUE(seen.insert(name).second) << name << " both deleted and listed";
  EXPECT_EQ(seen, appended_);
  EXPECT_GT(deleted_.size(), 0u);
  EXPECT_FALSE(FileExists(dir_ + "/CUTTER.TMP"));
}

}  // namespace

namespace {

using QueueToolTest = QueueConcurrencyTest;

TEST_F(QueueToolTest, AddsListsCountsAndRefusesTextsThatDoNotFit) {
  const std::string tool = ToolPath();
  std::string out;
  const std::string data = dir_ + "/job.plt", data2 = dir_ + "/job2.plt";
  std::ofstream(data) << "HEAD plot data";  // the tool takes plot data files alone
  std::ofstream(data2) << "HEAD plot data";
  EXPECT_EQ(RunTool({tool, "--windir", dir_, "count"}, &out), 0);
  EXPECT_EQ(out, "0\n");  // no list yet
  EXPECT_EQ(RunTool({tool, "--windir", dir_, "add", "--port", "COM1:", "--name", "Sign A",
                     "--data", data}, &out), 0);
  EXPECT_EQ(RunTool({tool, "--windir", dir_, "add", "--port", "LPT1", "--name", "Sign B",
                     "--data", data2}, &out),
            0);

  struct Refused {
    std::string port, name, data;
  };
  const Refused refused[] = {
      {"COM10:", "port word of 6", ""},
      {"COM1:", std::string(57, 'n'), ""},
      {"COM1:", "path of 144", "/" + std::string(143, 'p')},
      {"", "empty port word", ""},
  };
  for (const auto& r : refused) {
    std::vector<std::string> args = {tool, "--windir", dir_, "add", "--port", r.port,
                                     "--name", r.name};
    if (!r.data.empty()) args.insert(args.end(), {"--data", r.data});
    EXPECT_EQ(RunTool(args, &out), 2) << r.name;
  }
  EXPECT_EQ(RunTool({tool, "--windir", dir_, "add", "--name", "no port"}, &out), 2);
  EXPECT_EQ(RunTool({tool, "--windir", dir_}, &out), 2);

  EXPECT_EQ(RunTool({tool, "--windir", dir_, "list"}, &out), 0);
  EXPECT_EQ(out, "1\t \tCOM1:\tSign A\t" + data + "\n2\t \tLPT1\tSign B\t" + data2 + "\n");
  EXPECT_EQ(RunTool({tool, "--windir", dir_, "count"}, &out), 0);
  EXPECT_EQ(out, "2\n");

  // A damaged list is a failure, not an empty one.
  std::ofstream(dir_ + "/CUTTER.DAT", std::ios::trunc) << "x";
  EXPECT_EQ(RunTool({tool, "--windir", dir_, "count"}, &out), 1);
}

}  // namespace

namespace {

TEST_F(QueueToolTest, ListsAFullListToItsLastEntry) {
  // 32767 entries, the most the count word holds.
  testlist::Write(dir_ + "/CUTTER.DAT", std::vector<testlist::Job>(INT16_MAX, {' ', "LPT1", "", "job"}));

  std::string out;
  EXPECT_EQ(RunTool({ToolPath(), "--windir", dir_, "list"}, &out), 0);
  const std::string last = "32767\t \tLPT1\tjob\t\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), INT16_MAX);
}

}  // namespace

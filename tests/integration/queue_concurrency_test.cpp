// Several bladerun-queue processes append jobs while this process deletes
// entries from the front of the same list: every appended entry must end up
// either deleted here or still in the list, exactly once.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/posix/host_options.h"
#include "queue/queue.h"

extern char** environ;

namespace {

constexpr int kAppenders = 4;
constexpr int kJobsPerAppender = 30;
constexpr auto kTimeLimit = std::chrono::seconds(90);

std::string ToolPath() {
  const char* build = std::getenv("BLADERUN_BUILD_DIR");
  // Run by hand, the tool lies beside this test.
  return (build ? std::string(build) + "/" : DirectoryOf(ProgramPath())) + "bladerun-queue";
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Runs the tool to its end (bounded); its exit code, its stdout in *out.
int RunTool(const std::vector<std::string>& args, std::string* out) {
  std::string outPath = std::filesystem::temp_directory_path() / "bladerun-queue-out-XXXXXX";
  std::vector<char> buf(outPath.begin(), outPath.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      ::usleep(1000);
    }
    if (WIFEXITED(status)) rc = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fd);
  std::ifstream in(buf.data());
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ::unlink(buf.data());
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
    for (auto& [pid, job] : running_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts one `bladerun-queue add` for job `name`, with a plot data file of its own.
  void StartAppend(const std::string& name) {
    std::string data = dir_ + "/" + name + ".plt";
    std::ofstream(data) << "plot data";
    pid_t pid = Spawn({ToolPath(), "--windir", dir_, "add", "--port", "COM1:", "--name", name,
                       "--data", data});
    ASSERT_GT(pid, 0) << "cannot start " << ToolPath();
    running_[pid] = name;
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
  std::map<pid_t, std::string> running_;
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
    int status = 0;
    pid_t pid;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
      std::string name = running_[pid];
      running_.erase(pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " status " << status;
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
  const std::string data = dir_ + "/job.plt";
  EXPECT_EQ(RunTool({tool, "--windir", dir_, "count"}, &out), 0);
  EXPECT_EQ(out, "0\n");  // no list yet
  EXPECT_EQ(RunTool({tool, "--windir", dir_, "add", "--port", "COM1:", "--name", "Sign A",
                     "--data", data}, &out), 0);
  EXPECT_EQ(RunTool({tool, "--windir", dir_, "add", "--port", "LPT1", "--name", "Sign B"}, &out),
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
  EXPECT_EQ(out, "1\t \tCOM1:\tSign A\t" + data + "\n2\t \tLPT1\tSign B\t\n");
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
  JobListEntry e{};
  e.status = ' ';
  std::memcpy(e.port, "LPT1", 5);
  std::memcpy(e.jobName, "job", 4);
  std::string image(2, '\0');
  image[0] = '\xff';
  image[1] = '\x7f';
  for (int i = 0; i < INT16_MAX; ++i) image.append(reinterpret_cast<const char*>(&e), sizeof e);
  std::ofstream(dir_ + "/CUTTER.DAT", std::ios::binary | std::ios::trunc) << image;

  std::string out;
  EXPECT_EQ(RunTool({ToolPath(), "--windir", dir_, "list"}, &out), 0);
  const std::string last = "32767\t \tLPT1\tjob\t\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), INT16_MAX);
}

}  // namespace

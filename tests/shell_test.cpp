// Start-up and shutdown on the scripted backend.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/api/entry.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/api/ui.h"
#include "platform/fake/fake.h"
#include "queue/queue.h"
#include "records/records.h"
#include "shell/shell.h"
#include "tests/support/job_list_file.h"

namespace {

// Fixture for start-up tests: each test begins with a reset fake backend and a job list path in
// the fake Windows directory. TearDown shuts down again so a test that stops midway leaves no
// global records for the next one.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    dir_ = fake::WindowsDir();
    list_ = dir_ + "/CUTTER.DAT";
  }
  void TearDown() override {
    Shutdown();  // whatever a failing test left
    // Shutdown runs here even after a test has already shut down, so a repeated call must still
    // return with gRecords null.
    EXPECT_EQ(gRecords, nullptr);
  }
  std::string DataFile(const std::string& name) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << "HEAD plot data";  // the tag is all the list looks at
    return path;
  }
  std::string dir_, list_;
};

// The 'x' first entry would be taken off by a normal start-up, as the table test below shows. It
// is still listed here, so the check for another instance comes before the list is read.
TEST_F(StartUpTest, SecondInstanceEndsAtOnceWithoutAMessage) {
  testlist::Write(list_, {{'x', "COM1:", DataFile("a.plt"), "A"}});
  fake::SetOtherInstanceRunning(true);
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  EXPECT_TRUE(fake::Boxes().empty());
  EXPECT_EQ(gRecords, nullptr);
  EXPECT_EQ(testlist::Read(list_).size(), 1u) << "the running instance's job is left alone";
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/a.plt"));
}

TEST_F(StartUpTest, MissingResourceLibraryIsReported) {
  testlist::Write(list_, {{'x', "COM1:", DataFile("a.plt"), "A"}});
  // The resource library is looked for beside the program path. The box names the missing file,
  // and the 'x' entry left in the list shows start-up stopped before touching it.
  fake::SetProgramPath(dir_ + "/bladerun");  // no BLADERUN.DLX beside it
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "BLADERUN.DLX");
  EXPECT_EQ(fake::Boxes()[0].caption, "RESOURCE ERROR");
  EXPECT_EQ(fake::Boxes()[0].style, kMbOk);
  EXPECT_EQ(gRecords, nullptr);
  EXPECT_EQ(testlist::Read(list_).size(), 1u) << "the list is not touched";
}

TEST_F(StartUpTest, WithoutAJobListTheOpenMessageIsShownAndTheProgramEnds) {
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  char dos[128];
  // The expected text is built with the same DosErrorText call, so the test does not fix the
  // wording of the file-not-found message.
  DosErrorText(kDosFileNotFound, dos);
  EXPECT_EQ(fake::Boxes()[0].caption, "HL_READ_NUMBER - _lopen");
  EXPECT_EQ(fake::Boxes()[0].text, std::string(dos) + ". Unable to open CUTTER.DAT @ " + list_);
  EXPECT_EQ(gRecords, nullptr);
}

TEST_F(StartUpTest, AnInterruptedFirstJobIsTakenOffWithItsPlotDataKept) {
  struct Case {
    const char* what;
    std::vector<char> statuses;  // of the entries at start
    bool firstDataExists;
    size_t entriesLeft;
    bool firstDataLeft;
  };
  const Case cases[] = {
      {"interrupted first of two", {'x', ' '}, true, 1, false},
      {"interrupted only entry", {'x'}, true, 0, false},
      {"interrupted, plot data already gone", {'x', ' '}, false, 1, false},
      {"waiting first entry", {' ', ' '}, true, 2, true},
      {"'x' on the second entry only", {' ', 'x'}, true, 2, true},
  };
  // SetUp runs once for the whole test, so each case resets the fake and rebuilds the paths
  // itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Reset();
    dir_ = fake::WindowsDir();
    list_ = dir_ + "/CUTTER.DAT";
    std::vector<testlist::Job> jobs;
    for (size_t i = 0; i < c.statuses.size(); ++i) {
      std::string name = "job" + std::to_string(i + 1) + ".plt";
      // In the "already gone" case the first entry names a path that is never written.
      std::string path = i == 0 && !c.firstDataExists ? dir_ + "/" + name : DataFile(name);
      jobs.push_back({c.statuses[i], "COM1:", path, "Job " + std::to_string(i + 1)});
    }
    testlist::Write(list_, jobs);

    // Start-up alone: the jobs left would be output by the job loop next.
    EXPECT_EQ(StartUp(1), 1);
    EXPECT_EQ(Shutdown(), 0);
    // The streamed caption and text are only built when the check fails, that is when Boxes is not
    // empty, so element 0 exists then.
    EXPECT_TRUE(fake::Boxes().empty()) << fake::Boxes()[0].caption << ": " << fake::Boxes()[0].text;
    std::vector<testlist::Job> left = testlist::Read(list_);
    ASSERT_EQ(left.size(), c.entriesLeft);
    if (c.entriesLeft == 0) {
      EXPECT_FALSE(std::filesystem::exists(list_));
    }
    // What is left is the list as it was, without the removed first entry.
    size_t skip = jobs.size() - left.size();
    for (size_t i = 0; i < left.size(); ++i) {
      EXPECT_EQ(left[i].name, jobs[i + skip].name);
      EXPECT_EQ(left[i].status, jobs[i + skip].status);
    }
    EXPECT_EQ(std::filesystem::exists(jobs[0].dataFile), c.firstDataLeft);
    // An interrupted job is not cut again, but its plot data is kept.
    EXPECT_EQ(std::filesystem::exists(dir_ + "/interrupted/job1.plt"),
              c.statuses[0] == 'x' && c.firstDataExists);
    for (size_t i = 1; i < jobs.size(); ++i) EXPECT_TRUE(std::filesystem::exists(jobs[i].dataFile));
    EXPECT_EQ(gRecords, nullptr);
  }
}

TEST_F(StartUpTest, StartUpLoadsLibraryIconsAndClassShutdownReleasesThem) {
  testlist::Write(list_, {{' ', "FILE", DataFile("a.plt"), "A"}});
  ASSERT_EQ(StartUp(77), 1);
  ASSERT_NE(gRecords, nullptr);
  const AppRecord& app = *gRecords->app;
  EXPECT_EQ(app.instance, 77u);
  EXPECT_NE(app.resourceLibrary, nullptr);
  // Busy icon i comes from resource id 400+i and prompt icon i from 500+i; for example, the third
  // busy icon is 402.
  for (int i = 0; i < kBusyIconCount; ++i) EXPECT_EQ(IconResourceId(app.busyIcons[i]), 400u + i);
  for (int i = 0; i < kPromptIconCount; ++i) EXPECT_EQ(IconResourceId(app.promptIcons[i]), 500u + i);
  EXPECT_EQ(gRecords->port->bufferSize, 4096) << "the start values are set";
  EXPECT_EQ(gRecords->job->listEntry.jobName, std::string("A")) << "entry 1 was read";
  EXPECT_EQ(app.mainWindow, nullptr);

  // The main window's class is there for the window to be made.
  WindowHandle w = CreateHiddenWindow(kMainClassName, kMainWindowTitle);
  ASSERT_NE(w, nullptr);
  // StartUp leaves mainWindow null, so the test sets it to the window it made. Shutdown then has a
  // window to close, with a message pending on it.
  gRecords->app->mainWindow = gRecords->app->ownerWindow = w;
  PostWindowMessage(w, kMsgCommand, 333, 0);  // still waiting when the window goes
  EXPECT_EQ(Shutdown(), 0);
  EXPECT_EQ(gRecords, nullptr);
  QueuedMessage left;
  EXPECT_FALSE(PeekQueuedMessage(&left)) << "the quit message was taken";
}

// ReleaseResources nulls each handle it frees. A second call therefore finds nothing to free, and
// Shutdown afterwards still returns 0.
TEST_F(StartUpTest, ReleaseResourcesClearsWhatItReleased) {
  testlist::Write(list_, {{' ', "FILE", DataFile("a.plt"), "A"}});
  ASSERT_EQ(StartUp(1), 1);
  ReleaseResources();
  const AppRecord& app = *gRecords->app;
  EXPECT_EQ(app.resourceLibrary, nullptr);
  for (IconHandle icon : app.busyIcons) EXPECT_EQ(icon, nullptr);
  for (IconHandle icon : app.promptIcons) EXPECT_EQ(icon, nullptr);
  ReleaseResources();  // a second time does nothing
  EXPECT_EQ(Shutdown(), 0);
}

}  // namespace

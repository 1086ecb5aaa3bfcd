// The job loop, the main window with its tray icon, and the job list dialog,
// on the scripted backend. The plot engine is replaced by a scripted one
// (ProcessJob below) that walks the job's paths, pumping messages as the
// real one does, so that clicks and dialog actions land in the middle of a job.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "output/output.h"
#include "platform/fake/fake_faults.h"
#include "platform/api/dialog.h"
#include "platform/api/entry.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/api/profile.h"
#include "platform/api/resources.h"
#include "platform/common/dialog_state.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_dialog.h"
#include "plotdata/plotdata.h"
#include "queue/queue.h"
#include "records/records.h"
#include "records/text_field.h"
#include "shell/shell.h"
#include "tests/support/job_list_file.h"

namespace fs = std::filesystem;

// ---- the scripted engine ----

namespace {

// What the job loop had set up when it called the engine: the job name, port mode and name,
// continuation flag, start position and serial buffer size, plus the number of paths.
struct EngineCall {
  std::string job;
  int16_t portMode;
  std::string portName;
  int32_t continuationJob;
  double startX, startY;
  // port.buffer.size() at the call, compared with the size the shell derives from bufferSize.
  size_t bufferSize;
  int paths;
  bool cancelled;  // stopped by cancelJob
};

// Script and log for ProcessJob; reset to defaults in SetUp and TearDown so no test sees another
// test's hooks or results.
struct ScriptedEngine {
  std::vector<EngineCall> calls;
  // By default 10 pumps of 100 ms: one second of fake time per job.
  int pumpsPerJob = 10;
  uint32_t msPerPump = 100;
  // Called at every pump of a job: (job name, pump number from 1).
  std::function<void(const std::string&, int)> onPump;
  // By job name: the result the job ends with, and the bytes it sends first.
  std::map<std::string, int> results;
  std::map<std::string, int64_t> bytesSent;
};
// Global because ProcessJob gets only the path list and must still reach the script.
ScriptedEngine gEngine;

}  // namespace

// Sits outside the anonymous namespace: it needs external linkage to be the ProcessJob the job
// loop calls. Each step waits, ticks, calls the hook and pumps one message; it ends cancelled,
// with a scripted result, or done when the walk saw any path number.
int ProcessJob(PathRecord* head) {
  JobRecord& job = *gRecords->job;
  PortRecord& port = *gRecords->port;
  // Taken before any pump, so a later cancel still logs what the job started with.
  EngineCall call{std::string(FieldText(job.listEntry.jobName, sizeof job.listEntry.jobName)),
                  port.portMode,
                  std::string(FieldText(port.portName, sizeof port.portName)),
                  job.continuationJob,
                  job.currentX,
                  job.currentY,
                  port.buffer.size(),
                  0,
                  false};
  for (PathRecord* p = head; p; p = p->next) ++call.paths;
  // The scripted bytes count as sent at once, before the first pump, so a stop at any pump finds
  // output already gone; keeping or interrupting the job rests on that count.
  if (auto it = gEngine.bytesSent.find(call.job); it != gEngine.bytesSent.end())
    CountOutputBytes(it->second);
  // 1 while the job runs and back to 0 only on a normal end; a cancelled job returns with it still
  // 1.
  job.plotsLeft = 1;
  int32_t walked = 0;
  for (int i = 1; i <= gEngine.pumpsPerJob; ++i) {
    // Lets fake time run msPerPump, so timers the tests set fire here.
    WaitForEvent(gEngine.msPerPump);
    // Sent, not posted, so the busy tick reaches the owner window at once and the tray animation
    // moves in step with the pumps.
    SendWindowMessage(gRecords->app->ownerWindow, kMsgCommand, kCommandBusyTick, 0);
    if (gEngine.onPump) gEngine.onPump(call.job, i);
    // One message per pump: posted double-clicks and closes are handled here, in the middle of the
    // job.
    PumpMessage();
    // The walk goes on over the caller's list after every message, as the
    // engine's walks do: whatever the message did must have left it alone
    // (the sanitizer build catches a list freed under the walk).
    for (PathRecord* p = head; p; p = p->next) walked += p->number;
    // Read after the pump, so a delete or close handled by this pump's message stops the job at
    // this very step.
    if (gRecords->app->cancelJob) {
      call.cancelled = true;
      gEngine.calls.push_back(call);
      return kJobFailed;
    }
  }
  // The job ends where its last point lies.
  for (PathRecord* p = head; p; p = p->next)
    if (p->lastPoint) {
      // The last path with a last point wins; for a Plot file that is (x, y), such as 1200, 700,
      // which a following CONT job must start from.
      job.currentX = p->lastPoint->x[0];
      job.currentY = p->lastPoint->y[0];
    }
  job.plotsLeft = 0;
  gEngine.calls.push_back(call);
  // A scripted result takes precedence over the walk.
  if (auto it = gEngine.results.find(call.job); it != gEngine.results.end()) return it->second;
  // Every Plot path has number 1, so ten pumps over one path make walked 10 and the job is done;
  // an empty list fails.
  return walked > 0 ? kJobDone : kJobFailed;
}

namespace {

// The control ids of dialog 20000, as the resource test checks them.
constexpr int kListBox = 101;
constexpr int kFront = 102, kDelete = 103, kDeleteAll = 104, kContinue = 105, kClose = 3;

class ShellLoopTest : public ::testing::Test {
 protected:
  // Tests with tables of cases call SetUp again per case, for a clean fake platform and engine log
  // each time; the list is CUTTER.DAT in the fake Windows folder.
  void SetUp() override {
    fake::Reset();
    fake::ClearStatusLines();
    gEngine = ScriptedEngine{};
    dir_ = fake::WindowsDir();
    list_ = dir_ + "/CUTTER.DAT";
  }
  // Closes any dialog and shuts down even when the test already did, so both must bear a second
  // call; no records may remain afterwards.
  void TearDown() override {
    CloseListDialog();
    Shutdown();
    EXPECT_EQ(gRecords, nullptr);
    gEngine = ScriptedEngine{};
  }

  // A plot data file of one path from (0,0) to (x,y) (moved to the origin
  // by the reader, so x and y must be positive), and the wait word.
  std::string Plot(const std::string& name, int32_t x = 1000, int32_t y = 500, int16_t wait = 0) {
    std::string path = dir_ + "/" + name;
    HeaderBlock header{};
    // The wait word travels in the plot file's header; a value of 1 makes the shell ask to
    // continue after the job.
    header.setWaitAfterJob(wait);
    PathRecord* p = NewPath();
    // Number 1 is what ProcessJob adds up; a path numbered 0 would make the job fail.
    p->number = 1;
    const int32_t pts[2][2] = {{0, 0}, {x, y}};
    for (int i = 0; i < 2; ++i) {
      PointRecord* q = NewPoint();
      // The first point is of kind 'M', the second of kind 'L'.
      q->kind = i == 0 ? 'M' : 'L';
      q->x[0] = pts[i][0];
      q->y[0] = pts[i][1];
      AppendPoint(p, q);
    }
    // Bounds are worked out before writing, so the file carries them.
    PathBounds(p);
    EXPECT_EQ(WritePlotFile(path.c_str(), &header, p), 1);
    // After writing, the file is the only copy; the list in memory is freed.
    FreePaths(p);
    return path;
  }

  // Job names in the order the engine was called.
  std::vector<std::string> EngineJobs() const {
    std::vector<std::string> v;
    for (const EngineCall& c : gEngine.calls) v.push_back(c.job);
    return v;
  }
  // Names of the entries now in the list file, in file order; empty once the file is gone.
  std::vector<std::string> ListNames() const {
    std::vector<std::string> v;
    for (const testlist::Job& j : testlist::Read(list_)) v.push_back(j.name);
    return v;
  }
  // The newest open dialog, or null with none open.
  static WindowHandle OpenDialog() {
    std::vector<WindowHandle> open = OpenDialogs();
    return open.empty() ? nullptr : open.back();
  }
  // The lines of the list box as last drawn; empty when no dialog is open or the box has no lines.
  static std::vector<std::string> DialogLines() {
    const DialogState* s = DialogStateOf(OpenDialog());
    if (!s) return {};
    auto it = s->lines.find(kListBox);
    return it == s->lines.end() ? std::vector<std::string>{} : it->second;
  }
  // Posted, not sent, so the double-click is handled at the next PumpMessage, as a real click
  // would be.
  static void DoubleClick() {
    PostWindowMessage(gRecords->app->mainWindow, kTrayCallbackMessage, kTrayIconId,
                      kMsgLButtonDblClk);
  }

  std::string dir_, list_;
};

// ---- job loop ----

TEST_F(ShellLoopTest, PortWordsChooseTheOutput) {
  struct Case {
    const char* word;
    int16_t mode;
    const char* portName;
  };
  // COM words are upper-cased and keep their colon; LPT words lose it; FILE stays FILE; xcom is
  // taken as a COM port and upper-cased.
  const Case cases[] = {
      {"COM1:", kPortModeCom, "COM1:"}, {"com1:", kPortModeCom, "COM1:"},
      {"LPT1:", kPortModeLpt, "LPT1"},  {"lpt2", kPortModeLpt, "LPT2"},
      {"FILE", kPortModeFile, "FILE"},  {"xcom", kPortModeCom, "XCOM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // SetUp again for each case: fresh fake folder, list and engine log.
    SetUp();
    testlist::Write(list_, {{' ', c.word, Plot("a.plt"), "A"}});
    // ProgramEntry(1, 1) runs the whole program; 0 is the exit code of a run that cut every job.
    EXPECT_EQ(ProgramEntry(1, 1), 0);
    ASSERT_EQ(gEngine.calls.size(), 1u);
    EXPECT_EQ(gEngine.calls[0].portMode, c.mode);
    EXPECT_EQ(gEngine.calls[0].portName, c.portName);
    EXPECT_EQ(gEngine.calls[0].continuationJob, 0);
    if (c.mode == kPortModeCom) {
      // The port record's start value 4096 plus 100.
      EXPECT_EQ(gEngine.calls[0].bufferSize, 4096u + 100u);
    }
    EXPECT_FALSE(fs::exists(list_)) << "the finished job's entry is removed";
    EXPECT_FALSE(fs::exists(dir_ + "/a.plt")) << "with its plot data file";
    EXPECT_TRUE(fake::Boxes().empty());
  }
}

TEST_F(ShellLoopTest, SerialBufferIsSizedSafelyFromAnyBufferSize) {
  // Option GB of an earlier job may leave 0, a negative or a huge size.
  const struct {
    int32_t bufferSize;
    size_t expected;
  } cases[] = {{0, 100}, {-5000, 100}, {1, 101}, {20000, 20100},
               {INT32_MAX, (1u << 20) + 100}};  // the writer grows it when needed
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bufferSize);
    SetUp();
    testlist::Write(list_, {{' ', "COM2:", Plot("a.plt"), "A"}});
    // StartUp and CreateMainWindow are called apart so bufferSize can be set between them, after
    // the records are filled and before the loop sizes the buffer.
    ASSERT_EQ(StartUp(1), 1);
    gRecords->port->bufferSize = c.bufferSize;
    ASSERT_NE(CreateMainWindow(1), nullptr);
    EXPECT_EQ(RunJobLoop(), kExitDone);
    ASSERT_EQ(gEngine.calls.size(), 1u);
    // 0 and negative sizes give only the extra 100 bytes; INT32_MAX is held to 1 MiB plus 100.
    EXPECT_EQ(gEngine.calls[0].bufferSize, c.expected);
    // Shut down per case, since SetUp runs again for the next one.
    Shutdown();
  }
}

TEST_F(ShellLoopTest, ClosAsTheOnlyEntryEndsTheProgram) {
  testlist::Write(list_, {{' ', "CLOS", "", "Close"}});
  // CLOS ends the run without starting the engine and is removed, so no list file remains.
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  EXPECT_TRUE(gEngine.calls.empty());
  EXPECT_FALSE(fs::exists(list_));
  EXPECT_TRUE(fake::Boxes().empty());
}

// A lower-case clos in the middle is recognised, removed and skipped; B still runs after it.
TEST_F(ShellLoopTest, ClosBetweenJobsIsRemovedAndTheNextJobFollows) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"},
                          {' ', "clos", "", "Close"},
                          {' ', "LPT1", Plot("b.plt"), "B"}});
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(fs::exists(list_));
}

TEST_F(ShellLoopTest, ContinuationJobStartsWhereThePreviousJobEnded) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt", 1200, 700), "A"},
                          {' ', "CONT", Plot("b.plt", 300, 200), "B"},
                          {' ', "FILE", Plot("c.plt"), "C"}});
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  ASSERT_EQ(gEngine.calls.size(), 3u);
  EXPECT_EQ(gEngine.calls[0].startX, 0.0);
  EXPECT_EQ(gEngine.calls[1].continuationJob, 1);
  // A ended at its Plot point, (1200, 700), and CONT B starts there with A's port mode; C, a plain
  // job, starts from 0 again.
  EXPECT_EQ(gEngine.calls[1].startX, 1200.0);
  EXPECT_EQ(gEngine.calls[1].startY, 700.0);
  EXPECT_EQ(gEngine.calls[1].portMode, kPortModeFile) << "the port mode carries over";
  EXPECT_EQ(gEngine.calls[2].continuationJob, 0);
  EXPECT_EQ(gEngine.calls[2].startX, 0.0);
  EXPECT_EQ(gEngine.calls[2].startY, 0.0);
}

TEST_F(ShellLoopTest, MissingPlotDataIsReportedAndTheNextJobFollows) {
  testlist::Write(list_, {{' ', "FILE", dir_ + "/gone.plt", "Gone"},
                          {' ', "FILE", Plot("b.plt"), "B"}});
  // Nothing to cut and nothing to keep: the entry goes, but the run says so.
  EXPECT_EQ(ProgramEntry(1, 1), kExitJobKept);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "Unable to open datafile");
  EXPECT_EQ(fake::Boxes()[0].caption, "");
  EXPECT_EQ(fake::Boxes()[0].style, kMbOk | kMbIconExclamation);
  EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"B"}));
  EXPECT_FALSE(fs::exists(list_));
}

// USB1 is no port word; the cutter.ini key USB1 set beforehand must be gone afterwards.
TEST_F(ShellLoopTest, UnknownPortWordKeepsTheEntryAndEndsTheProgram) {
  testlist::Write(list_, {{' ', "USB1", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
  ProfileWriteString("cutter.ini", "CUTTING", "USB1", "7");
  ProfileWriteString("cutter.ini", "CUTTING", "LASTPROCESSNUMBER", "7");
  EXPECT_EQ(ProgramEntry(1, 1), kExitJobKept);
  EXPECT_TRUE(gEngine.calls.empty());
  ASSERT_EQ(fake::Boxes().size(), 2u);
  // The expected box text and caption are strings 2 and 1 of the resource library, loaded the way
  // the program loads them.
  ModuleHandle lib = LoadResourceLibrary(kResourceLibraryName);
  char text[128], caption[128];
  LoadResourceString(lib, 2, text, sizeof text);
  LoadResourceString(lib, 1, caption, sizeof caption);
  FreeResourceLibrary(lib);
  EXPECT_EQ(fake::Boxes()[0].text, text);
  EXPECT_EQ(fake::Boxes()[0].caption, caption);
  EXPECT_EQ(fake::Boxes()[0].style, kMbOk | kMbIconExclamation);
  // A second box tells that the job was not cut.
  EXPECT_EQ(fake::Boxes()[1].caption, "Job not cut");
  std::vector<testlist::Job> left = testlist::Read(list_);
  ASSERT_EQ(left.size(), 2u) << "the job and its plot data stay";
  EXPECT_EQ(left[0].name, "A");
  EXPECT_EQ(left[0].status, ' ');
  EXPECT_TRUE(fs::exists(dir_ + "/a.plt"));
  // ProfileGetString gives its default because the key was removed.
  EXPECT_EQ(ProfileGetString("cutter.ini", "CUTTING", "USB1", "absent"), "absent");
}

// At A's first pump the list file shows A marked 'x' as running and B still blank.
TEST_F(ShellLoopTest, TheRunningEntryIsMarkedAndTheRestWait) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
  std::vector<char> marks;
  gEngine.onPump = [&](const std::string& job, int pump) {
    if (job == "A" && pump == 1)
      for (const testlist::Job& j : testlist::Read(list_)) marks.push_back(j.status);
  };
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  EXPECT_EQ(marks, (std::vector<char>{'x', ' '}));
}

TEST_F(ShellLoopTest, ClosingTheWindowStopsTheJob) {
  // Stopped before anything was sent, the job waits first for the next
  // start; stopped after bytes went out, it is not cut again by itself and
  // its plot data file is kept with the interrupted jobs.
  for (int64_t sent : {int64_t{0}, int64_t{100}}) {
    SCOPED_TRACE(sent);
    SetUp();
    testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
    gEngine.bytesSent["A"] = sent;
    gEngine.onPump = [&](const std::string&, int pump) {
      // At the third pump of each job a close is posted to the outside event window.
      if (pump == 3) PostWindowMessage(fake::OutsideEventWindow(), kMsgClose, 0, 0);
    };
    // The bytes sent decide: none gives kExitJobKept, some give kExitInterrupted.
    EXPECT_EQ(ProgramEntry(1, 1), sent ? kExitInterrupted : kExitJobKept);
    ASSERT_EQ(gEngine.calls.size(), 1u);
    EXPECT_TRUE(gEngine.calls[0].cancelled);
    std::vector<testlist::Job> left = testlist::Read(list_);
    if (sent) {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].name, "B");
      EXPECT_TRUE(fs::exists(dir_ + "/interrupted/a.plt"));
    } else {
      ASSERT_EQ(left.size(), 2u);
      EXPECT_EQ(left[0].status, ' ');
      EXPECT_TRUE(fs::exists(dir_ + "/a.plt"));
    }
    ASSERT_FALSE(fake::TrayCalls().empty());
    EXPECT_EQ(fake::TrayCalls().back().op, kTrayDelete) << "the tray icon is removed";
    Shutdown();
  }
}

TEST_F(ShellLoopTest, CloseWhileThePlotDataIsReadSkipsTheJob) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
  // The first message poll of the run is in the reader's walk over the paths.
  fake::AtPoll(1, [] { PostWindowMessage(fake::OutsideEventWindow(), kMsgClose, 0, 0); });
  EXPECT_EQ(ProgramEntry(1, 1), kExitJobKept);
  EXPECT_TRUE(gEngine.calls.empty()) << "nothing is sent after the close";
  std::vector<testlist::Job> left = testlist::Read(list_);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].status, ' ') << "nothing was sent: the job waits for the next start";
}

// ---- failed jobs and a list that cannot be changed ----

TEST_F(ShellLoopTest, AFailedJobIsKeptAndTold) {
  // Each case pairs a failure result with a byte count; the count alone decides between keeping
  // the job in the list, which stops the run, and moving it to the interrupted jobs, which lets
  // the run go on.
  const struct {
    const char* what;
    int result;
    int64_t sent;
    int exitCode;
  } cases[] = {
      {"failed before output", kJobFailed, 0, kExitJobKept},
      {"no device text", kJobNoDeviceText, 0, kExitJobKept},
      {"failed after output", kJobFailed, 4096, kExitInterrupted},
      {"no working copy after output", kJobNoWorkingCopy, 1, kExitInterrupted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const std::string a = Plot("a.plt");
    testlist::Write(list_, {{' ', "COM1:", a, "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
    gEngine.results["A"] = c.result;
    gEngine.bytesSent["A"] = c.sent;
    EXPECT_EQ(ProgramEntry(1, 1), c.exitCode);
    std::vector<testlist::Job> left = testlist::Read(list_);
    ASSERT_FALSE(fake::Boxes().empty());
    if (c.sent == 0) {
      EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"A"})) << "the run stops at the failure";
      ASSERT_EQ(left.size(), 2u);
      EXPECT_EQ(left[0].name, "A");
      EXPECT_EQ(left[0].status, ' ') << "unmarked: the next start tries it again";
      EXPECT_TRUE(fs::exists(a));
      EXPECT_EQ(fake::Boxes().back().caption, "Job not cut");
    } else {
      EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"A", "B"})) << "the next job follows";
      EXPECT_TRUE(left.empty()) << "A is never cut again by itself";
      EXPECT_FALSE(fs::exists(a));
      const std::string kept = dir_ + "/interrupted/a.plt";
      EXPECT_TRUE(fs::exists(kept));
      // The entry file beside it restores the job's name and port word.
      std::ifstream in(kept + ".entry", std::ios::binary);
      // Reads the whole entry file through stream iterators.
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      // Exactly one entry's bytes, copied into a JobListEntry below.
      ASSERT_EQ(bytes.size(), kJobListEntrySize);
      JobListEntry e;
      std::memcpy(&e, bytes.data(), sizeof e);
      EXPECT_EQ(e.status, ' ');
      EXPECT_STREQ(e.port, "COM1:");
      EXPECT_STREQ(e.jobName, "A");
      // The entry's data file name points at the kept file, not at the old path.
      EXPECT_EQ(std::string(e.dataFileName), kept);
      EXPECT_EQ(fake::Boxes().back().caption, "Job interrupted");
      EXPECT_FALSE(fs::exists(list_));
    }
    Shutdown();
  }
}

// A is interrupted after output and B kept without output: the run ends with kExitInterrupted and
// only B stays listed.
TEST_F(ShellLoopTest, TheRunEndsWithTheWorstOfItsFailures) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
  gEngine.results["A"] = kJobFailed;
  gEngine.bytesSent["A"] = 10;  // partly sent: kept, the run goes on
  gEngine.results["B"] = kJobFailed;  // nothing sent: B waits, the run stops
  EXPECT_EQ(ProgramEntry(1, 1), kExitInterrupted);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"B"}));
  EXPECT_TRUE(fs::exists(dir_ + "/interrupted/a.plt"));
}

// An older a.plt already sits in interrupted; the new one gets -2 before the extension, with its
// .entry beside it.
TEST_F(ShellLoopTest, InterruptedJobsOfTheSameNameAreNumbered) {
  fs::create_directories(dir_ + "/interrupted");
  std::ofstream(dir_ + "/interrupted/a.plt") << "older";
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"}});
  gEngine.results["A"] = kJobFailed;
  gEngine.bytesSent["A"] = 10;
  EXPECT_EQ(ProgramEntry(1, 1), kExitInterrupted);
  std::ifstream older(dir_ + "/interrupted/a.plt");
  std::string text((std::istreambuf_iterator<char>(older)), {});
  EXPECT_EQ(text, "older") << "an older interrupted job is not replaced";
  EXPECT_TRUE(fs::exists(dir_ + "/interrupted/a-2.plt"));
  EXPECT_TRUE(fs::exists(dir_ + "/interrupted/a-2.plt.entry"));
}

TEST_F(ShellLoopTest, AJobQueuedAgainFromTheInterruptedJobsIsKeptAgain) {
  // Queued again with its plot data file where the last stop kept it, then
  // stopped once more: the file is kept under a new name with its entry,
  // not removed with the finished entry.
  fs::create_directories(dir_ + "/interrupted");
  // The plot file is created inside interrupted, so the list entry points there.
  testlist::Write(list_, {{' ', "FILE", Plot("interrupted/a.plt"), "A"}});
  gEngine.results["A"] = kJobFailed;
  gEngine.bytesSent["A"] = 10;
  EXPECT_EQ(ProgramEntry(1, 1), kExitInterrupted);
  EXPECT_TRUE(fs::exists(dir_ + "/interrupted/a-2.plt"));
  EXPECT_TRUE(fs::exists(dir_ + "/interrupted/a-2.plt.entry"));
  EXPECT_TRUE(ListNames().empty());
}

// An 'x' found at start marks a job that was running when the last run ended: it is moved to
// interrupted with its entry and not cut again, and B runs.
TEST_F(ShellLoopTest, AnEntryLeftMarkedAtStartKeepsItsPlotData) {
  const std::string a = Plot("a.plt");
  testlist::Write(list_, {{'x', "FILE", a, "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
  EXPECT_EQ(ProgramEntry(1, 1), kExitDone);
  EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"B"})) << "the interrupted job is not cut again";
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(dir_ + "/interrupted/a.plt"));
  EXPECT_TRUE(fs::exists(dir_ + "/interrupted/a.plt.entry"));
}

// A CONT with no job before it has no position to go on from; it is left unmarked and the run ends
// with the job kept.
TEST_F(ShellLoopTest, AContinuationWithNothingBeforeItIsKept) {
  testlist::Write(list_, {{' ', "CONT", Plot("a.plt"), "A"}});
  EXPECT_EQ(ProgramEntry(1, 1), kExitJobKept);
  EXPECT_TRUE(gEngine.calls.empty());
  std::vector<testlist::Job> left = testlist::Read(list_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].status, ' ');
}

// A job list that cannot be changed must never make the loop cut a job twice:
// a mark that cannot be set keeps the job from starting; a finished entry
// that cannot be removed stops the run. Each fault is one that a read-only
// folder or file, a full disk or a lock that cannot be had gives.
TEST_F(ShellLoopTest, AListThatCannotBeChangedStopsTheRunWithoutCuttingTwice) {
  // Each fault hits one file operation on one file; cut is how many jobs started before the run
  // stopped.
  const struct {
    const char* what;
    FileOperation op;
    const char* file;
    int err;
    size_t cut;  // jobs started
  } cases[] = {
      {"mark refused (read-only list)", FileOperation::kWrite, "CUTTER.DAT", EROFS, 0},
      {"list not opened for writing", FileOperation::kOpen, "CUTTER.DAT", EACCES, 0},
      {"lock file not opened", FileOperation::kOpen, "CUTTER.LCK", EACCES, 0},
      {"rewrite not created (read-only folder)", FileOperation::kCreate, "CUTTER.TMP", EROFS, 1},
      {"rewrite not written (full disk)", FileOperation::kWrite, "CUTTER.TMP", ENOSPC, 1},
      {"rewrite not renamed", FileOperation::kRename, "CUTTER.TMP", EACCES, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
    // The start-up's own look at the list reads only; the fault waits for
    // the first change (or, for the open, the loop's first open).
    const int nth = c.op == FileOperation::kOpen && std::string(c.file) == "CUTTER.DAT" ? 2 : 1;
    // The nth such operation on that file fails with errno err.
    fake::FailFileOp(c.op, c.file, c.err, nth, 1000);
    EXPECT_EQ(ProgramEntry(1, 1), kExitListFailed);
    // Faults on the mark or on opening stop the run before A; faults on the rewrite that removes
    // A's finished entry come after A was cut.
    EXPECT_EQ(gEngine.calls.size(), c.cut);
    EXPECT_FALSE(fake::Boxes().empty()) << "the failure is told";
    // Both plot files remain whatever the fault.
    EXPECT_TRUE(fs::exists(dir_ + "/a.plt")) << "nothing is lost";
    EXPECT_TRUE(fs::exists(dir_ + "/b.plt"));
    Shutdown();

    // Once the cause is gone, the next start goes on without cutting A again
    // when it was cut.
    fake::ClearFileFaults();
    gEngine.calls.clear();
    // The second start, with the faults cleared, must finish the list.
    EXPECT_EQ(ProgramEntry(1, 1), kExitDone);
    // If A was cut in the first run, only B may run now.
    const std::vector<std::string> next =
        c.cut ? std::vector<std::string>{"B"} : std::vector<std::string>{"A", "B"};
    EXPECT_EQ(EngineJobs(), next);
    EXPECT_FALSE(fs::exists(list_));
    Shutdown();
  }
}

TEST_F(ShellLoopTest, WithoutAUserTheContinueWaitTakesTheBatchAnswer) {
  for (int answer : {kIdYes, kIdNo}) {
    SCOPED_TRACE(answer);
    SetUp();
    // No user can answer, so the question box after A takes the answer set by AnswerNextBox.
    fake::SetUserCanAnswer(false);
    // Wait word 1 on A makes the shell ask after A whether to go on.
    testlist::Write(list_, {{' ', "FILE", Plot("a.plt", 1000, 500, 1), "A"},
                            {' ', "FILE", Plot("b.plt"), "B"}});
    fake::AnswerNextBox(answer);
    EXPECT_EQ(ProgramEntry(1, 1), kExitDone);
    const std::vector<std::string> cut =
        answer == kIdYes ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"A"};
    EXPECT_EQ(EngineJobs(), cut);
    ASSERT_FALSE(fake::Boxes().empty());
    EXPECT_EQ(fake::Boxes()[0].text, "Continue ?");
    // In this mode the tray never shows the question.
    for (const fake::Tray& t : fake::TrayCalls()) EXPECT_NE(t.tip, "Cutter: Continue ?");
    if (answer == kIdNo) {
      // On No, B stays in the list for the next start.
      EXPECT_EQ(ListNames(), (std::vector<std::string>{"B"}));
    }
    Shutdown();
  }
}

TEST_F(ShellLoopTest, TheOpenDialogFollowsTheListAndActsOnTheJobItShowed) {
  const std::string b = Plot("b.plt"), c = Plot("c.plt"), d = Plot("d.plt");
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", b, "B"}, {' ', "FILE", c, "C"}});
  std::vector<std::string> whileB, afterDelete;
  gEngine.onPump = [&](const std::string& job, int pump) {
    // Opens the dialog while A runs.
    if (job == "A" && pump == 1) DoubleClick();
    if (job == "B" && pump == 1) whileB = DialogLines();  // A's removal redrew the lines
    if (job == "B" && pump == 2) {
      ASSERT_NE(OpenDialog(), nullptr);
      ASSERT_TRUE(UserSelectLines(OpenDialog(), kListBox, {1}));  // "  C"
      // Another program changes the list behind the dialog: D comes before C.
      testlist::Write(list_, {{'x', "FILE", b, "B"}, {' ', "FILE", d, "D"}, {' ', "FILE", c, "C"}});
      // Delete must remove C, the job the selected line showed, though the list file now has D at
      // that position.
      ASSERT_TRUE(UserPressButton(OpenDialog(), kDelete));
      afterDelete = DialogLines();
      ASSERT_TRUE(UserPressButton(OpenDialog(), kClose));
    }
  };
  EXPECT_EQ(ProgramEntry(1, 1), kExitDone);
  // '*' marks the running entry, two blanks a waiting one.
  EXPECT_EQ(whileB, (std::vector<std::string>{"* B", "  C"}));
  EXPECT_EQ(afterDelete, (std::vector<std::string>{"* B", "  D"})) << "C went, as the user saw it";
  // B finishes and D follows; C's plot file is gone with its entry.
  EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"A", "B", "D"}));
  EXPECT_FALSE(fs::exists(c));
}

TEST_F(ShellLoopTest, TheOpenDialogFollowsChangesOfOtherProgramsAndDeletesOnlyWhatItShowed) {
  const std::string a = Plot("a.plt"), b = Plot("b.plt"), c = Plot("c.plt"), e = Plot("e.plt"),
                    f = Plot("f.plt");
  testlist::Write(list_, {{' ', "FILE", a, "A"}, {' ', "FILE", b, "B"}, {' ', "FILE", c, "C"}});
  // At 100 ms a pump, A runs 4 s, long enough for the dialog to look at the list again.
  gEngine.pumpsPerJob = 40;  // 100 ms each
  std::vector<std::string> soon, later;
  gEngine.onPump = [&](const std::string& job, int pump) {
    if (job != "A") return;
    if (pump == 2) DoubleClick();
    // bladerun-queue elsewhere: C removed, E queued.
    if (pump == 4)
      testlist::Write(list_, {{'x', "FILE", a, "A"}, {' ', "FILE", b, "B"}, {' ', "FILE", e, "E"}});
    // 100 ms after the change: the dialog has not yet looked again.
    if (pump == 5) soon = DialogLines();
    // 1.6 s after the change the lines have caught up.
    if (pump == 20) later = DialogLines();
    if (pump == 21) {
      // F is queued after the lines were last drawn: "Delete all" leaves it.
      testlist::Write(list_, {{'x', "FILE", a, "A"},
                              {' ', "FILE", b, "B"},
                              {' ', "FILE", e, "E"},
                              {' ', "FILE", f, "F"}});
      ASSERT_NE(OpenDialog(), nullptr);
      // Delete all removes the entries the dialog last drew, A (stopping it), B and E, but leaves
      // F, queued after that drawing.
      ASSERT_TRUE(UserPressButton(OpenDialog(), kDeleteAll));
    }
  };
  EXPECT_EQ(ProgramEntry(1, 1), kExitDone);
  EXPECT_EQ(later, (std::vector<std::string>{"* A", "  B", "  E"}));
  EXPECT_NE(soon, later) << "looked at about once a second, not at every tick";
  // A is cancelled and F is cut after it.
  EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"A", "F"}));
  EXPECT_TRUE(gEngine.calls[0].cancelled);
  for (const std::string& gone : {a, b, e}) EXPECT_FALSE(fs::exists(gone)) << gone;
}

// ---- the dialog during a job ----

TEST_F(ShellLoopTest, DeletingTheRunningJobStopsItAndTheNextJobStarts) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"},
                          {' ', "FILE", Plot("b.plt"), "B"},
                          {' ', "FILE", Plot("c.plt"), "C"}});
  // Stays -1 unless the hook reaches pump 4.
  int32_t cancelBeforeClose = -1;
  gEngine.onPump = [&](const std::string& job, int pump) {
    if (job != "A") return;
    if (pump == 2) DoubleClick();
    if (pump == 4) {
      ASSERT_NE(OpenDialog(), nullptr);
      EXPECT_EQ(DialogLines(), (std::vector<std::string>{"* A", "  B", "  C"}));
      ASSERT_TRUE(UserSelectLines(OpenDialog(), kListBox, {0}));
      // Deleting the running line A sets cancelJob at once, and the redrawn lines drop it.
      ASSERT_TRUE(UserPressButton(OpenDialog(), kDelete));
      cancelBeforeClose = gRecords->app->cancelJob;
      EXPECT_EQ(DialogLines(), (std::vector<std::string>{"  B", "  C"}));
      ASSERT_TRUE(UserPressButton(OpenDialog(), kClose));
    }
  };
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  EXPECT_EQ(cancelBeforeClose, 1) << "the running job stops before the dialog closes";
  ASSERT_EQ(gEngine.calls.size(), 3u);
  EXPECT_TRUE(gEngine.calls[0].cancelled);
  EXPECT_EQ(gEngine.calls[0].job, "A");
  // The cancel must be cleared before B starts, or B would stop at its first pump.
  EXPECT_FALSE(gEngine.calls[1].cancelled) << "the next job is not hit by the old cancel";
  EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(fs::exists(list_));
}

TEST_F(ShellLoopTest, EmptyingTheListStopsTheJobAndEndsTheLoop) {
  // Delete all, then Delete with every line selected; both must empty the list and end the loop
  // after A.
  for (int button : {kDeleteAll, kDelete}) {
    SCOPED_TRACE(button);
    SetUp();
    testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"},
                            {' ', "FILE", Plot("b.plt"), "B"},
                            {' ', "FILE", Plot("c.plt"), "C"}});
    gEngine.onPump = [&](const std::string&, int pump) {
      if (pump == 1) DoubleClick();
      if (pump == 3 && OpenDialog()) {
        if (button == kDelete) {
          ASSERT_TRUE(UserSelectLines(OpenDialog(), kListBox, {0, 1, 2}));
        }
        ASSERT_TRUE(UserPressButton(OpenDialog(), button));
        // Closes the dialog only if it is still open after the button.
        if (OpenDialog()) UserPressButton(OpenDialog(), kClose);
      }
    };
    EXPECT_EQ(ProgramEntry(1, 1), 0);
    EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(gEngine.calls[0].cancelled);
    EXPECT_FALSE(fs::exists(list_)) << "selecting every line and deleting removes the list";
    for (const char* f : {"a.plt", "b.plt", "c.plt"}) EXPECT_FALSE(fs::exists(dir_ + "/" + f)) << f;
  }
}

TEST_F(ShellLoopTest, ClosingTheDialogWithoutDeletingLeavesTheJobRunning) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
  gEngine.onPump = [&](const std::string& job, int pump) {
    if (job == "A" && pump == 1) DoubleClick();
    if (job == "A" && pump == 3) {
      ASSERT_NE(OpenDialog(), nullptr);
      ASSERT_TRUE(UserPressButton(OpenDialog(), kClose));
    }
    // Two pumps after Close: no cancel and continueGiven set.
    if (job == "A" && pump == 5) {
      EXPECT_EQ(gRecords->app->cancelJob, 0);
      EXPECT_EQ(gRecords->app->continueGiven, 1);
    }
  };
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  ASSERT_EQ(gEngine.calls.size(), 2u);
  EXPECT_FALSE(gEngine.calls[0].cancelled);
}

TEST_F(ShellLoopTest, FrontButtonStaysOffWhileTheFirstJobRuns) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"},
                          {' ', "FILE", Plot("b.plt"), "B"},
                          {' ', "FILE", Plot("c.plt"), "C"}});
  gEngine.onPump = [&](const std::string& job, int pump) {
    if (job == "A" && pump == 1) DoubleClick();
    if (job == "A" && pump == 3) {
      WindowHandle d = OpenDialog();
      ASSERT_NE(d, nullptr);
      // Nothing selected yet: Front and Delete are both off.
      EXPECT_FALSE(DialogItemEnabled(d, kFront));
      EXPECT_FALSE(DialogItemEnabled(d, kDelete));
      ASSERT_TRUE(UserSelectLines(d, kListBox, {2}));
      EXPECT_FALSE(DialogItemEnabled(d, kFront)) << "no job may go before the running one";
      // A selection enables Delete; Front stays off while a job runs.
      EXPECT_TRUE(DialogItemEnabled(d, kDelete));
      // Pressing a disabled button fails and changes nothing.
      EXPECT_FALSE(UserPressButton(d, kFront));
      ASSERT_TRUE(UserPressButton(d, kClose));
    }
  };
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ShellLoopTest, NoSecondDialogWhileOneIsOpen) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "A"}});
  size_t openAfterSecond = 0;
  gEngine.onPump = [&](const std::string&, int pump) {
    // Double-clicks at pumps 1 and 3; the second must not open another dialog.
    if (pump == 1 || pump == 3) DoubleClick();
    if (pump == 5) {
      openAfterSecond = OpenDialogs().size();
      // Closed so the job ends normally.
      UserPressButton(OpenDialog(), kClose);
    }
  };
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  EXPECT_EQ(openAfterSecond, 1u);
}

// ---- the continue wait ----

TEST_F(ShellLoopTest, ContinueWaitBlinksUntilADoubleClick) {
  // Wait word 1 on A makes the shell wait for the user after A, since B follows.
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt", 1000, 500, 1), "A"},
                          {' ', "FILE", Plot("b.plt"), "B"}});
  uint32_t jobAEnd = 0;
  gEngine.onPump = [&](const std::string& job, int pump) {
    // Pump 10 is A's last, so jobAEnd is about when the wait begins.
    if (job == "A" && pump == 10) {
      jobAEnd = fake::Now();
      // The user answers 5 s later, through the dialog.
      fake::At(jobAEnd + 5000, [] { DoubleClick(); });
      fake::At(jobAEnd + 5300, [] {
        // Continue is pressed 300 ms after the double-click opened the dialog.
        if (OpenDialog()) UserPressButton(OpenDialog(), kContinue);
      });
    }
  };
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  EXPECT_EQ(EngineJobs(), (std::vector<std::string>{"A", "B"}));

  // The prompt icons alternate, 500 and 501, at most once per 800 ms, with the question.
  std::vector<unsigned> prompt;
  for (const fake::Tray& t : fake::TrayCalls())
    if (t.tip == "Cutter: Continue ?") prompt.push_back(t.iconId);
  // 5 s with at most one change per 800 ms gives about six prompt calls; 5 to 7 allows for where
  // the first and last fall.
  ASSERT_GE(prompt.size(), 5u) << "5 s of blinking";
  EXPECT_LE(prompt.size(), 7u);
  // The icons alternate starting with 500.
  for (size_t i = 0; i < prompt.size(); ++i) EXPECT_EQ(prompt[i], i % 2 == 0 ? 500u : 501u) << i;

  // The first busy tick of job B puts the busy icon and B's tip up.
  const auto& calls = fake::TrayCalls();
  size_t lastPrompt = 0;
  // Index of the last prompt call in the tray log.
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].tip == "Cutter: Continue ?") lastPrompt = i;
  ASSERT_LT(lastPrompt + 1, calls.size());
  EXPECT_EQ(calls[lastPrompt + 1].op, kTrayModify);
  EXPECT_EQ(calls[lastPrompt + 1].tip, "B on FILE") << "the tip names the job being cut";
  // Any busy frame from 401 to 408 is accepted, since where the cycle stands depends on timing.
  EXPECT_GE(calls[lastPrompt + 1].iconId, 401u);
  EXPECT_LE(calls[lastPrompt + 1].iconId, 408u);
}

TEST_F(ShellLoopTest, NoWaitAfterTheLastJob) {
  // Wait word 1 on the last job asks nothing, as no job follows.
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt", 1000, 500, 1), "A"}});
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  for (const fake::Tray& t : fake::TrayCalls()) EXPECT_NE(t.tip, "Cutter: Continue ?");
}

// ---- the main window ----

class MainWindowTest : public ShellLoopTest {
 protected:
  // Sets up the list and the main window without running the loop, so the test drives ticks and
  // clicks itself.
  void Start(std::vector<testlist::Job> jobs) {
    testlist::Write(list_, jobs);
    ASSERT_EQ(StartUp(1), 1);
    ASSERT_NE(CreateMainWindow(1), nullptr);
  }
  size_t Modifies() const {
    size_t n = 0;
    for (const fake::Tray& t : fake::TrayCalls()) n += t.op == kTrayModify;
    return n;
  }
  // Sent, so the command is handled before Tick returns.
  static void Tick(uintptr_t command) {
    SendWindowMessage(gRecords->app->mainWindow, kMsgCommand, command, 0);
  }
};

TEST_F(MainWindowTest, CreationAddsTheTrayIconWithTheFirstJobsTip) {
  Start({{' ', "COM1:", Plot("a.plt"), "Shop sign"}});
  ASSERT_EQ(fake::TrayCalls().size(), 1u);
  const fake::Tray& add = fake::TrayCalls()[0];
  EXPECT_EQ(add.op, kTrayAdd);
  EXPECT_EQ(add.id, kTrayIconId);
  EXPECT_EQ(add.callbackMessage, kTrayCallbackMessage);
  EXPECT_EQ(add.iconId, 400u);
  // The tip is the job name, " on ", and the port word.
  EXPECT_EQ(add.tip, "Shop sign on COM1:");
  Shutdown();
  ASSERT_FALSE(fake::TrayCalls().empty());
  EXPECT_EQ(fake::TrayCalls().back().op, kTrayDelete);
  // Shutdown removes the icon, with the plain "Cutter" tip.
  EXPECT_EQ(fake::TrayCalls().back().tip, "Cutter");
}

TEST_F(MainWindowTest, TenBusyTicksWithin800MsChangeTheIconOnce) {
  Start({{' ', "FILE", Plot("a.plt"), "A"}});
  // The clock moves 1000 ms first, so the first tick falls past the 800 ms gate after the icon was
  // added.
  fake::AdvanceClock(1000);
  // Ten ticks 70 ms apart span 630 ms, within one 800 ms period, so only the first changes the
  // icon.
  for (int i = 0; i < 10; ++i) {
    Tick(kCommandBusyTick);
    fake::AdvanceClock(70);
  }
  EXPECT_EQ(Modifies(), 1u);
  EXPECT_EQ(fake::TrayCalls().back().iconId, 400u) << "the first tick shows frame 0";
  // Then one frame per 800 ms: 401 ... 408, 401.
  std::vector<unsigned> frames;
  for (int i = 0; i < 9; ++i) {
    fake::AdvanceClock(800);
    Tick(kCommandBusyTick);
    frames.push_back(fake::TrayCalls().back().iconId);
  }
  // Frames cycle 401 to 408 and wrap to 401; 400 appears only at the first tick.
  EXPECT_EQ(frames, (std::vector<unsigned>{401, 402, 403, 404, 405, 406, 407, 408, 401}));
}

TEST_F(MainWindowTest, FirstBusyTickAfterBlinkingRestoresTheJobTip) {
  Start({{' ', "FILE", Plot("a.plt"), "A"}});
  // Three prompt ticks 800 ms apart show 500, 501, 500.
  for (int i = 0; i < 3; ++i) {
    fake::AdvanceClock(800);
    Tick(kCommandPromptTick);
  }
  EXPECT_EQ(fake::TrayCalls().back().tip, "Cutter: Continue ?");
  EXPECT_EQ(fake::TrayCalls().back().iconId, 500u);
  fake::AdvanceClock(800);
  Tick(kCommandBusyTick);
  EXPECT_EQ(fake::TrayCalls().back().tip, "A on FILE");
  EXPECT_EQ(fake::TrayCalls().back().iconId, 400u);
}

TEST_F(MainWindowTest, DoubleClickWithNoJobWaitingOpensTheDialogAndClosingLeavesCancelClear) {
  Start({{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
  // Sent with a plain click instead of a double-click.
  SendWindowMessage(gRecords->app->mainWindow, kTrayCallbackMessage, kTrayIconId, 0x0201);
  EXPECT_EQ(OpenDialog(), nullptr) << "a single click does nothing";
  DoubleClick();
  // The double-click was posted, so one pump handles it.
  PumpMessage();
  WindowHandle d = OpenDialog();
  ASSERT_NE(d, nullptr);
  const DialogState* s = DialogStateOf(d);
  EXPECT_TRUE(s->topmost);
  // A 260 by 170 dialog on the 1024 by 768 fake screen: x is 764 / 2 = 382, and y a third of the
  // spare height, 598 / 3 = 199.
  EXPECT_EQ(s->x, (1024 - 260) / 2);
  EXPECT_EQ(s->y, (768 - 170) / 3);
  EXPECT_TRUE(DialogItemEnabled(d, kDeleteAll));
  EXPECT_FALSE(DialogItemEnabled(d, kFront));
  EXPECT_FALSE(DialogItemEnabled(d, kDelete));
  // listDialogOpen is 1 while the dialog is open and 0 once Close was pressed.
  EXPECT_EQ(listDialogOpen, 1);
  ASSERT_TRUE(UserPressButton(d, kClose));
  EXPECT_EQ(listDialogOpen, 0);
  PumpMessage();  // the dialog's end reaches the window
  EXPECT_EQ(gRecords->app->cancelJob, 0);
  // Closing without a deletion leaves cancel clear and sets continueGiven.
  EXPECT_EQ(gRecords->app->continueGiven, 1);
}

TEST_F(MainWindowTest, DialogOnASmallScreenSitsAtTheCorner) {
  // The screen is smaller than the dialog, so the spare space is negative and the dialog is put at
  // 0, 0.
  fake::SetScreenSize(200, 100);
  Start({{' ', "FILE", Plot("a.plt"), "A"}});
  DoubleClick();
  PumpMessage();
  ASSERT_NE(OpenDialog(), nullptr);
  EXPECT_EQ(DialogStateOf(OpenDialog())->x, 0);
  EXPECT_EQ(DialogStateOf(OpenDialog())->y, 0);
  // Restores the screen size the other tests expect.
  fake::SetScreenSize(1024, 768);
}

// ---- the job list dialog on its own ----

class ListDialogTest : public MainWindowTest {
 protected:
  // Double-clicks and pumps once so the dialog opens.
  void Open() {
    DoubleClick();
    PumpMessage();
    ASSERT_NE(OpenDialog(), nullptr);
  }
};

TEST_F(ListDialogTest, DeletingLinesTwoAndFourOfFive) {
  std::vector<testlist::Job> jobs;
  for (char c = 'A'; c <= 'E'; ++c)
    jobs.push_back({' ', "FILE", Plot(std::string(1, c) + ".plt"), std::string(1, c)});
  Start(jobs);
  Open();
  ASSERT_TRUE(UserSelectLines(OpenDialog(), kListBox, {1, 3}));
  EXPECT_FALSE(DialogItemEnabled(OpenDialog(), kFront)) << "several lines: no to-front";
  ASSERT_TRUE(UserPressButton(OpenDialog(), kDelete));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "C", "E"}));
  EXPECT_EQ(DialogLines(), (std::vector<std::string>{"  A", "  C", "  E"}));
  EXPECT_FALSE(fs::exists(dir_ + "/B.plt"));
  EXPECT_FALSE(fs::exists(dir_ + "/D.plt"));
  for (const char* f : {"A.plt", "C.plt", "E.plt"}) EXPECT_TRUE(fs::exists(dir_ + "/" + f)) << f;
  EXPECT_EQ(gRecords->app->cancelJob, 0) << "no running job was touched";
  EXPECT_TRUE(DialogItemEnabled(OpenDialog(), kFront)) << "no job runs: to-front is allowed";
  // The wait cursor shown during the deletion is taken down again.
  EXPECT_EQ(WaitCursorDepth(), 0);
}

TEST_F(ListDialogTest, ButtonStatesFollowTheLinesLeft) {
  Start({{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
  Open();
  ASSERT_TRUE(UserSelectLines(OpenDialog(), kListBox, {1}));
  ASSERT_TRUE(UserPressButton(OpenDialog(), kDelete));
  WindowHandle d = OpenDialog();
  // With one line left, Front has nothing to swap with.
  EXPECT_FALSE(DialogItemEnabled(d, kFront)) << "one line left";
  EXPECT_TRUE(DialogItemEnabled(d, kDelete));
  EXPECT_TRUE(DialogItemEnabled(d, kDeleteAll));
  EXPECT_TRUE(DialogItemEnabled(d, kContinue));
  ASSERT_TRUE(UserSelectLines(d, kListBox, {0}));
  ASSERT_TRUE(UserPressButton(d, kDelete));
  // With no lines every action but Close is off, and the list file is gone.
  for (int id : {kFront, kDelete, kDeleteAll, kContinue}) EXPECT_FALSE(DialogItemEnabled(d, id)) << id;
  EXPECT_TRUE(DialogLines().empty());
  EXPECT_FALSE(fs::exists(list_));
}

TEST_F(ListDialogTest, ToFrontSwapsWithTheFirstEntry) {
  Start({{' ', "FILE", Plot("a.plt"), "A"},
         {' ', "FILE", Plot("b.plt"), "B"},
         {' ', "FILE", Plot("c.plt"), "C"}});
  Open();
  ASSERT_TRUE(UserSelectLines(OpenDialog(), kListBox, {2}));
  // To front swaps C with the first entry A while B keeps its place, giving C, B, A; afterwards
  // nothing is selected, so Front and Delete are off.
  ASSERT_TRUE(UserPressButton(OpenDialog(), kFront));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(DialogLines(), (std::vector<std::string>{"  C", "  B", "  A"}));
  EXPECT_FALSE(DialogItemEnabled(OpenDialog(), kFront));
  EXPECT_FALSE(DialogItemEnabled(OpenDialog(), kDelete));
  ASSERT_TRUE(UserPressButton(OpenDialog(), kContinue));
  PumpMessage();
  EXPECT_EQ(gRecords->app->cancelJob, 0);
  EXPECT_EQ(gRecords->app->continueGiven, 1);
}

TEST_F(ListDialogTest, DeletingTheFirstLineAloneSetsCancelBeforeTheDialogCloses) {
  Start({{' ', "FILE", Plot("a.plt"), "A"}, {' ', "FILE", Plot("b.plt"), "B"}});
  Open();
  ASSERT_TRUE(UserSelectLines(OpenDialog(), kListBox, {0}));
  // Deleting the first line alone sets cancelJob at once, before the dialog is closed.
  ASSERT_TRUE(UserPressButton(OpenDialog(), kDelete));
  EXPECT_EQ(gRecords->app->cancelJob, 1);
  ASSERT_TRUE(UserPressButton(OpenDialog(), kContinue));
  PumpMessage();
  EXPECT_EQ(gRecords->app->continueGiven, 1);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"B"}));
}

// ---- progress ----

TEST_F(ShellLoopTest, ProgressNamesTheJobAndEndsWithIt) {
  testlist::Write(list_, {{' ', "FILE", Plot("a.plt"), "Shop sign"}});
  // 20 pumps of 400 ms: 8 s of job.
  gEngine.pumpsPerJob = 20;
  gEngine.msPerPump = 400;
  EXPECT_EQ(ProgramEntry(1, 1), 0);
  const auto& lines = fake::StatusLines();
  ASSERT_GE(lines.size(), 3u);
  // The first line names the job and plot 1 of 1.
  EXPECT_NE(lines[0].text.find("Shop sign"), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[0].text.find("plot 1/1"), std::string::npos) << lines[0].text;
  EXPECT_EQ(lines.back().text, "") << "the line ends with the job";
  // At most one line per 800 ms: 20 pumps of 400 ms give about ten.
  EXPECT_LE(lines.size(), 12u);
}

// JobProgressTenth gives the tenths of the expected byte count that the device took.
TEST(JobProgressTenth, CountsWhatTheDeviceTookAndFillsOnlyAtTheEnd) {
  struct Case {
    int64_t taken, expected;
    bool allSent;
    int tenth;
  };
  // 500 of 1000 gives 5 and 999 gives 9, rounding down; without allSent the value never passes 9,
  // an expected count of 0 gives 0, and allSent gives 10 whatever was taken.
  const Case cases[] = {
      {0, 1000, false, 0},    {500, 1000, false, 5}, {999, 1000, false, 9},
      {1000, 1000, false, 9},  // the last byte has not gone until the job says so
      {5000, 1000, false, 9},  // an estimate that fell short never fills the bar
      {100, 0, false, 0},      {0, 0, true, 10},      {100, 1000, true, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JobProgressTenth(c.taken, c.expected, c.allSent), c.tenth)
        << c.taken << " of " << c.expected << (c.allSent ? " (all sent)" : "");
}

}  // namespace

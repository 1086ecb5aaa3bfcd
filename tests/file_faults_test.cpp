// Failing file calls, made by the scripted backend, reach the job list's and
// the plot data reader's failure paths: each shows its message, changes
// nothing it should not, and the next call works again.
#include <sys/stat.h>

#include <cerrno>
#include <cctype>
#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/ui.h"
#include "platform/fake/fake_faults.h"
#include "plotdata/plot_text.h"
#include "plotdata/plotdata.h"
#include "queue/queue.h"
#include "support/core_fixture.h"
#include "support/job_list_file.h"

namespace {

using Op = FileOperation;

// Every file of these tests lives in the fake backend's Windows directory; the helpers below build
// the list, its temporary rewrite and plot1..plot3 under it.
std::string Dir() { return fake::WindowsDir(); }
std::string ListPath() { return Dir() + "/CUTTER.DAT"; }
std::string TempPath() { return Dir() + "/CUTTER.TMP"; }
std::string PlotPath(int k) { return Dir() + "/plot" + std::to_string(k) + ".dat"; }

// Asks the host through stat, not through the program's file calls, so the check stands apart from
// the code under test.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The list as "job1 job2* job3": names, with the status when it is not ' ';
// "-" when there is no list file.
std::string ListText() {
  // A missing list gives "-", so it is told apart from an existing list with no jobs, which gives
  // an empty string.
  if (!Exists(ListPath())) return "-";
  std::string s;
  // Parses the file with the test support's own reader, not with the list functions under test.
  for (const auto& j : testlist::Read(ListPath())) {
    if (!s.empty()) s += ' ';
    s += j.name;
    // A blank status is left out; job2 marked 'x' reads "job2x".
    if (j.status != ' ') s += j.status;
  }
  return s;
}

// Which of plot1..plot3 still exist, as "123".
std::string PlotsLeft() {
  std::string s;
  for (int k = 1; k <= 3; ++k)
    if (Exists(PlotPath(k))) s += static_cast<char>('0' + k);
  return s;
}

// One value for each list function RunCall can make.
enum class Call { kCount, kRead, kMark, kSwap, kAppend, kDelete };
// Starting states WriteStart lays down: three unmarked jobs, only job2 marked '*', all three
// marked, or no list and no plot files.
enum class Start { kThree, kSecondMarked, kAllMarked, kNoList };

// One fault case: the state, the call, the single fault to inject and everything expected after
// it.
struct QueueCase {
  const char* name;
  Start start;
  Call call;
  // Entry number passed through the word argument; append ignores it and delete gets 0.
  int16_t n;
  // The fault is given by operation kind, the file name it matches, the errno to fail with, and
  // which of the matching operations fails, counted from 1.
  Op op;
  const char* file;  // the file the fault hits
  int err;
  // For example nth 2 on a read of CUTTER.DAT lets the first read, the count, through and fails
  // the entry read.
  int nth;
  int result;
  // Expected boxes, texts then captions; "{list}" and "{tmp}" stand for the paths.
  std::vector<std::pair<std::string, std::string>> boxes;
  // List and plot files left after the faulted call, in the forms ListText and PlotsLeft produce.
  std::string listAfter;
  std::string plotsAfter;
  int retryResult;  // the same call again, without the fault
};

// Replaces every occurrence of each placeholder, so "{dir}/plot2.dat" becomes the directory path
// followed by "/plot2.dat".
std::string Expand(std::string text) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{list}", ListPath()},
                                   {"{tmp}", TempPath()},
                                   {"{dir}", Dir()}}) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  }
  return text;
}

// kNoList writes nothing at all, which is why the case starting from it expects neither a list nor
// plot files.
void WriteStart(Start start) {
  if (start == Start::kNoList) return;
  std::vector<testlist::Job> jobs;
  for (int k = 1; k <= 3; ++k) {
    std::ofstream(PlotPath(k)) << "HEAD plot data";  // a plot data file by its tag
    char status = ' ';
    // job2 alone gets '*' for kSecondMarked, every job for kAllMarked; the delete cases expect the
    // marked jobs to be removed.
    if (start == Start::kAllMarked || (start == Start::kSecondMarked && k == 2)) status = '*';
    // Fields in testlist::Job order: status, port, data file path, job name.
    jobs.push_back({status, "COM" + std::to_string(k) + ":", PlotPath(k), "job" + std::to_string(k)});
  }
  testlist::Write(ListPath(), jobs);
}

// Runs one list function on the real list path with a zeroed entry and n copied into a local word,
// since the functions take the word by pointer and may change it.
int RunCall(Call call, int16_t n) {
  const std::string path = ListPath();
  JobListEntry entry{};
  int16_t word = n;
  switch (call) {
    case Call::kCount: return HL_ANZAHL(nullptr, path.c_str(), &word);
    case Call::kRead: return HL_READ_NUMBER(nullptr, &entry, path.c_str(), &word);
    // Marks with 'x', which ListText shows as "job2x" once the change reaches the file.
    case Call::kMark: return HL_MARK(nullptr, &entry, path.c_str(), &word, 'x');
    case Call::kSwap: return HL_SWAP(nullptr, &entry, path.c_str(), &word);
    case Call::kAppend:
      // Append gets only a port and a job name; the data file name stays empty from the zeroed
      // entry.
      std::strcpy(entry.port, "FILE");
      std::strcpy(entry.jobName, "job4");
      return HL_APPEND(nullptr, &entry, path.c_str());
    case Call::kDelete: return HL_DELETE(nullptr, &entry, path.c_str(), &word);
  }
  // Reached only by a Call value outside the enum.
  return -1;
}

const std::string kUnchanged = "job1 job2 job3";
const std::string kMarked = "job1 job2* job3";
const std::string kRead = "Unable to read Plotlist";
const std::string kClose = "Unable to close CUTTER.DAT";
const std::string kWrite = "Unable to write in CUTTER.DAT";
const std::string kWriteTmp = "Unable to write in CUTTER.TMP";
// Ends in a space: joined with ". Unable to open ..." it gives the text the cases expect, with the
// space before the period.
const std::string kDenied = "0x05: Access denied ";

// Most faults hit before anything is written and expect an unchanged list, result 0 and a working
// retry; the close faults of mark, swap, append and delete, and the failed plot file delete,
// expect the change kept on disk; a call on entry 9 of three reports the missing entry, then the
// close failure, and fails again on retry.
const QueueCase kQueueCases[] = {
    // counting: a list that cannot be opened is an empty one, silently
    {"count open", Start::kThree, Call::kCount, 1, Op::kOpen, "CUTTER.DAT", EACCES, 1, 0, {},
     kUnchanged, "123", 1},
    {"count read", Start::kThree, Call::kCount, 1, Op::kRead, "CUTTER.DAT", EIO, 1, 0,
     {{kRead, "HL_ANZAHL - _lread"}}, kUnchanged, "123", 1},
    {"count close", Start::kThree, Call::kCount, 1, Op::kClose, "CUTTER.DAT", EIO, 1, 0,
     {{kClose, "HL_ANZAHL - _lclose"}}, kUnchanged, "123", 1},
    // reading entry 2
    {"read open", Start::kThree, Call::kRead, 2, Op::kOpen, "CUTTER.DAT", EACCES, 1, 0,
     {{kDenied + ". Unable to open CUTTER.DAT @ {list}", "HL_READ_NUMBER - _lopen"}}, kUnchanged,
     "123", 1},
    {"read open, too many files", Start::kThree, Call::kRead, 2, Op::kOpen, "CUTTER.DAT", EMFILE,
     1, 0,
     {{"0x04: Too many open files . Unable to open CUTTER.DAT @ {list}", "HL_READ_NUMBER - _lopen"}},
     kUnchanged, "123", 1},
    {"read count", Start::kThree, Call::kRead, 2, Op::kRead, "CUTTER.DAT", EIO, 1, 0,
     {{kRead, "HL_READ_NUMBER - _lread"}}, kUnchanged, "123", 1},
    {"read entry", Start::kThree, Call::kRead, 2, Op::kRead, "CUTTER.DAT", EIO, 2, 0,
     {{kRead, "HL_READ_NUMBER - _lread"}}, kUnchanged, "123", 1},
    {"read seek", Start::kThree, Call::kRead, 2, Op::kSeek, "CUTTER.DAT", EIO, 1, 0,
     {{kRead, "HL_READ_NUMBER - _lread"}}, kUnchanged, "123", 1},
    {"read close", Start::kThree, Call::kRead, 2, Op::kClose, "CUTTER.DAT", EIO, 1, 0,
     {{kClose, "HL_READ_NUMBER - _lclose"}}, kUnchanged, "123", 1},
    {"read beyond the list, close", Start::kThree, Call::kRead, 9, Op::kClose, "CUTTER.DAT", EIO,
     1, 0,
     {{"Datensatz nicht vorhanden", "HL_READ_NUMBER - DELETE"}, {kClose, "HL_READ_NUMBER - _lclose"}},
     kUnchanged, "123", 0},
    // marking entry 2 'x'
    {"mark open", Start::kThree, Call::kMark, 2, Op::kOpen, "CUTTER.DAT", EACCES, 1, 0,
     {{kDenied + ". Unable to open CUTTER.DAT @{list}", "HL_MARK - _lopen"}}, kUnchanged, "123", 1},
    {"mark count", Start::kThree, Call::kMark, 2, Op::kRead, "CUTTER.DAT", EIO, 1, 0,
     {{kRead, "HL_MARK"}}, kUnchanged, "123", 1},
    {"mark entry", Start::kThree, Call::kMark, 2, Op::kRead, "CUTTER.DAT", EIO, 2, 0,
     {{kRead, "HL_MARK"}}, kUnchanged, "123", 1},
    {"mark write", Start::kThree, Call::kMark, 2, Op::kWrite, "CUTTER.DAT", ENOSPC, 1, 0,
     {{kWrite, "HL_MARK"}}, kUnchanged, "123", 1},
    {"mark flush", Start::kThree, Call::kMark, 2, Op::kFlush, "CUTTER.DAT", EIO, 1, 0,
     {{kWrite, "HL_MARK"}}, kUnchanged, "123", 1},
    {"mark close", Start::kThree, Call::kMark, 2, Op::kClose, "CUTTER.DAT", EIO, 1, 0,
     {{kClose, "HL_MARK"}}, "job1 job2x job3", "123", 1},
    {"mark beyond the list, close", Start::kThree, Call::kMark, 9, Op::kClose, "CUTTER.DAT", EIO, 1,
     0, {{"Datensatz nicht vorhanden", "HL_MARK"}, {kClose, "HL_MARK - _lclose"}}, kUnchanged,
     "123", 0},
    // swapping entry 3 with entry 1: the list changes whole or not at all
    {"swap open", Start::kThree, Call::kSwap, 3, Op::kOpen, "CUTTER.DAT", EACCES, 1, 0,
     {{kDenied + ". Unable to open CUTTER.DAT @{list}", "HL_SWAP - _lopen"}}, kUnchanged, "123", 1},
    {"swap read", Start::kThree, Call::kSwap, 3, Op::kRead, "CUTTER.DAT", EIO, 2, 0,
     {{kRead, "HL_SWAP"}}, kUnchanged, "123", 1},
    {"swap create", Start::kThree, Call::kSwap, 3, Op::kCreate, "CUTTER.TMP", ENOSPC, 1, 0,
     {{kWrite, "HL_SWAP"}}, kUnchanged, "123", 1},
    {"swap write", Start::kThree, Call::kSwap, 3, Op::kWrite, "CUTTER.TMP", ENOSPC, 1, 0,
     {{kWrite, "HL_SWAP"}}, kUnchanged, "123", 1},
    {"swap flush", Start::kThree, Call::kSwap, 3, Op::kFlush, "CUTTER.TMP", EIO, 1, 0,
     {{kWrite, "HL_SWAP"}}, kUnchanged, "123", 1},
    {"swap rename", Start::kThree, Call::kSwap, 3, Op::kRename, "CUTTER.TMP", EACCES, 1, 0,
     {{kWrite, "HL_SWAP"}}, kUnchanged, "123", 1},
    // A close that fails after the change is on the disk is told, and the
    // call still reports what it did: tried again, it would undo or repeat it.
    {"swap close", Start::kThree, Call::kSwap, 3, Op::kClose, "CUTTER.DAT", EIO, 1, 1,
     {{kClose, "HL_SWAP - _lclose"}}, "job3 job2 job1", "123", 1},
    {"swap beyond the list, close", Start::kThree, Call::kSwap, 9, Op::kClose, "CUTTER.DAT", EIO, 1,
     0, {{"Datensatz nicht vorhanden", "HL_SWAP"}, {kClose, "HL_SWAP - _lclose"}}, kUnchanged,
     "123", 0},
    // appending job4: a list that exists is never started afresh
    {"append open", Start::kThree, Call::kAppend, 0, Op::kOpen, "CUTTER.DAT", EACCES, 1, 0,
     {{kDenied + ". Unable to create CUTTER.DAT @ {list}", "HL_APPEND - _lcreat"}}, kUnchanged,
     "123", 1},
    {"append create", Start::kNoList, Call::kAppend, 0, Op::kCreate, "CUTTER.DAT", EACCES, 1, 0,
     {{kDenied + ". Unable to create CUTTER.DAT @ {list}", "HL_APPEND - _lcreat"}}, "-", "", 1},
    {"append count", Start::kThree, Call::kAppend, 0, Op::kRead, "CUTTER.DAT", EIO, 1, 0,
     {{kRead, "HL_APPEND - _lread"}}, kUnchanged, "123", 1},
    {"append entry", Start::kThree, Call::kAppend, 0, Op::kWrite, "CUTTER.DAT", ENOSPC, 1, 0,
     {{kWrite, "HL_APPEND - _write"}}, kUnchanged, "123", 1},
    {"append entry flush", Start::kThree, Call::kAppend, 0, Op::kFlush, "CUTTER.DAT", EIO, 1, 0,
     {{kWrite, "HL_APPEND - _write"}}, kUnchanged, "123", 1},
    {"append count write", Start::kThree, Call::kAppend, 0, Op::kWrite, "CUTTER.DAT", ENOSPC, 2, 0,
     {{kWrite, "HL_APPEND - _write"}}, kUnchanged, "123", 1},
    {"append count flush", Start::kThree, Call::kAppend, 0, Op::kFlush, "CUTTER.DAT", EIO, 2, 0,
     {{kWrite, "HL_APPEND - _write"}}, kUnchanged, "123", 1},
    {"append close", Start::kThree, Call::kAppend, 0, Op::kClose, "CUTTER.DAT", EIO, 1, 1,
     {{kClose, "HL_APPEND - _lclose"}}, "job1 job2 job3 job4", "123", 1},
    // deleting the marked entry 2
    {"delete open", Start::kSecondMarked, Call::kDelete, 0, Op::kOpen, "CUTTER.DAT", EACCES, 1, 0,
     {{kDenied + ". Unable to open CUTTER.DAT @ {list}", "HL_DELETE - _lopen"}}, kMarked, "123", 1},
    {"delete create", Start::kSecondMarked, Call::kDelete, 0, Op::kCreate, "CUTTER.TMP", EACCES, 1,
     0, {{kDenied + ". Unable to create CUTTER.TMP @ {tmp}", "HL_DELETE - _lcreate"}}, kMarked,
     "123", 1},
    {"delete count", Start::kSecondMarked, Call::kDelete, 0, Op::kRead, "CUTTER.DAT", EIO, 1, 0,
     {{kRead, "HL_DELETE - _lread"}}, kMarked, "123", 1},
    {"delete entry", Start::kSecondMarked, Call::kDelete, 0, Op::kRead, "CUTTER.DAT", EIO, 3, 0,
     {{kRead, "HL_DELETE - _lread"}}, kMarked, "123", 1},
    {"delete count write", Start::kSecondMarked, Call::kDelete, 0, Op::kWrite, "CUTTER.TMP", ENOSPC,
     1, 0, {{kWriteTmp, "HL_DELETE - _write"}}, kMarked, "123", 1},
    {"delete entry write", Start::kSecondMarked, Call::kDelete, 0, Op::kWrite, "CUTTER.TMP", ENOSPC,
     3, 0, {{kWriteTmp, "HL_DELETE - _write"}}, kMarked, "123", 1},
    {"delete flush", Start::kSecondMarked, Call::kDelete, 0, Op::kFlush, "CUTTER.TMP", EIO, 1, 0,
     {{kWriteTmp, "HL_DELETE - _write"}}, kMarked, "123", 1},
    {"delete list close", Start::kSecondMarked, Call::kDelete, 0, Op::kClose, "CUTTER.DAT", EIO, 1,
     1, {{kClose, "HL_DELETE - _lclose"}}, "job1 job3", "13", 1},
    {"delete temp close", Start::kSecondMarked, Call::kDelete, 0, Op::kClose, "CUTTER.TMP", EIO, 1,
     1, {{"Unable to close tempfile", "HL_DELETE - _lclose"}}, "job1 job3", "13", 1},
    {"delete rename", Start::kSecondMarked, Call::kDelete, 0, Op::kRename, "CUTTER.TMP", EACCES, 1,
     0, {{"Unable to replace CUTTER.DAT", "HL_DELETE - rename"}}, kMarked, "123", 1},
    {"delete plot data file", Start::kSecondMarked, Call::kDelete, 0, Op::kDelete, "plot2.dat",
     EACCES, 1, 1, {{"Unable to delete datafile {dir}/plot2.dat", "HL_DELETE - remove"}},
     "job1 job3", "123", 1},
    {"delete the whole list", Start::kAllMarked, Call::kDelete, 0, Op::kDelete, "CUTTER.DAT", EACCES,
     1, 0, {{"Unable to delete CUTTER.DAT 1a", "HL_DELETE - remove"}}, "job1* job2* job3*", "123",
     1},
    {"delete the emptied rewrite", Start::kAllMarked, Call::kDelete, 0, Op::kDelete, "CUTTER.TMP",
     EACCES, 1, 1, {{"Unable to delete CUTTER.DAT 1b", "HL_DELETE - remove"}}, "-", "", 0},
};

// Each row of kQueueCases runs as its own test on the CoreTest fixture.
class QueueFaultTest : public CoreTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(QueueFaultTest, ShowsItsMessageChangesNothingElseAndTheNextCallWorks) {
  const QueueCase& c = GetParam();
  WriteStart(c.start);
  // Arms one fault for this case's operation, file and position; the check after the call fails
  // any case whose fault never fires.
  fake::FailFileOp(c.op, c.file, c.err, c.nth);
  EXPECT_EQ(RunCall(c.call, c.n), c.result);
  EXPECT_EQ(fake::FileFaultsHit(), 1) << "the fault was never reached";

  // Collects every message box the call raised, in order, as text and caption pairs.
  std::vector<std::pair<std::string, std::string>> shown;
  for (const auto& box : fake::Boxes()) {
    shown.emplace_back(box.text, box.caption);
    // Each box, whatever the failure, is an OK box with the exclamation icon.
    EXPECT_EQ(box.style, kMbOk | kMbIconExclamation) << box.text;
  }
  std::vector<std::pair<std::string, std::string>> expected;
  // The table holds placeholders; the paths are put in here, at test time.
  for (const auto& [text, caption] : c.boxes) expected.emplace_back(Expand(text), caption);
  EXPECT_EQ(shown, expected);
  // Checks what the failure left on disk: the list in ListText form and which plot files remain.
  EXPECT_EQ(ListText(), c.listAfter);
  EXPECT_EQ(PlotsLeft(), c.plotsAfter);
  // A rewrite that failed leaves no CUTTER.TMP behind (one that could not be
  // deleted is the failure itself).
  if (std::string(c.file) != "CUTTER.TMP" || c.op != Op::kDelete) {
    EXPECT_FALSE(Exists(TempPath()));
  }

  // Clears the boxes and calls again; the fault has already fired once, and retryResult is what
  // the same call gives without it.
  fake::ClearBoxes();
  EXPECT_EQ(RunCall(c.call, c.n), c.retryResult);
  int16_t count = -1;
  // Whatever the retry did, counting must then work: 1 when a list file exists, 0 when there is
  // none.
  const int counted = HL_ANZAHL(nullptr, ListPath().c_str(), &count);
  EXPECT_EQ(counted, Exists(ListPath()) ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(EveryFailure, QueueFaultTest, ::testing::ValuesIn(kQueueCases),
                         [](const auto& info) {
                           // Turns a case name into a test name by replacing every
                           // non-alphanumeric character with '_', so "read open, too many files"
                           // becomes "read_open__too_many_files".
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Through the dispatcher as the job loop calls it: a failing read of entry 1
// names the list path and the program can go on with the next operation.
TEST(QueueFaultThroughDispatcher, ReadFirstFailsWithItsMessageThenWorks) {
  // Resets the fake by hand, as this test has no fixture, and sets a program path under the fake
  // directory; the expected message shows the list resolved to ListPath().
  fake::Reset();
  fake::SetProgramPath(Dir() + "/app/bin/bladerun");
  WriteStart(Start::kThree);
  // The first open is the lookup of the list's place; the second is the read's.
  fake::FailFileOp(Op::kOpen, "CUTTER.DAT", EIO, 2);
  JobListEntry entry{};
  int16_t word = 0;
  // The first read of entry 1 returns 0 with one box; the same call again returns 1 and fills the
  // entry with job1.
  EXPECT_EQ(JobListOp(nullptr, &entry, kListReadFirst, &word), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text,
            "0x1d: Write fault . Unable to open CUTTER.DAT @ " + ListPath());
  EXPECT_EQ(fake::Boxes()[0].caption, "HL_READ_NUMBER - _lopen");
  EXPECT_EQ(JobListOp(nullptr, &entry, kListReadFirst, &word), 1);
  EXPECT_STREQ(entry.jobName, "job1");
}

// ---- missing directories: "path not found", not "file not found" ----

TEST(PathNotFound, AMissingDirectoryIsNotAMissingFile) {
  // Each call below must fail and leave a DOS error telling a missing directory from a missing
  // file.
  fake::Reset();
  const std::string file = Dir() + "/here.txt";
  std::ofstream(file) << "x";
  const std::string missingDir = Dir() + "/nowhere/file.txt";
  const std::string missingFile = Dir() + "/absent.txt";
  // A labelled call returning true on success, with the DOS error expected after its failure.
  struct Call {
    const char* what;
    std::function<bool()> call;
    int code;
  };
  const Call calls[] = {
      {"open, missing directory", [&] { return FileOpen(missingDir, kFileRead) != kInvalidFile; }, kDosPathNotFound},
      {"open, missing file", [&] { return FileOpen(missingFile, kFileRead) != kInvalidFile; }, kDosFileNotFound},
      {"open below a file", [&] { return FileOpen(file + "/x", kFileRead) != kInvalidFile; }, kDosPathNotFound},
      {"create, missing directory", [&] { return FileCreate(missingDir) != kInvalidFile; }, kDosPathNotFound},
      {"delete, missing directory", [&] { return FileDelete(missingDir); }, kDosPathNotFound},
      {"delete, missing file", [&] { return FileDelete(missingFile); }, kDosFileNotFound},
      {"rename into a missing directory", [&] { return FileRename(file, missingDir); }, kDosPathNotFound},
      {"rename from a missing directory", [&] { return FileRename(missingDir, missingFile); }, kDosPathNotFound},
      {"rename a missing file", [&] { return FileRename(missingFile, file + ".2"); }, kDosFileNotFound},
  };
  // Every call must fail and set exactly its expected code; the label names the failing case.
  for (const Call& c : calls) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(LastDosError(), c.code) << c.what;
  }
  // The renames that named this file failed, so it must still be there.
  EXPECT_TRUE(Exists(file));
}

// A list path whose directory does not exist: the read returns 0 and the one box gives the
// path-not-found text with the full list path.
TEST(PathNotFound, TheListInAMissingDirectoryNamesThePath) {
  fake::Reset();
  const std::string list = Dir() + "/gone/CUTTER.DAT";
  JobListEntry entry{};
  int16_t word = 1;
  EXPECT_EQ(HL_READ_NUMBER(nullptr, &entry, list.c_str(), &word), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "0x03: Path not found. Unable to open CUTTER.DAT @ " + list);
}

// ---- the plot data reader ----

struct ReaderCase {
  // One reader fault: the operation, errno and nth matched on long.plt, then the result
  // ReadPlotFile should give and how many beeps.
  const char* name;
  Op op;
  int err;
  int nth;
  int result;
  // Only the open failure expects a beep in the table below.
  int beeps;
};

// The size case fails the first seek; first and second block fail the first and second read, which
// the long file needs.
const ReaderCase kReaderCases[] = {
    {"open", Op::kOpen, EACCES, 1, 0, 1},
    {"size", Op::kSeek, EIO, 1, 0, 0},
    {"first block", Op::kRead, EIO, 1, 0, 0},
    {"second block", Op::kRead, EIO, 2, 0, 0},
    // The file was read whole: a failing close does not undo the job.
    {"close", Op::kClose, EIO, 1, 1, 0},
};

// Frees the path list a read leaves in the job before the base fixture tears down.
class ReaderFaultTest : public CoreTest, public ::testing::WithParamInterface<ReaderCase> {
 protected:
  void TearDown() override {
    FreePaths(gRecords->job->paths);
    gRecords->job->paths = nullptr;
    CoreTest::TearDown();
  }
};

// A file over two read blocks: 3000 points in one path.
std::string WriteLongPlot() {
  // Point 0 is an 'M', the rest 'L', with x running 0..2999 and y cycling 0..6.
  plottext::PlotImage image;
  plottext::PathImage path;
  for (int i = 0; i < 3000; ++i) {
    plottext::PointImage p;
    p.kind = i == 0 ? 'M' : 'L';
    p.x[0] = i;
    p.y[0] = i % 7;
    path.points.push_back(p);
  }
  image.paths.push_back(path);
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(plottext::EncodePlotBytes(image, &bytes, &error)) << error;
  // The file must exceed one read block, or the second-block case would have no second read to
  // fail.
  EXPECT_GT(bytes.size(), static_cast<size_t>(kReadBlockSize));
  const std::string file = Dir() + "/long.plt";
  // Written in binary mode so the encoded bytes reach the file unchanged.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return file;
}

// Sums the points of every path by walking each path's point list to its end.
int CountPoints(const PathRecord* list) {
  int n = 0;
  for (; list; list = list->next)
    for (const PointRecord* p = list->firstPoint; p; p = p->next) ++n;
  return n;
}

TEST_P(ReaderFaultTest, FailsTheReadLeavesNothingOpenAndTheNextReadWorks) {
  const ReaderCase& c = GetParam();
  const std::string file = WriteLongPlot();
  JobRecord& job = *gRecords->job;
  // Points the job's list entry at the long file; ReadPlotFile takes its file from there.
  std::strcpy(job.listEntry.dataFileName, file.c_str());
  fake::FailFileOp(c.op, "long.plt", c.err, c.nth);
  EXPECT_EQ(ReadPlotFile(), c.result);
  EXPECT_EQ(fake::FileFaultsHit(), 1);
  EXPECT_EQ(fake::BeepCount(), c.beeps);
  // Every faulted read leaves the data file handle invalid and the read buffer freed, so nothing
  // stays open.
  EXPECT_EQ(gRecords->port->dataFile, kInvalidFile);
  EXPECT_EQ(gRecords->app->readBuffer, nullptr);
  EXPECT_TRUE(Exists(file)) << "the reader never deletes its file";

  // Frees whatever the faulted read built, then reads again: with the fault spent the whole file
  // must load, all 3000 points.
  FreePaths(job.paths);
  job.paths = nullptr;
  ASSERT_EQ(ReadPlotFile(), 1);
  EXPECT_EQ(CountPoints(job.paths), 3000);
}

// Names the reader cases the same way as the queue cases.
INSTANTIATE_TEST_SUITE_P(EveryFailure, ReaderFaultTest, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace

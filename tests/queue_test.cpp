// The job list file CUTTER.DAT and its operations, on the scripted backend.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/ui.h"
#include "queue/queue.h"
#include "platform/fake/fake_faults.h"
#include "support/core_fixture.h"
#include "support/job_list_file.h"

namespace {

// Style flags every failure box in these tests must carry; the failure tests compare each shown
// box's style against this value.
constexpr unsigned kBoxStyle = kMbOk | kMbIconExclamation;

// Reads the whole file as raw bytes; if the file is missing the stream yields nothing, so the
// result is an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the file with exactly these bytes; binary mode keeps "\r\n" and embedded zero bytes,
// which the damaged-list and INI cases depend on.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Fixture for the job list tests; every path it builds lies under the temporary Windows directory
// returned by Dir().
class QueueTest : public CoreTest {
 protected:
  // The base setup runs first, then the program path and its directories are placed under Dir(),
  // so the INI beside the program is looked up in Dir()/app.
  void SetUp() override {
    CoreTest::SetUp();
    // Keep "KALMIRA.INI" lookups inside the temporary world.
    fake::SetProgramPath(Dir() + "/app/bin/bladerun");
    ::mkdir((Dir() + "/app").c_str(), 0777);
    ::mkdir((Dir() + "/app/bin").c_str(), 0777);
    // These flags are globals shared with the queue code; later tests read them, so each test
    // starts them at zero so no earlier test's value leaks in.
    listDialogOpen = 0;
    firstEntryDeleted = 0;
    firstEntryActive = 0;
    // With no dialog hook installed, kListDialog fails until a test installs one, as
    // DialogOperationShowsTheInstalledDialogOnce expects.
    SetListDialog(nullptr);
  }

  static std::string Dir() { return fake::WindowsDir(); }
  static std::string ListPath() { return Dir() + "/CUTTER.DAT"; }
  static std::string TempPath() { return Dir() + "/CUTTER.TMP"; }

  // Runs one job list operation with record number n.
  static int Op(int code, int16_t n = 1, JobListEntry* entry = nullptr, int16_t* out = nullptr) {
    // A blank scratch entry stands in when the caller passes none, so every operation gets a
    // writable record. The number goes in through a word that JobListOp may overwrite: a count,
    // the entries left, or the record number. It is copied to out only on request. The return
    // value is 1 on success and 0 on failure.
    JobListEntry scratch = testlist::Entry({' ', "", "", ""});
    int16_t word = n;
    int r = JobListOp(nullptr, entry ? entry : &scratch, code, &word);
    if (out) *out = word;
    return r;
  }

  // A plot data file in the Windows directory (its tag is all the list looks at).
  static std::string DataFile(const std::string& name) {
    // Each call rewrites the file with the same contents, so repeated Jobs() calls recreate plot
    // data files that an earlier operation deleted.
    std::string path = Dir() + "/" + name;
    WriteAll(path, "HEAD plot data");
    return path;
  }

  // Entries "job1".."jobN", each with a plot data file of its own.
  static std::vector<JobListEntry> Jobs(int n) {
    // Entry k gets status ' ', port "COMk:", plotk.dat as its data file and the name "jobk". Tests
    // compare these against what they read back.
    std::vector<JobListEntry> v;
    for (int i = 1; i <= n; ++i) {
      std::string k = std::to_string(i);
      v.push_back(testlist::Entry({' ', "COM" + k + ":", DataFile("plot" + k + ".dat"), "job" + k}));
    }
    return v;
  }

  // Writes the list image straight to disk, without going through JobListOp, so tests start from a
  // known file.
  static void WriteList(const std::vector<JobListEntry>& entries) {
    WriteAll(ListPath(), testlist::RawImage(entries));
  }

  // Parses the list with the test helper rather than JobListOp, so the check does not depend on
  // the code under test.
  static std::vector<std::string> NamesOnDisk() {
    std::vector<std::string> names;
    for (const testlist::Job& j : testlist::Read(ListPath())) names.push_back(j.name);
    return names;
  }
};

// ---- appending, counting, reading ----

TEST_F(QueueTest, AppendedEntriesReadBackInOrderWithTheFileLayout) {
  auto jobs = Jobs(3);
  for (auto e : jobs) {
    e.status = 'x';  // appending always waits
    ASSERT_EQ(Op(kListAppend, 0, &e), 1);
  }
  // Starts at -1 so a count the operation never wrote cannot pass as 3.
  int16_t count = -1;
  EXPECT_EQ(Op(kListCount, 0, nullptr, &count), 1);
  EXPECT_EQ(count, 3);

  for (int16_t n = 1; n <= 3; ++n) {
    JobListEntry got = testlist::Entry({'?', "", "", ""});
    int16_t word = -1;
    EXPECT_EQ(Op(kListRead, n, &got, &word), 1);
    EXPECT_EQ(word, n);  // the record number stays
    EXPECT_EQ(got.status, ' ');
    EXPECT_STREQ(got.port, jobs[n - 1].port);
    EXPECT_STREQ(got.dataFileName, jobs[n - 1].dataFileName);
    EXPECT_STREQ(got.jobName, jobs[n - 1].jobName);
  }

  std::string bytes = ReadAll(ListPath());
  // Layout: a 2-byte count word, then fixed 208-byte records. Three records make 2 + 3 * 208 = 626
  // bytes.
  ASSERT_EQ(bytes.size(), 2u + 3 * 208);
  // The count word holds 3 in its low byte first, followed by a zero high byte.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x03\x00", 2));
  // Record 2 starts at byte 2 + 208 = 210. Its status sits at offset 0, the port text at 1, the
  // data file name at 7 and the job name at 151, each terminated by a zero byte.
  EXPECT_EQ(bytes[2 + 208], ' ');
  EXPECT_STREQ(bytes.c_str() + 2 + 208 + 1, "COM2:");
  EXPECT_EQ(std::string(bytes.c_str() + 2 + 208 + 7), jobs[1].dataFileName);
  EXPECT_STREQ(bytes.c_str() + 2 + 208 + 151, "job2");
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(QueueTest, ReadFirstSetsTheRecordNumber) {
  WriteList(Jobs(2));
  JobListEntry got;
  // The incoming 7 must be replaced by 1: reading the first entry resets the record number.
  int16_t word = 7;
  EXPECT_EQ(JobListOp(nullptr, &got, kListReadFirst, &word), 1);
  EXPECT_EQ(word, 1);
  EXPECT_STREQ(got.jobName, "job1");
}

TEST_F(QueueTest, CountOfMissingListIsZeroWithoutMessage) {
  int16_t count = 9;
  // A missing list counts as empty: the result is 0 and the count is 0, but unlike the other
  // operations no box is shown.
  EXPECT_EQ(Op(kListCount, 0, nullptr, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(fake::Boxes().empty());
}

// ---- deleting ----

TEST_F(QueueTest, DeletingTheOnlyEntryRemovesListAndTempFile) {
  auto jobs = Jobs(1);
  WriteList(jobs);
  int16_t left = -1;
  // The 5 passed in plays no part in choosing the entry; on return the word holds the entries
  // left.
  EXPECT_EQ(Op(kListDeleteFirst, 5, nullptr, &left), 1);
  EXPECT_EQ(left, 0);
  // Deleting the last entry removes the list file itself rather than leaving a zero-count file. It
  // also removes the temp file and the entry's plot data file.
  EXPECT_FALSE(FileExists(ListPath()));
  EXPECT_FALSE(FileExists(TempPath()));
  EXPECT_FALSE(FileExists(jobs[0].dataFileName));
  // The flag reports that the first entry was deleted, and reading it clears it, so the second
  // query returns 0.
  EXPECT_EQ(Op(kListFirstDeleted), 1);
  EXPECT_EQ(Op(kListFirstDeleted), 0);  // read once, then cleared

  int16_t count = -1;
  EXPECT_EQ(Op(kListCount, 0, nullptr, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(QueueTest, DeletingAnEntryWhosePlotDataFileIsMissingShowsNothing) {
  auto jobs = Jobs(3);
  FileDelete(jobs[1].dataFileName);
  WriteList(jobs);
  int16_t left = -1;
  // Entry 2 is removed although its plot data file is already gone. A missing file is not a
  // failure, and the word reports the 2 entries left.
  EXPECT_EQ(Op(kListDeleteOne, 2, nullptr, &left), 1);
  EXPECT_EQ(left, 2);
  EXPECT_TRUE(fake::Boxes().empty());
  EXPECT_TRUE(FileExists(jobs[0].dataFileName));
  EXPECT_TRUE(FileExists(jobs[2].dataFileName));
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"job1", "job3"}));
  // Only removing entry 1 raises the first-deleted flag; removing entry 2 leaves it at 0.
  EXPECT_EQ(firstEntryDeleted, 0);
}

TEST_F(QueueTest, DeleteMarkedRemovesExactlyTheMarkedEntriesAndTheirFiles) {
  auto jobs = Jobs(5);
  WriteList(jobs);
  // Entries 4 and 2 are marked with '*' first; the delete that follows removes only marked
  // entries.
  for (int16_t n : {4, 2}) ASSERT_EQ(Op(kListMarkDelete, n), 1);
  int16_t left = -1;
  EXPECT_EQ(Op(kListDeleteMarked, 0, nullptr, &left), 1);
  EXPECT_EQ(left, 3);
  // The rewritten list must equal, byte for byte, a fresh image of entries 1, 3 and 5 with count
  // 3, so no stale bytes may remain past the end.
  EXPECT_EQ(ReadAll(ListPath()), testlist::RawImage({jobs[0], jobs[2], jobs[4]}, 3));
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(FileExists(jobs[i].dataFileName), i != 1 && i != 3) << "plot data file " << i + 1;
  EXPECT_FALSE(FileExists(TempPath()));
  EXPECT_EQ(firstEntryDeleted, 0);
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(QueueTest, DeleteAllEmptiesTheListAndRemovesEveryPlotDataFile) {
  auto jobs = Jobs(4);
  WriteList(jobs);
  int16_t left = -1;
  EXPECT_EQ(Op(kListDeleteAll, 0, nullptr, &left), 1);
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(FileExists(ListPath()));
  for (const auto& e : jobs) EXPECT_FALSE(FileExists(e.dataFileName));
  // Entry 1 was among those deleted, so the first-deleted flag is raised here, unlike in the
  // marked delete above.
  EXPECT_EQ(firstEntryDeleted, 1);
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(QueueTest, DeleteAllEmptiesTheLongestListTheCountWordHolds) {
  // 32767 entries without plot data files: the last record number is the
  // largest the count word holds.
  const JobListEntry e = testlist::Entry({' ', "LPT1", "", "job"});
  // 32767 records of 208 bytes plus the count word: 6,815,538 bytes. Counting through every record
  // must not overflow the 16-bit record number.
  WriteAll(ListPath(), testlist::RawImage(std::vector<JobListEntry>(INT16_MAX, e)));
  int16_t left = -1;
  EXPECT_EQ(Op(kListDeleteAll, 0, nullptr, &left), 1);
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(FileExists(ListPath()));
  // gtest streams the message only when the check fails, so Boxes()[0] is read only when a box
  // exists.
  EXPECT_TRUE(fake::Boxes().empty()) << fake::Boxes()[0].caption << ": " << fake::Boxes()[0].text;
}

TEST_F(QueueTest, DeleteThatCannotWriteItsTempFileChangesNothing) {
  auto jobs = Jobs(2);
  // Entry 1 is marked, so the delete has work to do and must reach the temp file step.
  jobs[0].status = '*';
  WriteList(jobs);
  const std::string before = ReadAll(ListPath());
  // A directory named CUTTER.TMP makes creating the temp file fail with access denied, before the
  // list is touched.
  ASSERT_EQ(::mkdir(TempPath().c_str(), 0777), 0);  // CUTTER.TMP cannot be created

  EXPECT_EQ(Op(kListDeleteMarked), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  // The message is the DOS error text, then the action and file, then " @ " and the full path that
  // was tried.
  EXPECT_EQ(fake::Boxes()[0].text,
            "0x05: Access denied . Unable to create CUTTER.TMP @ " + TempPath());
  EXPECT_EQ(fake::Boxes()[0].caption, "HL_DELETE - _lcreate");
  // The list is left byte for byte as it was; the failed delete keeps nothing half done.
  EXPECT_EQ(ReadAll(ListPath()), before);
  // The list still names the entry, so its plot data file stays.
  EXPECT_TRUE(FileExists(jobs[0].dataFileName));
  EXPECT_EQ(firstEntryDeleted, 0);
}

// ---- swapping and marking ----

TEST_F(QueueTest, SwapExchangesExactlyTheTwoBlocks) {
  struct Case {
    int16_t n;
    std::vector<int> order;  // entries on disk afterwards, by original number
  };
  // Each case swaps entry 1 with entry n. n = 3 exchanges 1 and 3, n = 1 swaps entry 1 with itself
  // and changes nothing, and n = 4 exchanges the first and last records.
  const Case cases[] = {{3, {3, 2, 1, 4}}, {1, {1, 2, 3, 4}}, {4, {4, 2, 3, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    auto jobs = Jobs(4);
    WriteList(jobs);
    std::vector<JobListEntry> expected;
    for (int i : c.order) expected.push_back(jobs[i - 1]);
    // The swap must neither read into nor write the caller's entry, which is checked byte for byte
    // after the call.
    JobListEntry untouched = testlist::Entry({'?', "PORT", "data", "caller's"});
    EXPECT_EQ(Op(kListSwapFirst, c.n, &untouched), 1);
    EXPECT_EQ(ReadAll(ListPath()), testlist::RawImage(expected, 4));
    EXPECT_EQ(testlist::Bytes(untouched), testlist::Bytes(testlist::Entry({'?', "PORT", "data", "caller's"})));
  }
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(QueueTest, MarksChangeOnlyTheStatusByte) {
  struct Case {
    int code;
    char mark;
  };
  // Each mark code sets one fixed status byte: '*' for delete, ' ' to clear, 'x' for active and '
  // ' for waiting.
  const Case cases[] = {{kListMarkDelete, '*'},
                        {kListMarkClear, ' '},
                        {kListMarkActive, 'x'},
                        {kListMarkWaiting, ' '}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto jobs = Jobs(3);
    // Entry 2 starts as '#', a status no mark writes, so every case must visibly change that byte.
    jobs[1].status = '#';
    WriteList(jobs);
    std::string expected = ReadAll(ListPath());
    // The only byte that may differ is entry 2's status, at offset 2 + 208 = 210; the other 833
    // bytes must match.
    expected[2 + 208] = c.mark;
    JobListEntry got;
    // The operation also hands back the marked record, already carrying its new status.
    EXPECT_EQ(Op(c.code, 2, &got), 1);
    EXPECT_EQ(got.status, c.mark);
    EXPECT_STREQ(got.jobName, "job2");
    EXPECT_EQ(ReadAll(ListPath()), expected);
  }
}

// ---- failures ----

TEST_F(QueueTest, RecordNumberOutsideTheListShowsNoSuchEntryAndChangesNothing) {
  struct Case {
    int code;
    int16_t n;
    const char* caption;
  };
  // With 4 entries, record numbers 5, 0 and -1 lie outside the list. Removing one entry uses the
  // HL_MARK caption, and each caption is matched exactly.
  const Case cases[] = {
      {kListRead, 5, "HL_READ_NUMBER - DELETE"}, {kListMarkDelete, 5, "HL_MARK"},
      {kListMarkActive, 5, "HL_MARK"},           {kListDeleteOne, 5, "HL_MARK"},
      {kListSwapFirst, 5, "HL_SWAP"},            {kListRead, 0, "HL_READ_NUMBER - DELETE"},
      {kListMarkDelete, -1, "HL_MARK"},          {kListSwapFirst, 0, "HL_SWAP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " n " << c.n);
    fake::ClearBoxes();
    auto jobs = Jobs(4);
    WriteList(jobs);
    const std::string before = ReadAll(ListPath());
    JobListEntry entry = testlist::Entry({'?', "P", "D", "N"});
    // Each case gets a single box with the "no such record" text. The list and the caller's entry
    // stay untouched.
    EXPECT_EQ(Op(c.code, c.n, &entry), 0);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, "Datensatz nicht vorhanden");
    EXPECT_EQ(fake::Boxes()[0].caption, c.caption);
    EXPECT_EQ(fake::Boxes()[0].style, kBoxStyle);
    EXPECT_EQ(ReadAll(ListPath()), before);
    EXPECT_EQ(testlist::Bytes(entry), testlist::Bytes(testlist::Entry({'?', "P", "D", "N"})));
  }
}

TEST_F(QueueTest, MissingListShowsTheOpenMessageOfEachOperation) {
  const std::string path = ListPath();
  struct Case {
    int code;
    std::string text;
    const char* caption;
  };
  // Each operation group shows its own caption, and the texts are compared character for
  // character, spacing included.
  const Case cases[] = {
      {kListRead, "0x02: File not found. Unable to open CUTTER.DAT @ " + path,
       "HL_READ_NUMBER - _lopen"},
      {kListReadFirst, "0x02: File not found. Unable to open CUTTER.DAT @ " + path,
       "HL_READ_NUMBER - _lopen"},
      {kListMarkDelete, "0x02: File not found. Unable to open CUTTER.DAT @" + path,
       "HL_MARK - _lopen"},
      {kListDeleteFirst, "0x02: File not found. Unable to open CUTTER.DAT @" + path,
       "HL_MARK - _lopen"},
      {kListSwapFirst, "0x02: File not found. Unable to open CUTTER.DAT @" + path,
       "HL_SWAP - _lopen"},
      {kListDeleteMarked, "0x02: File not found. Unable to open CUTTER.DAT @ " + path,
       "HL_DELETE - _lopen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    fake::ClearBoxes();
    EXPECT_EQ(Op(c.code, 1), 0);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, c.text);
    EXPECT_EQ(fake::Boxes()[0].caption, c.caption);
    EXPECT_EQ(fake::Boxes()[0].style, kBoxStyle);
    // A failed open must not leave an empty list behind.
    EXPECT_FALSE(FileExists(path));
  }
}

TEST_F(QueueTest, AppendThatCannotCreateTheListNamesTheDosError) {
  // The configured directory does not exist: the path is not found.
  WriteAll(Dir() + "/app/KALMIRA.INI", "[JOB]\r\nCUTTERDAT=" + Dir() + "/missing\r\n");
  JobListEntry e = testlist::Entry({' ', "COM1:", "", "job"});
  EXPECT_EQ(Op(kListAppend, 0, &e), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text,
            "0x03: Path not found. Unable to create CUTTER.DAT @ " + Dir() + "/missing/CUTTER.DAT");
  EXPECT_EQ(fake::Boxes()[0].caption, "HL_APPEND - _lcreat");
}

// ---- damaged list files: a clear failure, never garbage ----

// What the file holds beyond the count word: the entries, and maybe a torn one.
std::string Torn(const JobListEntry& e) { return testlist::Bytes(e).substr(0, 100); }

TEST_F(QueueTest, CountOfDamagedListFailsWithReadMessage) {
  auto jobs = Jobs(2);
  struct Case {
    std::string name;
    std::string bytes;
    int result;
    int16_t count;
  };
  // An empty file, a single byte or a negative count word cannot be counted. A count word larger
  // than the records present succeeds, because counting reads only the count word.
  const Case cases[] = {
      {"empty file", "", 0, 0},
      {"one byte", "\x01", 0, 0},
      {"negative count", testlist::RawImage({jobs[0]}, -1), 0, 0},
      {"count beyond the entries", testlist::RawImage(jobs, 3), 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::ClearBoxes();
    WriteAll(ListPath(), c.bytes);
    int16_t count = 99;
    EXPECT_EQ(Op(kListCount, 0, nullptr, &count), c.result);
    // On failure the count is set to 0 rather than left at 99.
    EXPECT_EQ(count, c.count);
    if (c.result == 0) {
      ASSERT_EQ(fake::Boxes().size(), 1u);
      EXPECT_EQ(fake::Boxes()[0].text, "Unable to read Plotlist");
      EXPECT_EQ(fake::Boxes()[0].caption, "HL_ANZAHL - _lread");
    } else {
      EXPECT_TRUE(fake::Boxes().empty());
    }
    // No case may repair or truncate the file; counting only reads.
    EXPECT_EQ(ReadAll(ListPath()), c.bytes);
  }
}

TEST_F(QueueTest, EntriesTheDamagedListDoesNotHoldAreNeverHandedOut) {
  auto jobs = Jobs(2);
  struct Case {
    std::string name;
    std::string bytes;
    int code;
    int16_t n;
    const char* text;
    const char* caption;
  };
  const std::string overcounted = testlist::RawImage(jobs, 3);
  // The count word says 2, but the second record holds only its first 100 of 208 bytes.
  const std::string torn = testlist::RawImage({jobs[0]}, 2) + Torn(jobs[1]);
  const std::string negative = testlist::RawImage(jobs, -3);
  // Reading past the real records, or into the torn one, fails with the read message. A negative
  // count is handled as a list without that record, so it fails with the "no such record" text.
  const Case cases[] = {
      {"one byte", "\x02", kListRead, 1, "Unable to read Plotlist", "HL_READ_NUMBER - _lread"},
      {"one byte", "\x02", kListMarkDelete, 1, "Unable to read Plotlist", "HL_MARK"},
      {"one byte", "\x02", kListSwapFirst, 1, "Unable to read Plotlist", "HL_SWAP"},
      {"overcounted", overcounted, kListRead, 3, "Unable to read Plotlist",
       "HL_READ_NUMBER - _lread"},
      {"overcounted", overcounted, kListMarkActive, 3, "Unable to read Plotlist", "HL_MARK"},
      {"overcounted", overcounted, kListSwapFirst, 3, "Unable to read Plotlist", "HL_SWAP"},
      {"torn", torn, kListRead, 2, "Unable to read Plotlist", "HL_READ_NUMBER - _lread"},
      {"torn", torn, kListMarkDelete, 2, "Unable to read Plotlist", "HL_MARK"},
      {"torn", torn, kListSwapFirst, 2, "Unable to read Plotlist", "HL_SWAP"},
      {"negative", negative, kListRead, 1, "Datensatz nicht vorhanden", "HL_READ_NUMBER - DELETE"},
      {"negative", negative, kListMarkDelete, 1, "Datensatz nicht vorhanden", "HL_MARK"},
      {"negative", negative, kListSwapFirst, 1, "Datensatz nicht vorhanden", "HL_SWAP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", code " << c.code);
    fake::ClearBoxes();
    WriteAll(ListPath(), c.bytes);
    JobListEntry entry = testlist::Entry({'?', "P", "D", "N"});
    EXPECT_EQ(Op(c.code, c.n, &entry), 0);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, c.text);
    EXPECT_EQ(fake::Boxes()[0].caption, c.caption);
    EXPECT_EQ(ReadAll(ListPath()), c.bytes);
    // On every failure the caller's entry keeps its placeholder bytes, so no part of a torn record
    // reaches it.
    EXPECT_EQ(testlist::Bytes(entry), testlist::Bytes(testlist::Entry({'?', "P", "D", "N"})));
  }
}

TEST_F(QueueTest, DeleteOfOvercountedListKeepsTheEntriesThatAreThere) {
  auto jobs = Jobs(2);
  jobs[0].status = '*';
  WriteAll(ListPath(), testlist::RawImage(jobs, 3));
  int16_t left = -1;
  // Entry 1 is marked, and the count word says 3 over 2 records. The entries that exist are still
  // processed: marked job1 is deleted, job2 is kept, and the result is 1 with one entry left.
  EXPECT_EQ(Op(kListDeleteMarked, 0, nullptr, &left), 1);
  EXPECT_EQ(left, 1);
  // The rewritten list holds only what was read, with a corrected count of 1.
  EXPECT_EQ(ReadAll(ListPath()), testlist::RawImage({jobs[1]}, 1));
  EXPECT_FALSE(FileExists(jobs[0].dataFileName));
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "Unable to read Plotlist");
  // The missing third record is still reported, though the operation succeeded.
  EXPECT_EQ(fake::Boxes()[0].caption, "HL_DELETE - _lread");
}

TEST_F(QueueTest, DeleteOfUnreadableListChangesNothing) {
  auto jobs = Jobs(1);
  jobs[0].status = '*';
  for (const std::string& bytes : {std::string("\x05"), testlist::RawImage(jobs, -1)}) {
    SCOPED_TRACE(bytes.size());
    fake::ClearBoxes();
    WriteAll(ListPath(), bytes);
    int16_t left = 0;
    // The incoming 42 shows that the word is left alone when the list cannot be read at all.
    EXPECT_EQ(Op(kListDeleteMarked, 42, nullptr, &left), 0);
    EXPECT_EQ(left, 42);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].caption, "HL_DELETE - _lread");
    EXPECT_EQ(ReadAll(ListPath()), bytes);
    // The failure comes before the temp file is made, and the marked entry's plot data file is
    // kept.
    EXPECT_FALSE(FileExists(TempPath()));
    EXPECT_TRUE(FileExists(jobs[0].dataFileName));
  }
}

TEST_F(QueueTest, AppendToDamagedList) {
  auto jobs = Jobs(2);
  JobListEntry added = testlist::Entry({' ', "LPT1", "", "added"});
  struct Case {
    std::string name;
    std::string before;
    int result;
    std::string after;
  };
  // An empty or one-byte file counts as an empty list, and appending replaces it with a one-entry
  // list. When the count word exceeds the records, the new entry is written after the real ones
  // and the count stays 3. A negative count is refused and leaves the file as it was.
  const Case cases[] = {
      {"empty file", "", 1, testlist::RawImage({added}, 1)},
      {"one byte", "\x07", 1, testlist::RawImage({added}, 1)},
      {"count beyond the entries", testlist::RawImage(jobs, 3), 1, testlist::RawImage({jobs[0], jobs[1], added}, 3)},
      // A torn entry at the end is overwritten, not left to shift the new one.
      {"torn entry", testlist::RawImage({jobs[0]}, 1) + Torn(jobs[1]), 1, testlist::RawImage({jobs[0], added}, 2)},
      // An entry beyond the count was never listed: the new one takes its place.
      {"entry beyond the count", testlist::RawImage(jobs, 1), 1, testlist::RawImage({jobs[0], added}, 2)},
      {"negative count", testlist::RawImage(jobs, -2), 0, testlist::RawImage(jobs, -2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::ClearBoxes();
    WriteAll(ListPath(), c.before);
    JobListEntry e = added;
    EXPECT_EQ(Op(kListAppend, 0, &e), c.result);
    EXPECT_EQ(ReadAll(ListPath()), c.after);
    if (c.result == 1) {
      EXPECT_TRUE(fake::Boxes().empty());
    } else {
      ASSERT_EQ(fake::Boxes().size(), 1u);
      EXPECT_EQ(fake::Boxes()[0].text, "Unable to read Plotlist");
      EXPECT_EQ(fake::Boxes()[0].caption, "HL_APPEND - _lread");
    }
  }
}

TEST_F(QueueTest, TextsWithoutTerminatorAreCutAtTheirFieldEnd) {
  JobListEntry full;
  // Every byte, terminators included, is set to 'A', so no text field ends inside its field.
  std::memset(&full, 'A', sizeof full);
  full.status = ' ';
  WriteAll(ListPath(), testlist::RawImage({full}, 1));
  const std::string before = ReadAll(ListPath());
  JobListEntry got;
  EXPECT_EQ(Op(kListRead, 1, &got), 1);
  // The port field spans offsets 1 to 6 of the record, 6 bytes; read back it holds 5 characters
  // and a terminator.
  EXPECT_EQ(std::string(got.port), "AAAAA");
  // Data file name and job name are likewise cut one byte short of their field size, which leaves
  // room for the terminator.
  EXPECT_EQ(std::string(got.dataFileName).size(), sizeof got.dataFileName - 1);
  EXPECT_EQ(std::string(got.jobName).size(), sizeof got.jobName - 1);
  EXPECT_EQ(ReadAll(ListPath()), before);  // the file itself is left as it is
}

// ---- where the list lies ----

class LocateTest : public QueueTest {
 protected:
  // Writes the INI that names the list directory under the [JOB] key CUTTERDAT, with DOS line
  // ends.
  void Configure(const std::string& dir) {
    WriteAll(Dir() + "/app/KALMIRA.INI", "[JOB]\r\nCUTTERDAT=" + dir + "\r\n");
  }
  // The buffer is always kListPathSize bytes; a smaller size only limits how much LocateListFile
  // may write. Any result other than 1 becomes "<failed>".
  static std::string Locate(const char* name, int size = kListPathSize) {
    char path[kListPathSize] = {};
    if (LocateListFile(nullptr, path, name, size) != 1) return "<failed>";
    return path;
  }
};

TEST_F(LocateTest, ListInTheWindowsDirectoryWinsOverTheConfiguredOne) {
  Configure(Dir() + "/jobs");
  // An empty list image with count 0 is enough: a file in the Windows directory is chosen whatever
  // it holds.
  WriteAll(ListPath(), testlist::RawImage({}, 0));
  EXPECT_EQ(Locate("CUTTER.DAT"), ListPath());
  // CUTTER.TMP is looked for on its own.
  EXPECT_EQ(Locate("CUTTER.TMP"), Dir() + "/jobs/CUTTER.TMP");
}

TEST_F(LocateTest, WithoutListInTheWindowsDirectoryTheConfiguredDirectoryIsUsed) {
  struct Case {
    std::string configured;  // "" for no KALMIRA.INI
    std::string expected;
  };
  // A trailing slash on the configured directory does not double the separator. With no INI, the
  // Windows directory is used.
  const Case cases[] = {
      {Dir() + "/jobs", Dir() + "/jobs/CUTTER.DAT"},
      {Dir() + "/jobs/", Dir() + "/jobs/CUTTER.DAT"},
      {"", Dir() + "/CUTTER.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    // The INI is removed on every pass so that no case inherits the previous one's setting.
    FileDelete(Dir() + "/app/KALMIRA.INI");
    if (!c.configured.empty()) Configure(c.configured);
    EXPECT_EQ(Locate("CUTTER.DAT"), c.expected);
  }
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(LocateTest, OperationsWorkInTheConfiguredDirectory) {
  ASSERT_EQ(::mkdir((Dir() + "/jobs").c_str(), 0777), 0);
  Configure(Dir() + "/jobs");
  auto jobs = Jobs(2);
  // The first append creates the list in the configured directory; nothing appears in the Windows
  // directory.
  for (auto e : jobs) ASSERT_EQ(Op(kListAppend, 0, &e), 1);
  int16_t left = -1;
  // Entry 1 goes, leaving job2 as the only entry, and no temp file is left in either directory.
  EXPECT_EQ(Op(kListDeleteFirst, 1, nullptr, &left), 1);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(ReadAll(Dir() + "/jobs/CUTTER.DAT"), testlist::RawImage({jobs[1]}, 1));
  EXPECT_FALSE(FileExists(ListPath()));
  EXPECT_FALSE(FileExists(Dir() + "/jobs/CUTTER.TMP"));
  EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(LocateTest, FailuresShowTheirMessageAndStopEveryOperation) {
  // A path that does not fit its buffer is refused, and nothing is written past it.
  char guarded[16];
  std::memset(guarded, '#', sizeof guarded);
  // A size of 8 is too small for the path. The call fails and bytes 8 to 15 must still be '#', so
  // nothing was written past the given size.
  EXPECT_EQ(LocateListFile(nullptr, guarded, "CUTTER.DAT", 8), 0);
  EXPECT_EQ(std::string(guarded + 8, 8), std::string(8, '#'));
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "buffer is too small");
  EXPECT_EQ(fake::Boxes()[0].caption, "GetWindowsDirectory");

  fake::ClearBoxes();
  // A 300-character configured directory makes the joined path too long, and the call fails with
  // the same message.
  Configure(Dir() + "/" + std::string(300, 'd'));
  EXPECT_EQ(Locate("CUTTER.DAT"), "<failed>");
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "buffer is too small");

  fake::ClearBoxes();
  // An empty Windows directory makes the lookup itself fail. Every operation, even the flag query,
  // depends on it and returns 0 with "function failed".
  fake::SetWindowsDirectory("");
  int16_t word = 3;
  EXPECT_EQ(Op(kListFirstDeleted, 3, nullptr, &word), 0);
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "function failed");
  EXPECT_EQ(fake::Boxes()[0].caption, "GetWindowsDirectory");
  EXPECT_EQ(fake::Boxes()[0].style, kBoxStyle);
}

// ---- the dialog hook ----

int gDialogCalls = 0;
// Counts its calls and raises listDialogOpen while "showing", so the test can see the operation
// clear the flag afterwards.
int FakeDialog() {
  ++gDialogCalls;
  listDialogOpen = 1;
  return 1;
}

TEST_F(QueueTest, DialogOperationShowsTheInstalledDialogOnce) {
  gDialogCalls = 0;
  // With no hook installed the operation fails without showing anything.
  EXPECT_EQ(Op(kListDialog), 0);  // none installed yet
  SetListDialog(FakeDialog);
  EXPECT_EQ(Op(kListDialog), 1);
  EXPECT_EQ(gDialogCalls, 1);
  EXPECT_EQ(listDialogOpen, 0);  // cleared once it closed
  listDialogOpen = 1;            // a dialog already showing
  // While listDialogOpen is set, a second request returns 0 and does not call the hook again.
  EXPECT_EQ(Op(kListDialog), 0);
  EXPECT_EQ(gDialogCalls, 1);
  // An unknown operation code fails without a box.
  EXPECT_EQ(Op(99), 0);
}

// ---- text helpers ----

TEST(DosErrorTextTest, KnownAndUnknownCodes) {
  struct Case {
    int code;
    const char* text;
  };
  // Known codes start with their hex code and keep their exact spacing, trailing blanks included;
  // some print the hex in capitals. Unknown codes print the number in decimal, so 0x25 gives 37
  // and -1 gives -1.
  const Case cases[] = {
      {0x01, "0x01: Invalid function"},
      {0x02, "0x02: File not found"},
      {0x05, "0x05: Access denied "},
      {0x1a, "0x1a: Not MS-DOS disk      "},
      {0x24, "0x24: Sharing buffer exceeded "},
      {0x32, "0x32: Not supported "},
      {0x3f, "0x3F: Print canceled "},
      {0x44, "0x44: Too many names   "},
      {0x48, "0x48: Redirection paused "},
      {0x50, "0x50: File exists "},
      {0x58, "0x58: Net write fault "},
      {14, "Unknown DOS-Error 14"},
      {0, "Unknown DOS-Error 0"},
      {0x25, "Unknown DOS-Error 37"},
      {0x49, "Unknown DOS-Error 73"},
      {0x59, "Unknown DOS-Error 89"},
      {-1, "Unknown DOS-Error -1"},
  };
  for (const auto& c : cases) {
    char text[64];
    DosErrorText(c.code, text);
    EXPECT_EQ(std::string(text), c.text) << "code " << c.code;
  }
}

TEST(DosErrorTextTest, EveryTextOpensWithItsOwnCode) {
  int known = 0;
  // Covers codes 0 to 0x60. A text is known unless it starts with the unknown prefix, and each
  // known text must start with its own code.
  for (int code = 0; code <= 0x60; ++code) {
    char text[64];
    DosErrorText(code, text);
    std::string t = text;
    if (t.rfind("Unknown DOS-Error ", 0) == 0) continue;
    ++known;
    char head[8];
    // For code 0x3f this builds "0x3f: ", 6 characters, compared after lower-casing the text,
    // since some texts print capital hex.
    std::snprintf(head, sizeof head, "0x%02x: ", code);
    for (auto& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(t.substr(0, 6), head) << "code " << code;
  }
  // Exactly 67 codes in that range have their own text.
  EXPECT_EQ(known, 67);
}

TEST(ReplaceAllTest, Cases) {
  struct Case {
    std::string text, pattern, replacement, expected;
  };
  // Matches are found left to right without overlap, so "aaa" with "aa" yields "ba". An empty
  // pattern leaves the text unchanged, and an empty text stays empty.
  const Case cases[] = {
      {"X1Y1", "1", "22", "X22Y22"},
      {"no match here", "LEN", "5", "no match here"},
      {"LEN*2+LEN/4", "LEN", "12345", "12345*2+12345/4"},
      {"LENLEN", "LEN", "", ""},
      {"", "LEN", "1", ""},
      {"abc", "", "x", "abc"},
      {"aaa", "aa", "b", "ba"},
      // The replacement may hold the pattern: every occurrence of the text is
      // still replaced exactly once.
      {"AxA", "A", "AA", "AAxAA"},
  };
  for (const auto& c : cases) {
    // The result is copied into a std::string at once; the next test shows that calls share one
    // result buffer.
    EXPECT_EQ(std::string(ReplaceAll(c.text.c_str(), c.pattern.c_str(), c.replacement.c_str())),
              c.expected)
        << c.text << " / " << c.pattern << " / " << c.replacement;
  }
}

TEST(ReplaceAllTest, ThePreviousResultCanBeTheNextText) {
  // A second replacement on the first one's result, in the shared buffer.
  const char* first = ReplaceAll("X1Y1", "1", "22");
  EXPECT_EQ(std::string(ReplaceAll(first, "2", "333")), "X333333Y333333");
  first = ReplaceAll("LEN*LEN", "LEN", "12");
  EXPECT_EQ(std::string(ReplaceAll(first, "12", "7")), "7*7");
}

TEST(ReplaceAllTest, LongResultsAreCutAt255Characters) {
  // 100 ones each become "abc": 300 characters, cut to 255, which is exactly 85 copies of "abc".
  const std::string longText(100, '1');
  std::string expected;
  while (expected.size() < 255) expected += "abc";
  expected.resize(255);
  EXPECT_EQ(std::string(ReplaceAll(longText.c_str(), "1", "abc")), expected);
  const std::string tooLong(400, 'z');
  // Even with no match, a 400-character text comes back cut to 255 characters.
  EXPECT_EQ(std::string(ReplaceAll(tooLong.c_str(), "q", "r")), std::string(255, 'z'));
}

TEST_F(QueueTest, UnregisterProcessDeletesTheKeyAndKeepsTheCounter) {
  struct Case {
    std::string ini;
    std::string expected;
  };
  // The key for the port is removed from [CUTTING] whatever its case. LASTPROCESSNUMBER keeps its
  // value when present and is added as 0 when missing. Other keys stay.
  const Case cases[] = {
      {"[CUTTING]\r\nCOM9:=1\r\nOTHER=x\r\n", "[CUTTING]\r\nOTHER=x\r\nLASTPROCESSNUMBER=0\r\n"},
      {"[CUTTING]\r\nLASTPROCESSNUMBER=7\r\nCOM9:=1\r\n", "[CUTTING]\r\nLASTPROCESSNUMBER=7\r\n"},
      {"[CUTTING]\r\nLASTPROCESSNUMBER=0\r\ncom9:=1\r\n", "[CUTTING]\r\nLASTPROCESSNUMBER=0\r\n"},
  };
  for (const auto& c : cases) {
    WriteAll(Dir() + "/cutter.ini", c.ini);
    // Works on cutter.ini in the Windows directory; the check after the loop shows no copy is made
    // beside the program.
    UnregisterProcess("COM9:");
    EXPECT_EQ(ReadAll(Dir() + "/cutter.ini"), c.expected) << c.ini;
  }
  // The file beside the program is another file and stays untouched.
  EXPECT_FALSE(FileExists(Dir() + "/app/bin/cutter.ini"));
}

}  // namespace

TEST_F(QueueTest, ReadAllEntriesTakesTheWholeListAtOnce) {
  // The vector starts with one element, so a success that leaves it empty shows that the call
  // clears it.
  std::vector<JobListEntry> entries(1);
  // No list file counts as an empty list: success, no entries and no box.
  EXPECT_EQ(ReadAllEntries(nullptr, &entries), 1);  // no list: an empty one
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(fake::Boxes().empty());

  auto jobs = Jobs(3);
  WriteAll(ListPath(), testlist::RawImage(jobs, 3));
  ASSERT_EQ(ReadAllEntries(nullptr, &entries), 1);
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(testlist::Bytes(entries[i]), testlist::Bytes(jobs[i]));

  // A list that promises more than it holds hands out nothing.
  WriteAll(ListPath(), testlist::RawImage(jobs, 4));
  EXPECT_EQ(ReadAllEntries(nullptr, &entries), 0);
  EXPECT_TRUE(entries.empty());
  ASSERT_EQ(fake::Boxes().size(), 1u);
  EXPECT_EQ(fake::Boxes()[0].text, "Unable to read Plotlist");
}

// ---- what the list may delete, and how it is rewritten ----

TEST_F(QueueTest, OnlyPlotDataFilesAreDeletedWithTheirEntries) {
  ::mkdir((Dir() + "/folder").c_str(), 0777);
  // An SVG, a text file and a link to the text file: none carry the plot data tag.
  WriteAll(Dir() + "/drawing.svg", "<svg/>");
  WriteAll(Dir() + "/notes.txt", "notes");
  ASSERT_EQ(::symlink((Dir() + "/notes.txt").c_str(), (Dir() + "/link.plt").c_str()), 0);
  const struct {
    std::string file;
    bool deleted;
    bool told;
  } cases[] = {
      {DataFile("job.plt"), true, false},
      {Dir() + "/drawing.svg", false, true},
      {Dir() + "/notes.txt", false, true},
      {Dir() + "/link.plt", false, true},
      {"/dev/null", false, true},
      {Dir() + "/gone.plt", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fake::ClearBoxes();
    // The entry naming the file is record 1, followed by an ordinary job, so the list never
    // becomes empty.
    WriteList({testlist::Entry({' ', "FILE", c.file, "J"}), Jobs(1)[0]});
    EXPECT_EQ(Op(kListDeleteOne, 1), 1);
    // "Deleted" means the file is no longer reachable, except gone.plt, which never existed. Its
    // removal shows no box because a missing file is not reported.
    EXPECT_EQ(::access(c.file.c_str(), F_OK) != 0 && c.file != Dir() + "/gone.plt", c.deleted);
    EXPECT_EQ(fake::Boxes().size(), c.told ? 1u : 0u);
    if (c.told) {
      // Files that exist but are no plot data are kept, and each is reported once.
      EXPECT_NE(fake::Boxes()[0].text.find("Not a plot data file"), std::string::npos);
    }
  }
  EXPECT_EQ(ReadAll(Dir() + "/notes.txt"), "notes") << "the link's target is untouched";
}

TEST_F(QueueTest, ALinkedListStaysALinkWithItsModeAndTheTempFileIsNeverFollowed) {
  ::mkdir((Dir() + "/shared").c_str(), 0777);
  const std::string target = Dir() + "/shared/CUTTER.DAT";
  // The real list lies in shared/ with mode 0664; CUTTER.DAT in the Windows directory is a link to
  // it.
  WriteAll(target, testlist::RawImage(Jobs(3)));
  ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
  ASSERT_EQ(::symlink(target.c_str(), ListPath().c_str()), 0);
  // A CUTTER.TMP link placed beside the target must not have its target written.
  WriteAll(Dir() + "/victim", "keep me");
  // The temp file is looked for beside the link's target, in shared/. Writing through this link
  // would overwrite victim.
  ASSERT_EQ(::symlink((Dir() + "/victim").c_str(), (Dir() + "/shared/CUTTER.TMP").c_str()), 0);

  // Deleting entry 2 leaves job1, job3; swapping with entry 2 then gives job3, job1, as checked
  // below.
  EXPECT_EQ(Op(kListDeleteOne, 2), 1);
  EXPECT_EQ(Op(kListSwapFirst, 2), 1);
  EXPECT_TRUE(fake::Boxes().empty());

  struct stat st;
  ASSERT_EQ(::lstat(ListPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the list is still a link";
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Rewriting the list through the temp file must keep the target's permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0664u) << "the list keeps its mode";
  EXPECT_EQ(ReadAll(Dir() + "/victim"), "keep me");
  std::vector<testlist::Job> left = testlist::Read(target);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].name, "job3");
  EXPECT_EQ(left[1].name, "job1");

  // The last entry removed: the target goes, the link stays for the next append.
  EXPECT_EQ(Op(kListDeleteAll), 1);
  ASSERT_EQ(::lstat(ListPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  JobListEntry e = testlist::Entry({' ', "FILE", DataFile("n.plt"), "new"});
  EXPECT_EQ(Op(kListAppend, 1, &e), 1);
  EXPECT_EQ(testlist::Read(target).size(), 1u);
}

TEST_F(QueueTest, AChangeWithoutItsLockFailsAndReadingGoesOn) {
  WriteList(Jobs(2));
  const std::string before = ReadAll(ListPath());
  // Opening the lock file fails with EACCES, so every operation that changes the list must stop
  // before touching it.
  fake::FailFileOp(FileOperation::kOpen, kListLockName, EACCES, 1, 100);
  JobListEntry e = testlist::Entry({' ', "FILE", DataFile("n.plt"), "new"});
  EXPECT_EQ(Op(kListAppend, 1, &e), 0);
  EXPECT_EQ(Op(kListMarkActive, 1), 0);
  EXPECT_EQ(Op(kListDeleteOne, 1), 0);
  EXPECT_EQ(Op(kListSwapFirst, 2), 0);
  // Append, mark, delete and swap all fail, and the list bytes stay exactly as written.
  EXPECT_EQ(ReadAll(ListPath()), before) << "no change runs unlocked";
  // One box per failed change: four, each naming the lock and carrying a caption ending in " -
  // lock".
  ASSERT_EQ(fake::Boxes().size(), 4u);
  for (const auto& box : fake::Boxes()) {
    EXPECT_NE(box.text.find("Unable to lock CUTTER.DAT"), std::string::npos) << box.text;
    EXPECT_NE(box.caption.find(" - lock"), std::string::npos) << box.caption;
  }
  int16_t count = 0;
  // Counting does not take the lock, so it still succeeds and reports both entries.
  EXPECT_EQ(Op(kListCount, 0, nullptr, &count), 1);
  EXPECT_EQ(count, 2);
}

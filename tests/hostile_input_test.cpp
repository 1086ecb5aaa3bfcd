// Files and texts made to hurt: lengths and counts that point outside the
// file, texts without their terminator, deep nesting, named pipes and devices
// where a file belongs, names that are not full paths. None may crash, read
// past a buffer (the sanitizer build checks), hang, open a file nobody named,
// or take memory by a number in the file rather than by the file's size.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "device/device.h"
#include "platform/api/files.h"
#include "plotdata/plot_format.h"
#include "plotdata/plotdata.h"
#include "queue/queue.h"
#include "records/header_block.h"
#include "support/core_fixture.h"
#include "support/job_list_file.h"

// ---- memory taken, counted for the whole test program ----

namespace {
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void* Take(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) return nullptr;
  const int64_t live = gLive += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void Give(void* p) {
  if (!p) return;
  gLive -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) {
  if (void* p = Take(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = Take(n)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }

namespace {

// The most memory taken while `work` runs, beyond what was taken before.
template <typename F>
int64_t PeakDuring(F work) {
  const int64_t base = gLive.load();
  gPeak = base;
  work();
  return gPeak.load() - base;
}

std::string Dir() { return fake::WindowsDir(); }

void Put(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, int v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

std::string Head(int32_t length, size_t present) {
  std::string s = "HEAD";
  Put(s, length);
  s.append(present, '\0');
  return s;
}

// A path record head with `count` points announced.
std::string PathHead(int count) {
  std::string s;
  Put16(s, 0);
  for (int i = 0; i < 4; ++i) Put(s, 0);
  Put16(s, count);
  return s;
}

std::string Data(int32_t length) {
  std::string s = "DATA";
  Put(s, length);
  return s;
}

// `paths` records of `points` points each, with DATA before them.
std::string Records(int paths, int points) {
  std::string body;
  for (int p = 0; p < paths; ++p) {
    body += PathHead(points);
    body.append(static_cast<size_t>(points), 'L');
    body.append(4, '\0');
    for (int i = 0; i < points; ++i) {
      for (int k = 0; k < 3; ++k) Put(body, i);
      for (int k = 0; k < 3; ++k) Put(body, p);
    }
  }
  return Data(static_cast<int32_t>(body.size())) + body;
}

class HostileTest : public CoreTest {
 protected:
  void TearDown() override {
    FreePaths(gRecords->job->paths);
    gRecords->job->paths = nullptr;
    FreeDeviceText();
    CoreTest::TearDown();
  }
  void Name(const std::string& path) {
    JobRecord& job = *gRecords->job;
    std::memset(job.listEntry.dataFileName, 0, sizeof job.listEntry.dataFileName);
    std::memcpy(job.listEntry.dataFileName, path.data(),
                std::min(path.size(), sizeof job.listEntry.dataFileName - 1));
  }
  int ReadBytes(const std::string& bytes, int64_t* peak) {
    const std::string path = Dir() + "/hostile.plt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    Name(path);
    FreePaths(gRecords->job->paths);
    gRecords->job->paths = nullptr;
    int result = -1;
    *peak = PeakDuring([&] { result = ReadPlotFile(); });
    return result;
  }
};

// ---- plot data files ----

TEST_F(HostileTest, PlotDataFilesFailCleanlyWithMemoryByTheFileSize) {
  const std::string block = Head(4387, 4387);
  struct Case {
    const char* name;
    std::string bytes;
    int result;
  };
  std::string noTerminators = "HEAD";
  Put(noTerminators, 4387);
  noTerminators.append(4387, 'A');
  noTerminators += Records(1, 2);
  const Case cases[] = {
      {"empty file", "", 0},
      {"header length of 2 GiB", Head(INT32_MAX, 10), 0},
      {"negative header length", Head(-1, 100), 0},
      {"header length past the end", Head(5000, 4387) + Records(1, 1), 0},
      {"no DATA tag", block + std::string(100000, 'D'), 0},
      {"tag scan over a near miss", block + std::string(20000, 'A') + "DAT" + "DATA", 0},
      {"data length of 2 GiB", block + Data(INT32_MAX) + PathHead(1), 0},
      {"negative data length", block + Data(-5) + PathHead(1), 0},
      {"65535 points announced, none there", block + Data(30) + PathHead(65535) + "LL", 0},
      {"65535 points announced, letters there", block + Data(2000000) + PathHead(65535) +
                                                     std::string(65535, 'C') + std::string(4, '\0'),
       0},
      {"DATA at the very end", block + "DATA", 0},
      {"records shorter than the data length", block + Records(3, 4).substr(0, 100), 0},
      {"texts without terminators", noTerminators, 1},
      {"a path of 65535 points", block + Records(1, 65535), 1},
  };
  for (const Case& c : cases) {
    int64_t peak = 0;
    EXPECT_EQ(ReadBytes(c.bytes, &peak), c.result) << c.name;
    EXPECT_EQ(gRecords->port->dataFile, kInvalidFile) << c.name;
    EXPECT_EQ(gRecords->app->readBuffer, nullptr) << c.name;
    // The read buffer, the header block, and the nodes of what the file holds.
    const int64_t bound = 64 * 1024 + 4 * static_cast<int64_t>(c.bytes.size());
    EXPECT_LE(peak, bound) << c.name;
  }
  // Text fields of the block end within their fields whatever the file held.
  int64_t peak = 0;
  ASSERT_EQ(ReadBytes(noTerminators, &peak), 1);
  const HeaderBlock& h = *gRecords->job->header;
  for (size_t i = 0; i < kHeaderFieldCount; ++i) {
    const HeaderFieldInfo& f = kHeaderFields[i];
    if (f.type != HeaderFieldType::kText) continue;
    EXPECT_LT(strnlen(reinterpret_cast<const char*>(h.raw) + f.offset, f.size), f.size) << f.name;
  }
}

TEST_F(HostileTest, AMillionPointsTakeMemoryByTheFileSize) {
  const std::string bytes = Head(4387, 4387) + Records(16, 65535);
  int64_t peak = 0;
  ASSERT_EQ(ReadBytes(bytes, &peak), 1);
  int points = 0;
  for (const PathRecord* p = gRecords->job->paths; p; p = p->next)
    for (const PointRecord* q = p->firstPoint; q; q = q->next) ++points;
  EXPECT_EQ(points, 16 * 65535);
  EXPECT_LE(peak, 64 * 1024 + 4 * static_cast<int64_t>(bytes.size()));
}

// Where a plot data file belongs: a pipe nobody writes, a device, a directory,
// a name that is not a full path. Each fails the read at once.
TEST_F(HostileTest, PlotDataNamesThatAreNoPlotDataFile) {
  const std::string pipe = Dir() + "/pipe.plt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ::mkdir((Dir() + "/folder.plt").c_str(), 0700);
  // A good file in the working directory, named relatively: not the entry's file.
  const std::string here = "bladerun-hostile-relative.plt";
  std::ofstream(here, std::ios::binary) << Head(4387, 4387) + Records(1, 3);
  const std::string names[] = {pipe, "/dev/null", "/dev/zero", Dir() + "/folder.plt", here,
                               "./" + here, ""};
  for (const std::string& name : names) {
    Name(name);
    EXPECT_EQ(ReadPlotFile(), 0) << name;
    EXPECT_EQ(gRecords->job->paths, nullptr) << name;
    EXPECT_EQ(gRecords->port->dataFile, kInvalidFile) << name;
  }
  ::unlink(here.c_str());
}

// ---- job lists ----

TEST_F(HostileTest, JobListsWithLyingCountsAndUnendedTexts) {
  fake::SetProgramPath(Dir() + "/app/bin/bladerun");
  const std::string list = Dir() + "/CUTTER.DAT";
  std::string unended(2 + kJobListEntrySize, 'A');
  unended[0] = 1;
  unended[1] = 0;
  unended[2] = ' ';
  struct Case {
    const char* name;
    std::string bytes;
    int readResult;   // reading entry 1
    int countResult;
  };
  const Case cases[] = {
      {"count 32767, one entry", [] {
         std::string s = testlist::Image({{' ', "FILE", "", "one"}}, 32767);
         return s;
       }(), 1, 1},
      {"count -1", testlist::Image({{' ', "FILE", "", "one"}}, 0xFFFF), 0, 0},
      {"count 2, a torn second entry",
       testlist::Image({{' ', "FILE", "", "one"}, {' ', "FILE", "", "two"}}).substr(0, 2 + 208 + 50),
       1, 1},
      {"texts without terminators", unended, 1, 1},
      {"one byte", std::string(1, '\x05'), 0, 0},
  };
  for (const Case& c : cases) {
    std::ofstream(list, std::ios::binary | std::ios::trunc) << c.bytes;
    JobListEntry entry;
    std::memset(&entry, 0x55, sizeof entry);
    int16_t word = 1;
    const int64_t peak = PeakDuring([&] {
      EXPECT_EQ(HL_READ_NUMBER(nullptr, &entry, list.c_str(), &word), c.readResult) << c.name;
    });
    if (c.readResult == 1) {
      EXPECT_LT(strnlen(entry.port, sizeof entry.port), sizeof entry.port) << c.name;
      EXPECT_LT(strnlen(entry.dataFileName, sizeof entry.dataFileName), sizeof entry.dataFileName);
      EXPECT_LT(strnlen(entry.jobName, sizeof entry.jobName), sizeof entry.jobName) << c.name;
    }
    word = 2;  // an entry the count may promise but the file does not hold
    EXPECT_EQ(HL_READ_NUMBER(nullptr, &entry, list.c_str(), &word), 0) << c.name;
    int16_t count = 0;
    EXPECT_EQ(HL_ANZAHL(nullptr, list.c_str(), &count), c.countResult) << c.name;
    EXPECT_LE(peak, 64 * 1024) << c.name;
    fake::ClearBoxes();
  }
}

// Deleting an entry deletes the file it names, but only a file named by its
// full path: a relative name, "../" or a leading "-" taken from wherever the
// program runs is nobody's plot data file.
TEST_F(HostileTest, DeletingEntriesNeverDeletesFilesNamedRelatively) {
  const std::string list = Dir() + "/CUTTER.DAT";
  const std::string victims[] = {"-rf", "bladerun-hostile-victim", "../bladerun-hostile-victim"};
  ::mkdir("bladerun-hostile-sub", 0700);
  ASSERT_EQ(::chdir("bladerun-hostile-sub"), 0);
  for (const std::string& v : victims) std::ofstream(v) << "not a plot";
  const std::string owned = Dir() + "/owned.plt";
  std::ofstream(owned) << "HEAD plot";  // a plot data file by its tag
  std::vector<testlist::Job> jobs;
  for (const std::string& v : victims) jobs.push_back({'*', "FILE", v, v});
  jobs.push_back({'*', "FILE", owned, "owned"});
  jobs.push_back({' ', "FILE", "", "stays"});
  testlist::Write(list, jobs);
  JobListEntry entry{};
  int16_t word = 0;
  EXPECT_EQ(HL_DELETE(nullptr, &entry, list.c_str(), &word), 1);
  EXPECT_EQ(word, 1);
  for (const std::string& v : victims) EXPECT_TRUE(FileExists(v)) << v;
  EXPECT_FALSE(FileExists(owned));
  for (const std::string& v : victims) ::unlink(v.c_str());
  ASSERT_EQ(::chdir(".."), 0);
  ::rmdir("bladerun-hostile-sub");
}

// ---- device descriptions ----

class DeviceTextTest : public HostileTest {
 protected:
  int LoadWithText(const std::string& text) {
    JobRecord& job = *gRecords->job;
    if (!job.header) job.header = new HeaderBlock{};
    std::memset(job.header->description(), 0, 512);
    std::memcpy(job.header->description(), text.data(), std::min<size_t>(text.size(), 511));
    job.continuationJob = 0;
    return LoadDeviceText();
  }
  void TearDown() override {
    delete gRecords->job->header;
    gRecords->job->header = nullptr;
    HostileTest::TearDown();
  }
};

TEST_F(DeviceTextTest, IncludeFilesThatAreNoFiles) {
  const std::string pipe = Dir() + "/pipe.dev";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ::mkdir((Dir() + "/folder.dev").c_str(), 0700);
  struct Case {
    const char* name;
    std::string text;
    int result;
  };
  const Case cases[] = {
      // A pipe has no size to read by: refused, without waiting for a writer.
      {"a pipe nobody writes", "(FI:" + pipe + ")(OP:1)", 0},
      {"a device without end", "(FI:/dev/zero)(OP:1)", 1},
      {"a directory", "(FI:" + Dir() + "/folder.dev)(OP:1)", 0},
      {"a missing file", "(FI:" + Dir() + "/none.dev)", 0},
      {"an include never closed", "(FI:" + std::string(400, 'x'), 0},
      {"an empty name", "(FI:)", 0},
  };
  for (const Case& c : cases) {
    int result = -1;
    const int64_t peak = PeakDuring([&] { result = LoadWithText(c.text); });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_LE(peak, 64 * 1024) << c.name;
    FreeDeviceText();
  }
}

TEST_F(DeviceTextTest, AnIncludeFileTakesMemoryByItsSize) {
  const std::string big = Dir() + "/big.dev";
  std::ofstream(big) << std::string(4 << 20, 'x');
  int result = -1;
  const int64_t peak = PeakDuring([&] { result = LoadWithText("(FI:" + big + ")"); });
  EXPECT_EQ(result, 1);
  EXPECT_LE(peak, (4 << 20) + 64 * 1024);
}

TEST(HostileExpressions, DeepNestingAndLongTextsEndWithAResult) {
  struct Case {
    const char* name;
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"100000 open brackets", std::string(100000, '('), kEvalUnbalanced},
      {"deeply nested, closed", std::string(100000, '(') + "1" + std::string(100000, ')'),
       kEvalUnbalanced},
      {"100000 closing brackets", std::string(100000, ')'), kEvalUnbalanced},
      {"a sum of 200000 terms", [] {
         std::string s = "1";
         for (int i = 0; i < 200000; ++i) s += "+1";
         return s;
       }(), kEvalOk},
      {"a number of 100000 digits", std::string(100000, '9'), kEvalBadNumber},
  };
  for (const Case& c : cases) {
    double value = 0.0;
    EXPECT_EQ(Evaluate(c.text.c_str(), &value), c.result) << c.name;
  }
}

}  // namespace

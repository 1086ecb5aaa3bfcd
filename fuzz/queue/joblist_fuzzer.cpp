// Arbitrary bytes as CUTTER.DAT in the scripted Windows directory, under the
// operations bladerun and its dialog use: count, read, mark, swap, delete and
// append. Input: one byte, the record number (signed), then the file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/api/files.h"
#include "platform/fake/fake.h"
#include "queue/queue.h"

namespace {

constexpr size_t kEntrySize = kJobListEntrySize;
constexpr size_t kNameOffset = offsetof(JobListEntry, dataFileName);
constexpr size_t kNameSize = sizeof(JobListEntry::dataFileName);
constexpr int kDataFiles = 4;

std::string Dir() { return fake::WindowsDir(); }
std::string ListPath() { return Dir() + "/CUTTER.DAT"; }
std::string DataPath(int k) { return Dir() + "/D" + std::to_string(k); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "joblist invariant broken: %s\n", what);
    __builtin_trap();
  }
}

// A list that an operation reported as done must be whole: its count word
// matches the entries it holds.
void CheckWhole(int16_t count) {
  std::string bytes = ReadAll(ListPath());
  Check(bytes.size() >= 2, "list shorter than its count word");
  int16_t stored = static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) |
                                        (static_cast<uint8_t>(bytes[1]) << 8));
  Check(stored == count, "count word differs from the reported count");
  Check(bytes.size() >= 2 + kEntrySize * static_cast<size_t>(count), "list holds fewer entries");
}

void CheckTerminated(const JobListEntry& e) {
  Check(std::memchr(e.port, 0, sizeof e.port) != nullptr, "port word without NUL");
  Check(std::memchr(e.dataFileName, 0, sizeof e.dataFileName) != nullptr, "file name without NUL");
  Check(std::memchr(e.jobName, 0, sizeof e.jobName) != nullptr, "job name without NUL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fake::Reset();
    // The delete operation flushes its rewrite to the disk; in memory that
    // costs nothing, which keeps the runs fast.
    char shm[] = "/dev/shm/bladerun-joblist-XXXXXX";
    if (::mkdtemp(shm)) {
      fake::SetWindowsDirectory(shm);
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(fake::WindowsDir(), ec);
      });
    }
    // Keep the "KALMIRA.INI" lookup inside the temporary directory.
    fake::SetProgramPath(fake::WindowsDir() + "/app/bin/bladerun");
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const int16_t n = static_cast<int8_t>(data[0]);
  std::string file(reinterpret_cast<const char*>(data + 1), size - 1);

  // Deleting an entry deletes the file it names: every name that is not empty
  // is turned into one of a few plot data files of the temporary directory.
  for (size_t at = kListCountSize; at + kEntrySize <= file.size(); at += kEntrySize) {
    char* name = &file[at + kNameOffset];
    if (name[0] == '\0') continue;
    std::string safe = DataPath(static_cast<uint8_t>(name[0]) % kDataFiles);
    std::memset(name, 0, kNameSize);
    std::memcpy(name, safe.c_str(), safe.size());
  }
  for (int k = 0; k < kDataFiles; ++k) std::ofstream(DataPath(k)) << "plot";
  FileDelete(Dir() + "/CUTTER.TMP");
  std::ofstream(ListPath(), std::ios::binary | std::ios::trunc) << file;

  JobListEntry entry;
  std::memset(&entry, 0, sizeof entry);
  int16_t word = 0;

  if (JobListOp(nullptr, &entry, kListCount, &word) == 1) Check(word >= 0, "negative count");
  else Check(word == 0, "failed count is not 0");

  word = n;
  if (JobListOp(nullptr, &entry, kListRead, &word) == 1) CheckTerminated(entry);
  Check(word == n, "read changed the record number");

  word = n;
  if (JobListOp(nullptr, &entry, kListMarkActive, &word) == 1) CheckTerminated(entry);
  word = n;
  JobListOp(nullptr, &entry, kListSwapFirst, &word);
  word = n;
  JobListOp(nullptr, &entry, kListMarkDelete, &word);

  word = -7;
  if (JobListOp(nullptr, &entry, kListDeleteMarked, &word) == 1) {
    Check(word >= 0, "negative count after delete");
    if (word == 0) Check(!FileExists(ListPath()), "empty list left behind");
    else CheckWhole(word);
  }
  Check(!FileExists(Dir() + "/CUTTER.TMP"), "CUTTER.TMP left behind");

  JobListEntry added;
  std::memset(&added, 0, sizeof added);
  std::memcpy(added.port, "COM1:", 6);
  std::memcpy(added.jobName, "added", 6);
  int16_t before = 0;
  bool counted = JobListOp(nullptr, &entry, kListCount, &before) == 1;
  if (JobListOp(nullptr, &added, kListAppend, &word) == 1) {
    int16_t after = 0;
    Check(JobListOp(nullptr, &entry, kListCount, &after) == 1, "count fails after append");
    Check(!counted || after <= before + 1, "append grew the count by more than one");
    word = after;
    Check(JobListOp(nullptr, &entry, kListRead, &word) == 1, "appended entry unreadable");
    Check(std::strcmp(entry.jobName, "added") == 0, "last entry is not the appended one");
  }

  fake::ClearBoxes();
  return 0;
}

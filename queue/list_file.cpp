#include "queue/list_file.h"

#include <cstring>

#include "platform/api/files.h"
#include "platform/api/ui.h"

namespace queue_detail {

void PendingMessages::Add(std::string text, std::string caption) {
  messages_.emplace_back(std::move(text), std::move(caption));
}

void PendingMessages::Show() {
  for (const auto& [text, caption] : messages_)
    ShowMessageBox(owner_, text.c_str(), caption.c_str(), kMbOk | kMbIconExclamation);
  messages_.clear();
}

namespace {
// How many locks of the list this program holds: an operation inside a
// ListHold runs within the hold (a second flock of the same file would wait
// for this very program).
int gHeld = 0;
}  // namespace

ListLock::ListLock(const std::string& listPath)
    : lock_(gHeld++ > 0 ? -1 : AcquireFileLock(ListDirectory(listPath) + kListLockName)) {}

ListLock::~ListLock() {
  --gHeld;
  ReleaseFileLock(lock_);
}

OpenFile::~OpenFile() {
  if (f_ != kInvalidFile) FileClose(f_);
}

bool OpenFile::Close() {
  FileHandle f = f_;
  f_ = kInvalidFile;
  return FileClose(f) == 0;
}

bool ReadCount(FileHandle f, int16_t* count) {
  unsigned char b[kListCountSize];
  if (FileSeek(f, 0, kSeekSet) != 0) return false;
  if (FileRead(f, b, kListCountSize) != kListCountSize) return false;
  *count = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
  return true;
}

bool WriteCount(FileHandle f, int16_t count) {
  uint16_t u = static_cast<uint16_t>(count);
  unsigned char b[kListCountSize] = {static_cast<unsigned char>(u & 0xFF),
                                     static_cast<unsigned char>(u >> 8)};
  if (FileSeek(f, 0, kSeekSet) != 0) return false;
  return FileWrite(f, b, kListCountSize) == kListCountSize;
}

bool ReadEntry(FileHandle f, int n, JobListEntry* entry) {
  if (n < 1) return false;
  JobListEntry e;
  if (FileSeek(f, EntryOffset(n), kSeekSet) != EntryOffset(n)) return false;
  if (FileRead(f, &e, kJobListEntrySize) != static_cast<int>(kJobListEntrySize)) return false;
  *entry = e;
  return true;
}

bool WriteEntry(FileHandle f, int n, const JobListEntry& entry) {
  if (n < 1) return false;
  if (FileSeek(f, EntryOffset(n), kSeekSet) != EntryOffset(n)) return false;
  return FileWrite(f, &entry, kJobListEntrySize) == static_cast<int>(kJobListEntrySize);
}

int EntriesPresent(FileHandle f) {
  int64_t size = FileSeek(f, 0, kSeekEnd);
  if (size < kListCountSize) return 0;
  int64_t n = (size - kListCountSize) / static_cast<int64_t>(kJobListEntrySize);
  return n > INT16_MAX ? INT16_MAX : static_cast<int>(n);
}

void TerminateFields(JobListEntry* entry) {
  entry->port[sizeof entry->port - 1] = '\0';
  entry->dataFileName[sizeof entry->dataFileName - 1] = '\0';
  entry->jobName[sizeof entry->jobName - 1] = '\0';
}

std::string OpenFailureText(int dosError, const char* what, const std::string& path) {
  char text[64];
  DosErrorText(dosError, text);
  return std::string(text) + what + path;
}

std::string ListDirectory(const std::string& listPath) {
  size_t slash = listPath.rfind('/');
  return slash == std::string::npos ? std::string{} : listPath.substr(0, slash + 1);
}

}  // namespace queue_detail

ListHold::ListHold() {
  char path[kListPathSize];
  if (LocateListFile(nullptr, path, kListFileName, kListPathSize))
    lock_ = std::make_unique<queue_detail::ListLock>(path);
}

ListHold::~ListHold() = default;

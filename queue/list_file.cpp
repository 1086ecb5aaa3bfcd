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
// for this very program), and fails when the hold could not get the lock.
int gHeld = 0;
bool gOuterHeld = false;
int gOuterError = 0;
}  // namespace

ListLock::ListLock(const std::string& listPath)
    : path_(ListDirectory(listPath) + kListLockName), nested_(gHeld++ > 0) {
  if (nested_) {
    held_ = gOuterHeld;
    error_ = gOuterError;
    return;
  }
  lock_ = AcquireFileLock(path_);
  held_ = lock_ >= 0;
  if (!held_) error_ = LastDosError();
  gOuterHeld = held_;
  gOuterError = error_;
}

ListLock::~ListLock() {
  --gHeld;
  if (!nested_) ReleaseFileLock(lock_);
}

std::string ListTarget(const std::string& listPath) { return ResolveLinks(listPath); }

FileHandle CreateListTemp(const std::string& target, std::string* tmpPath) {
  *tmpPath = ListDirectory(target) + kListTempName;
  FileHandle f = FileCreateNew(*tmpPath);
  if (f == kInvalidFile && LastDosError() == kDosFileExists) {
    // Left by a program stopped halfway (the lock is ours now), or not ours
    // to write through: it goes, and the name is taken afresh.
    // (Something that cannot be removed, such as a folder, leaves its reason.)
    if (!FileDelete(*tmpPath)) return kInvalidFile;
    f = FileCreateNew(*tmpPath);
  }
  // A list that this user could share with others stays shareable.
  if (f != kInvalidFile && FileExists(target)) CopyOwnerAndMode(target, f);
  return f;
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

DataFileKind ClassifyDataFile(const std::string& name) {
  if (!IsRegularFile(name)) {
    // A link (even a dangling one), a device or a pipe is something else; it
    // is not opened to find out (a device's open may act on it). A name
    // that is nothing of these (or a folder) is missing.
    if (ResolveLinks(name) != name || FileExists(name)) return DataFileKind::kOther;
    return DataFileKind::kMissing;
  }
  OpenFile f(FileOpen(name, kFileRead));
  if (!f.ok()) return DataFileKind::kOther;
  char tag[4] = {};
  if (FileRead(f.get(), tag, sizeof tag) != sizeof tag || std::memcmp(tag, "HEAD", 4) != 0)
    return DataFileKind::kOther;
  return DataFileKind::kPlotData;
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

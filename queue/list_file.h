// Private helpers of the job list operations: the lock beside the list, an
// open list file, and the messages an operation shows once it let go of both.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/api/types.h"
#include "queue/queue.h"
#include "records/job_list_entry.h"

namespace queue_detail {

// Messages are collected while the lock is held and shown after it is
// released: a box waits for the user, and no other program's append should
// wait with it.
class PendingMessages {
 public:
  explicit PendingMessages(WindowHandle owner) : owner_(owner) {}
  PendingMessages(const PendingMessages&) = delete;
  PendingMessages& operator=(const PendingMessages&) = delete;
  void Add(std::string text, std::string caption);
  // Shows every collected message in order (exclamation icon, OK button).
  void Show();

 private:
  WindowHandle owner_;
  std::vector<std::pair<std::string, std::string>> messages_;
};

// The exclusive lock on CUTTER.LCK beside the list file, held while it lives.
// A change must not run without it (another program could change the list
// at the same time): the caller checks held(). Reading may go on without it,
// since nobody can change the list while nobody can take the lock.
class ListLock {
 public:
  explicit ListLock(const std::string& listPath);
  ~ListLock();
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  // Inside a ListHold the hold's lock counts: the list is ours already.
  bool held() const { return held_; }
  // The DOS error code of a lock that could not be had.
  int error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
  bool nested_ = false;
  bool held_ = false;
  int error_ = 0;
};

// Where the list's rewrites go: the file that the list path finally names
// (a linked list is rewritten beside its target, so the link stays a link).
std::string ListTarget(const std::string& listPath);

// A new CUTTER.TMP beside `target`, created exclusively (an old one left by a
// stopped program, or a link placed there, is removed, never followed) with
// the owner and access mode of the list it will replace. Its path into *tmpPath.
FileHandle CreateListTemp(const std::string& target, std::string* tmpPath);

// An open file that is closed on every early return; Close() reports the
// result for the operations that show a message when closing fails.
class OpenFile {
 public:
  explicit OpenFile(FileHandle f) : f_(f) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool ok() const { return f_ != kInvalidFile; }
  FileHandle get() const { return f_; }
  // Closes the file; false when closing failed.
  bool Close();

 private:
  FileHandle f_;
};

// Byte offset of entry n (1 = first).
inline int64_t EntryOffset(int n) {
  return kListCountSize + static_cast<int64_t>(kJobListEntrySize) * (n - 1);
}

// The count word at the start of the list. False when the file is shorter than it.
bool ReadCount(FileHandle f, int16_t* count);
bool WriteCount(FileHandle f, int16_t count);
// Entry n read whole, or false (a short read: the file does not hold it).
bool ReadEntry(FileHandle f, int n, JobListEntry* entry);
bool WriteEntry(FileHandle f, int n, const JobListEntry& entry);
// Number of whole entries after the count word, judged by the file size.
int EntriesPresent(FileHandle f);

// Puts a NUL at the end of each text field, so that a damaged entry cannot
// lead a reader past its field.
void TerminateFields(JobListEntry* entry);

// "<DOS error text><what><path>" for a failed open or create.
std::string OpenFailureText(int dosError, const char* what, const std::string& path);

// What an entry's data file name names: nothing, a plot data file (a regular
// file that starts with the plot data tag), or something else.
enum class DataFileKind { kMissing, kPlotData, kOther };
DataFileKind ClassifyDataFile(const std::string& name);

// Directory part of the list path ("" when it has none).
std::string ListDirectory(const std::string& listPath);

}  // namespace queue_detail

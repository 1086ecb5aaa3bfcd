// The job list file CUTTER.DAT: where it lies and the operations on it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/profile.h"
#include "platform/api/ui.h"
#include "queue/list_file.h"
#include "queue/queue.h"

using queue_detail::EntriesPresent;
using queue_detail::ListLock;
using queue_detail::OpenFailureText;
using queue_detail::OpenFile;
using queue_detail::PendingMessages;
using queue_detail::ReadCount;
using queue_detail::ReadEntry;
using queue_detail::TerminateFields;
using queue_detail::WriteCount;
using queue_detail::WriteEntry;

int listDialogOpen = 0;
int firstEntryDeleted = 0;
int firstEntryActive = 0;

namespace {

ListDialogFunction gListDialog = nullptr;

constexpr char kNoSuchEntry[] = "Datensatz nicht vorhanden";
constexpr char kUnableToRead[] = "Unable to read Plotlist";
constexpr char kUnableToClose[] = "Unable to close CUTTER.DAT";
constexpr char kUnableToWrite[] = "Unable to write in CUTTER.DAT";

void ShowBox(WindowHandle owner, const char* text, const char* caption) {
  ShowMessageBox(owner, text, caption, kMbOk | kMbIconExclamation);
}

// Copies `text` into `path` when it fits `size` bytes with its terminator.
bool PutPath(char* path, int size, const std::string& text) {
  if (size <= 0 || text.size() >= static_cast<size_t>(size)) return false;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return true;
}

std::string WithFileName(std::string dir, const char* fileName) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + fileName;
}

// ---- the operations, run while the lock is held ----

int CountLocked(PendingMessages& msgs, const char* path, int16_t* listWord) {
  OpenFile f(FileOpen(path, kFileRead));
  if (!f.ok()) {
    *listWord = 0;
    return 0;
  }
  int16_t count = 0;
  // A list too short for its count word, or with a negative count, is damaged:
  // it holds no entry anyone could take.
  if (!ReadCount(f.get(), &count) || count < 0) {
    *listWord = 0;
    msgs.Add(kUnableToRead, "HL_ANZAHL - _lread");
    return 0;
  }
  if (!f.Close()) {
    msgs.Add(kUnableToClose, "HL_ANZAHL - _lclose");
    return 0;
  }
  *listWord = count;
  return 1;
}

int ReadLocked(PendingMessages& msgs, JobListEntry* entry, const char* path, int n) {
  OpenFile f(FileOpen(path, kFileRead));
  if (!f.ok()) {
    msgs.Add(OpenFailureText(LastDosError(), ". Unable to open CUTTER.DAT @ ", path),
             "HL_READ_NUMBER - _lopen");
    return 0;
  }
  int16_t count = 0;
  if (!ReadCount(f.get(), &count)) {
    msgs.Add(kUnableToRead, "HL_READ_NUMBER - _lread");
    return 0;
  }
  if (n < 1 || count < n) {
    msgs.Add(kNoSuchEntry, "HL_READ_NUMBER - DELETE");
    if (!f.Close()) msgs.Add(kUnableToClose, "HL_READ_NUMBER - _lclose");
    return 0;
  }
  JobListEntry e;
  if (!ReadEntry(f.get(), n, &e)) {
    msgs.Add(kUnableToRead, "HL_READ_NUMBER - _lread");
    return 0;
  }
  if (!f.Close()) {
    msgs.Add(kUnableToClose, "HL_READ_NUMBER - _lclose");
    return 0;
  }
  TerminateFields(&e);
  *entry = e;
  return 1;
}

int MarkLocked(PendingMessages& msgs, JobListEntry* entry, const char* path, int n, char mark) {
  OpenFile f(FileOpen(path, kFileReadWrite));
  if (!f.ok()) {
    msgs.Add(OpenFailureText(LastDosError(), ". Unable to open CUTTER.DAT @", path),
             "HL_MARK - _lopen");
    return 0;
  }
  int16_t count = 0;
  if (!ReadCount(f.get(), &count)) {
    msgs.Add(kUnableToRead, "HL_MARK");
    return 0;
  }
  if (n < 1 || count < n) {
    msgs.Add(kNoSuchEntry, "HL_MARK");
    if (!f.Close()) msgs.Add(kUnableToClose, "HL_MARK - _lclose");
    return 0;
  }
  JobListEntry e;
  if (!ReadEntry(f.get(), n, &e)) {
    msgs.Add(kUnableToRead, "HL_MARK");
    return 0;
  }
  e.status = mark;
  if (!WriteEntry(f.get(), n, e)) {
    msgs.Add(kUnableToWrite, "HL_MARK");
    return 0;
  }
  if (!f.Close()) {
    msgs.Add(kUnableToClose, "HL_MARK");
    return 0;
  }
  TerminateFields(&e);
  *entry = e;
  return 1;
}

int SwapLocked(PendingMessages& msgs, const char* path, int n) {
  OpenFile f(FileOpen(path, kFileReadWrite));
  if (!f.ok()) {
    msgs.Add(OpenFailureText(LastDosError(), ". Unable to open CUTTER.DAT @", path),
             "HL_SWAP - _lopen");
    return 0;
  }
  int16_t count = 0;
  if (!ReadCount(f.get(), &count)) {
    msgs.Add(kUnableToRead, "HL_SWAP");
    return 0;
  }
  if (n < 1 || count < n) {
    msgs.Add(kNoSuchEntry, "HL_SWAP");
    if (!f.Close()) msgs.Add(kUnableToClose, "HL_SWAP - _lclose");
    return 0;
  }
  JobListEntry first, nth;
  // Both are read before anything is written, so a short file changes nothing.
  if (!ReadEntry(f.get(), n, &nth) || !ReadEntry(f.get(), 1, &first)) {
    msgs.Add(kUnableToRead, "HL_SWAP");
    return 0;
  }
  if (n != 1 && (!WriteEntry(f.get(), 1, nth) || !WriteEntry(f.get(), n, first))) {
    msgs.Add(kUnableToWrite, "HL_SWAP");
    return 0;
  }
  if (!f.Close()) {
    msgs.Add(kUnableToClose, "HL_SWAP - _lclose");
    return 0;
  }
  return 1;
}

int AppendLocked(PendingMessages& msgs, const JobListEntry& entry, const char* path) {
  FileHandle h = FileOpen(path, kFileReadWrite);
  if (h == kInvalidFile) h = FileCreate(path);
  OpenFile f(h);
  int16_t count = 0;
  if (!f.ok()) {
    msgs.Add(OpenFailureText(LastDosError(), ". Unable to create CUTTER.DAT @ ", path),
             "HL_APPEND - _lcreat");
    return 0;
  }
  if (!ReadCount(f.get(), &count)) {
    // A new file, or one too short to hold its count word: it holds no entry,
    // so it starts as an empty list.
    count = 0;
    if (!WriteCount(f.get(), 0)) {
      msgs.Add(kUnableToWrite, "HL_APPEND - _write");
      return 0;
    }
  }
  if (count < 0) {
    // Where the entries of such a list end is anyone's guess; leave it as it is.
    msgs.Add(kUnableToRead, "HL_APPEND - _lread");
    return 0;
  }
  // The new entry follows the last counted entry and becomes the last one of
  // the list. Bytes beyond the counted entries were never part of the list
  // (an entry whose appender stopped before it wrote the count); a count that
  // promised more entries than the file holds is brought back to what is there.
  const int16_t last = static_cast<int16_t>(std::min<int>(count, EntriesPresent(f.get())));
  if (last == INT16_MAX) {
    msgs.Add(kUnableToWrite, "HL_APPEND - _write");
    return 0;
  }
  const int16_t added = static_cast<int16_t>(last + 1);
  if (!WriteEntry(f.get(), added, entry) || !WriteCount(f.get(), added)) {
    msgs.Add(kUnableToWrite, "HL_APPEND - _write");
    return 0;
  }
  if (!f.Close()) {
    msgs.Add(kUnableToClose, "HL_APPEND - _lclose");
    return 0;
  }
  return 1;
}

// Removes the entries marked '*'. The kept entries are written to CUTTER.TMP,
// which is flushed and then renamed over CUTTER.DAT in one step, so the list
// file never goes missing while entries remain. The plot data files of the
// removed entries are deleted only once the list no longer names them.
int DeleteLocked(PendingMessages& msgs, JobListEntry* entry, const char* path,
                 int16_t* listWord) {
  // The rewrite lies beside the list, so that the rename cannot cross file systems.
  const std::string tmpPath = queue_detail::ListDirectory(path) + kListTempName;
  OpenFile list(FileOpen(path, kFileRead));
  if (!list.ok()) {
    msgs.Add(OpenFailureText(LastDosError(), ". Unable to open CUTTER.DAT @ ", path),
             "HL_DELETE - _lopen");
    return 0;
  }
  OpenFile tmp(FileCreate(tmpPath));
  if (!tmp.ok()) {
    msgs.Add(OpenFailureText(LastDosError(), ". Unable to create CUTTER.TMP @ ", tmpPath),
             "HL_DELETE - _lcreate");
    return 0;
  }
  auto abandon = [&](const char* text, const char* caption) {
    msgs.Add(text, caption);
    tmp.Close();
    FileDelete(tmpPath);
    return 0;
  };

  int16_t count = 0;
  if (!ReadCount(list.get(), &count) || count < 0)
    return abandon(kUnableToRead, "HL_DELETE - _lread");
  if (!WriteCount(tmp.get(), count))
    return abandon("Unable to write in CUTTER.TMP", "HL_DELETE - _write");

  int16_t kept = 0;
  bool firstRemoved = false;
  std::vector<std::string> dataFiles;
  for (int n = 1; n <= count; ++n) {
    JobListEntry e;
    if (!ReadEntry(list.get(), n, &e)) {
      // The count promised more than the file holds: what is not there cannot
      // be kept, and the new list counts only what was read.
      msgs.Add(kUnableToRead, "HL_DELETE - _lread");
      break;
    }
    *entry = e;
    TerminateFields(entry);
    if (e.status != '*') {
      if (!WriteEntry(tmp.get(), kept + 1, e))
        return abandon("Unable to write in CUTTER.TMP", "HL_DELETE - _write");
      ++kept;
      continue;
    }
    if (n == 1) firstRemoved = true;
    if (entry->dataFileName[0] != '\0') dataFiles.emplace_back(entry->dataFileName);
  }
  if (!WriteCount(tmp.get(), kept) || !FileFlush(tmp.get()))
    return abandon("Unable to write in CUTTER.TMP", "HL_DELETE - _write");
  if (!list.Close()) msgs.Add(kUnableToClose, "HL_DELETE - _lclose");
  if (!tmp.Close()) msgs.Add("Unable to close tempfile", "HL_DELETE - _lclose");

  if (kept > 0) {
    if (!FileRename(tmpPath, path)) {
      msgs.Add("Unable to replace CUTTER.DAT", "HL_DELETE - rename");
      FileDelete(tmpPath);
      return 0;
    }
  } else {
    bool listGone = FileDelete(path);
    if (!listGone) msgs.Add("Unable to delete CUTTER.DAT 1a", "HL_DELETE - remove");
    if (!FileDelete(tmpPath)) msgs.Add("Unable to delete CUTTER.DAT 1b", "HL_DELETE - remove");
    // The list still names its entries: their plot data files stay.
    if (!listGone) return 0;
  }

  if (firstRemoved) firstEntryDeleted = 1;
  for (const auto& name : dataFiles) {
    FileHandle d = FileOpen(name, kFileRead);
    if (d == kInvalidFile) continue;  // a missing plot data file is no fault here
    FileClose(d);
    if (!FileDelete(name)) msgs.Add("Unable to delete datafile " + name, "HL_DELETE - remove");
  }
  *listWord = kept;
  return 1;
}

// Runs one operation under the lock, then shows its messages.
template <typename Op>
int Locked(WindowHandle owner, const char* path, Op op) {
  PendingMessages msgs(owner);
  int result;
  {
    ListLock lock(path);
    result = op(msgs);
  }
  msgs.Show();
  return result;
}

}  // namespace

// ---- public operations ----

int LocateListFile(WindowHandle owner, char* path, const char* fileName, int size) {
  const std::string windir = WindowsDirectory();
  if (windir.empty()) {
    ShowBox(owner, "function failed", "GetWindowsDirectory");
    return 0;
  }
  const std::string inWindir = WithFileName(windir, fileName);
  // A path that does not fit is refused, never cut.
  if (!PutPath(path, size, inWindir)) {
    ShowBox(owner, "buffer is too small", "GetWindowsDirectory");
    return 0;
  }
  FileHandle f = FileOpen(inWindir, kFileReadWrite);
  if (f != kInvalidFile) {
    FileClose(f);
    return 1;
  }
  // Otherwise the directory that "KALMIRA.INI" beside the program's own
  // directory names, the Windows directory by default.
  std::string programDir = DirectoryOf(ProgramPath());
  if (!programDir.empty()) programDir.pop_back();
  const std::string ini = DirectoryOf(programDir) + "KALMIRA.INI";
  const std::string dir = ProfileGetString(ini, "JOB", "CUTTERDAT", windir);
  if (!PutPath(path, size, WithFileName(dir, fileName))) {
    ShowBox(owner, "buffer is too small", "GetPrivateProfileString");
    return 0;
  }
  return 1;
}

int HL_ANZAHL(WindowHandle owner, const char* path, int16_t* listWord) {
  return Locked(owner, path, [&](PendingMessages& m) { return CountLocked(m, path, listWord); });
}

int HL_READ_NUMBER(WindowHandle owner, JobListEntry* entry, const char* path,
                   const int16_t* listWord) {
  return Locked(owner, path,
                [&](PendingMessages& m) { return ReadLocked(m, entry, path, *listWord); });
}

int ReadAllEntries(WindowHandle owner, std::vector<JobListEntry>* entries) {
  entries->clear();
  char path[kListPathSize];
  if (!LocateListFile(owner, path, kListFileName, kListPathSize)) return 0;
  if (!FileExists(path)) return 1;
  return Locked(owner, path, [&](PendingMessages& m) {
    // One open for the whole list: the lock keeps it still meanwhile.
    OpenFile f(FileOpen(path, kFileRead));
    if (!f.ok()) {
      m.Add(OpenFailureText(LastDosError(), ". Unable to open CUTTER.DAT @ ", path),
            "HL_READ_NUMBER - _lopen");
      return 0;
    }
    int16_t count = 0;
    bool good = ReadCount(f.get(), &count) && count >= 0;
    for (int n = 1; good && n <= count; ++n) {  // int: an int16 would wrap after a full list
      JobListEntry e;
      good = ReadEntry(f.get(), n, &e);
      TerminateFields(&e);
      entries->push_back(e);
    }
    if (!good) {
      entries->clear();
      m.Add(kUnableToRead, "HL_READ_NUMBER - _lread");
      return 0;
    }
    return 1;
  });
}

int HL_MARK(WindowHandle owner, JobListEntry* entry, const char* path, const int16_t* listWord,
            char mark) {
  return Locked(owner, path,
                [&](PendingMessages& m) { return MarkLocked(m, entry, path, *listWord, mark); });
}

int HL_SWAP(WindowHandle owner, JobListEntry* /*entry*/, const char* path,
            const int16_t* listWord) {
  return Locked(owner, path, [&](PendingMessages& m) { return SwapLocked(m, path, *listWord); });
}

int HL_APPEND(WindowHandle owner, JobListEntry* entry, const char* path) {
  entry->status = ' ';
  return Locked(owner, path, [&](PendingMessages& m) { return AppendLocked(m, *entry, path); });
}

int HL_DELETE(WindowHandle owner, JobListEntry* entry, const char* path, int16_t* listWord) {
  return Locked(owner, path,
                [&](PendingMessages& m) { return DeleteLocked(m, entry, path, listWord); });
}

void SetListDialog(ListDialogFunction dialog) { gListDialog = dialog; }

int JobListOp(WindowHandle owner, JobListEntry* entry, int code, int16_t* listWord) {
  char path[kListPathSize];
  if (!LocateListFile(owner, path, kListFileName, kListPathSize)) return 0;

  switch (code) {
    case kListAppend:
      return HL_APPEND(owner, entry, path);
    case kListDeleteFirst:
      *listWord = 1;
      if (!HL_MARK(owner, entry, path, listWord, '*')) return 0;
      return HL_DELETE(owner, entry, path, listWord);
    case kListReadFirst:
      *listWord = 1;
      return HL_READ_NUMBER(owner, entry, path, listWord);
    case kListCount:
      return HL_ANZAHL(owner, path, listWord);
    case kListRead:
      return HL_READ_NUMBER(owner, entry, path, listWord);
    case kListDeleteOne:
      if (!HL_MARK(owner, entry, path, listWord, '*')) return 0;
      return HL_DELETE(owner, entry, path, listWord);
    case kListDeleteAll: {
      int16_t count = 0;
      if (!HL_ANZAHL(owner, path, &count)) return 0;
      // An int counter: an int16 one would wrap past the last entry of a full list.
      for (int n = 1; n <= count; ++n) {
        *listWord = static_cast<int16_t>(n);
        if (!HL_MARK(owner, entry, path, listWord, '*')) return 0;
      }
      return HL_DELETE(owner, entry, path, listWord);
    }
    case kListMarkDelete:
      return HL_MARK(owner, entry, path, listWord, '*');
    case kListMarkClear:
    case kListMarkWaiting:
      return HL_MARK(owner, entry, path, listWord, ' ');
    case kListDeleteMarked:
      return HL_DELETE(owner, entry, path, listWord);
    case kListDialog: {
      if (listDialogOpen || !gListDialog) return 0;
      int result = gListDialog();
      listDialogOpen = 0;
      return result;
    }
    case kListSwapFirst:
      return HL_SWAP(owner, entry, path, listWord);
    case kListFirstDeleted: {
      int result = firstEntryDeleted;
      firstEntryDeleted = 0;
      return result;
    }
    case kListMarkActive:
      return HL_MARK(owner, entry, path, listWord, 'x');
    default:
      return 0;
  }
}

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

// The whole file into bytes (a list is at most a few megabytes).
bool ReadWhole(FileHandle f, std::string* bytes) {
  const int64_t size = FileSeek(f, 0, kSeekEnd);
  if (size < 0 || size > INT32_MAX || FileSeek(f, 0, kSeekSet) != 0) return false;
  bytes->assign(static_cast<size_t>(size), '\0');
  return FileRead(f, bytes->data(), static_cast<int>(size)) == static_cast<int>(size);
}

// Puts `bytes` in place of the list: written whole to CUTTER.TMP beside it,
// flushed, renamed over the list, the directory flushed. False when a step
// failed; the list is then as it was and CUTTER.TMP is gone.
bool ReplaceList(const char* path, const std::string& bytes) {
  const std::string target = queue_detail::ListTarget(path);
  std::string tmpPath;
  OpenFile tmp(queue_detail::CreateListTemp(target, &tmpPath));
  bool ok = tmp.ok() && FileWrite(tmp.get(), bytes.data(), static_cast<int>(bytes.size())) ==
                            static_cast<int>(bytes.size());
  ok = ok && FileFlush(tmp.get());
  if (tmp.ok()) ok = tmp.Close() && ok;
  ok = ok && FileRename(tmpPath, target);
  if (!ok) {
    FileDelete(tmpPath);
    return false;
  }
  FlushDirectory(queue_detail::ListDirectory(target));
  return true;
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
  const JobListEntry before = e;
  e.status = mark;
  if (!WriteEntry(f.get(), n, e)) {
    msgs.Add(kUnableToWrite, "HL_MARK");
    return 0;
  }
  // The 'x' of a job being cut is flushed, so that it survives a power cut
  // and the next start knows the job was interrupted. The other marks lead
  // to a rewrite of the list, which is flushed itself.
  if (mark == 'x' && !FileFlush(f.get())) {
    WriteEntry(f.get(), n, before);  // reported as not done, so not left done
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
  if (n != 1) {
    // Two writes in place would leave one entry twice and the other lost if
    // the program stopped between them; the swapped list replaces the old
    // one in a single rename instead.
    std::string bytes;
    if (!ReadWhole(f.get(), &bytes)) {
      msgs.Add(kUnableToRead, "HL_SWAP");
      return 0;
    }
    std::memcpy(&bytes[queue_detail::EntryOffset(1)], &nth, kJobListEntrySize);
    std::memcpy(&bytes[queue_detail::EntryOffset(n)], &first, kJobListEntrySize);
    if (!ReplaceList(path, bytes)) {
      msgs.Add(kUnableToWrite, "HL_SWAP");
      return 0;
    }
  }
  // The swap is on the disk: a failed close is told, but the call did what
  // it was asked (a caller that tried again would swap the entries back).
  if (!f.Close()) msgs.Add(kUnableToClose, "HL_SWAP - _lclose");
  return 1;
}

int AppendLocked(PendingMessages& msgs, const JobListEntry& entry, const char* path) {
  FileHandle h = FileOpen(path, kFileReadWrite);
  // Only a list that is not there is created: creating truncates, and a list
  // that exists but cannot be opened (access, too many files) must keep its
  // entries.
  const bool created = h == kInvalidFile && LastDosError() == kDosFileNotFound;
  if (created) h = FileCreate(path);
  OpenFile f(h);
  int16_t count = 0;
  if (!f.ok()) {
    msgs.Add(OpenFailureText(LastDosError(), ". Unable to create CUTTER.DAT @ ", path),
             "HL_APPEND - _lcreat");
    return 0;
  }
  const int64_t size = created ? 0 : FileSeek(f.get(), 0, kSeekEnd);
  if (size < 0) {
    msgs.Add(kUnableToRead, "HL_APPEND - _lread");
    return 0;
  }
  if (size >= kListCountSize && !ReadCount(f.get(), &count)) {
    // The list is there but its count cannot be read: starting it afresh
    // would lose its entries.
    msgs.Add(kUnableToRead, "HL_APPEND - _lread");
    return 0;
  }
  if (size < kListCountSize) {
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
  // The entry reaches the disk before the count that lists it, and the count
  // before the append is reported done: a power cut leaves the list as it was
  // or with the whole new entry, never a count over a torn entry.
  if (!WriteEntry(f.get(), added, entry) || !FileFlush(f.get()) ||
      !WriteCount(f.get(), added)) {
    msgs.Add(kUnableToWrite, "HL_APPEND - _write");
    return 0;
  }
  if (!FileFlush(f.get())) {
    WriteCount(f.get(), count);  // reported as not done, so not left listed
    msgs.Add(kUnableToWrite, "HL_APPEND - _write");
    return 0;
  }
  // The entry and its count are on the disk: a failed close is told, but the
  // job is queued (a producer that tried again would queue it twice).
  if (!f.Close()) msgs.Add(kUnableToClose, "HL_APPEND - _lclose");
  // A new list is only there after a power cut once its directory says so.
  if (created) FlushDirectory(queue_detail::ListDirectory(path));
  return 1;
}

// Removes the entries marked '*'. The kept entries are written to CUTTER.TMP,
// which is flushed and then renamed over CUTTER.DAT in one step, so the list
// file never goes missing while entries remain. The plot data files of the
// removed entries are deleted only once the list no longer names them.
int DeleteLocked(PendingMessages& msgs, JobListEntry* entry, const char* path,
                 int16_t* listWord) {
  // The rewrite lies beside the list (beside its target when the list is a
  // link), so that the rename cannot cross file systems.
  const std::string target = queue_detail::ListTarget(path);
  std::string tmpPath = queue_detail::ListDirectory(target) + kListTempName;
  OpenFile list(FileOpen(path, kFileRead));
  if (!list.ok()) {
    msgs.Add(OpenFailureText(LastDosError(), ". Unable to open CUTTER.DAT @ ", path),
             "HL_DELETE - _lopen");
    return 0;
  }
  OpenFile tmp(queue_detail::CreateListTemp(target, &tmpPath));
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
  const int present = EntriesPresent(list.get());
  for (int n = 1; n <= count; ++n) {
    JobListEntry e;
    if (n > present) {
      // The count promised more than the file holds: what is not there cannot
      // be kept, and the new list counts only what was read.
      msgs.Add(kUnableToRead, "HL_DELETE - _lread");
      break;
    }
    // An entry that is there but cannot be read must not be dropped with the
    // ones after it: the list stays as it is.
    if (!ReadEntry(list.get(), n, &e)) return abandon(kUnableToRead, "HL_DELETE - _lread");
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
    if (!FileRename(tmpPath, target)) {
      msgs.Add("Unable to replace CUTTER.DAT", "HL_DELETE - rename");
      FileDelete(tmpPath);
      return 0;
    }
  } else {
    bool listGone = FileDelete(target);
    if (!listGone) msgs.Add("Unable to delete CUTTER.DAT 1a", "HL_DELETE - remove");
    if (!FileDelete(tmpPath)) msgs.Add("Unable to delete CUTTER.DAT 1b", "HL_DELETE - remove");
    // The list still names its entries: their plot data files stay.
    if (!listGone) return 0;
  }
  // The new list is in place only once its directory entry is on the disk;
  // before that a power cut could bring the old list back after its plot data
  // files are gone. A directory that cannot be flushed has no safer way.
  FlushDirectory(queue_detail::ListDirectory(target));

  if (firstRemoved) firstEntryDeleted = 1;
  for (const auto& name : dataFiles) {
    // An entry names its plot data file by its full path. A relative name
    // would be taken from wherever this program happens to run, which is not
    // a file anyone named: such a file is left alone.
    if (!IsFullPath(name)) continue;
    switch (queue_detail::ClassifyDataFile(name)) {
      case queue_detail::DataFileKind::kMissing:
        break;  // a missing plot data file is no fault here
      case queue_detail::DataFileKind::kPlotData:
        if (!FileDelete(name)) msgs.Add("Unable to delete datafile " + name, "HL_DELETE - remove");
        break;
      case queue_detail::DataFileKind::kOther:
        // Whatever else an entry names (a drawing, a device, a link) was
        // never this program's to delete.
        msgs.Add("Not a plot data file, left in place: " + name, "HL_DELETE - remove");
        break;
    }
  }
  *listWord = kept;
  return 1;
}

enum class Access { kRead, kChange };

// Runs one operation under the lock, then shows its messages. A change that
// cannot take the lock is not made: two programs changing the list at once
// lose entries or hand one job out twice. `caption` names the operation.
template <typename Op>
int Locked(WindowHandle owner, const char* path, Access access, const char* caption, Op op,
           bool quiet = false) {
  PendingMessages msgs(owner);
  int result;
  {
    ListLock lock(path);
    // A folder that is not there holds no list and takes none: the operation
    // fails there on its own, with its own message.
    const bool noFolder = lock.error() == kDosPathNotFound;
    if (!lock.held() && access == Access::kChange && !noFolder) {
      msgs.Add(OpenFailureText(lock.error(), ". Unable to lock CUTTER.DAT @ ", lock.path()),
               std::string(caption) + " - lock");
      result = 0;
    } else {
      result = op(msgs);
    }
  }
  if (!quiet) msgs.Show();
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
  return Locked(owner, path, Access::kRead, "HL_ANZAHL",
                [&](PendingMessages& m) { return CountLocked(m, path, listWord); });
}

int HL_READ_NUMBER(WindowHandle owner, JobListEntry* entry, const char* path,
                   const int16_t* listWord) {
  return Locked(owner, path, Access::kRead, "HL_READ_NUMBER",
                [&](PendingMessages& m) { return ReadLocked(m, entry, path, *listWord); });
}

int ReadAllEntries(WindowHandle owner, std::vector<JobListEntry>* entries, bool quiet) {
  entries->clear();
  char path[kListPathSize];
  if (!LocateListFile(owner, path, kListFileName, kListPathSize)) return 0;
  if (ListFileMissing(path)) return 1;
  return Locked(owner, path, Access::kRead, "HL_READ_NUMBER", [&](PendingMessages& m) {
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
  }, quiet);
}

int HL_MARK(WindowHandle owner, JobListEntry* entry, const char* path, const int16_t* listWord,
            char mark) {
  return Locked(owner, path, Access::kChange, "HL_MARK",
                [&](PendingMessages& m) { return MarkLocked(m, entry, path, *listWord, mark); });
}

int HL_SWAP(WindowHandle owner, JobListEntry* /*entry*/, const char* path,
            const int16_t* listWord) {
  return Locked(owner, path, Access::kChange, "HL_SWAP",
                [&](PendingMessages& m) { return SwapLocked(m, path, *listWord); });
}

int HL_APPEND(WindowHandle owner, JobListEntry* entry, const char* path) {
  entry->status = ' ';
  return Locked(owner, path, Access::kChange, "HL_APPEND",
                [&](PendingMessages& m) { return AppendLocked(m, *entry, path); });
}

int HL_DELETE(WindowHandle owner, JobListEntry* entry, const char* path, int16_t* listWord) {
  return Locked(owner, path, Access::kChange, "HL_DELETE",
                [&](PendingMessages& m) { return DeleteLocked(m, entry, path, listWord); });
}

void SetListDialog(ListDialogFunction dialog) { gListDialog = dialog; }

namespace {

int RunListOp(WindowHandle owner, JobListEntry* entry, int code, int16_t* listWord) {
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

bool ChangesTheList(int code) {
  switch (code) {
    case kListAppend:
    case kListDeleteFirst:
    case kListDeleteOne:
    case kListDeleteAll:
    case kListMarkDelete:
    case kListMarkClear:
    case kListDeleteMarked:
    case kListSwapFirst:
    case kListMarkActive:
    case kListMarkWaiting:
      return true;
    default:
      return false;
  }
}

}  // namespace

int JobListOp(WindowHandle owner, JobListEntry* entry, int code, int16_t* listWord) {
  const int result = RunListOp(owner, entry, code, listWord);
  // An open job list dialog shows the list as it is, whoever changed it.
  if (ChangesTheList(code)) RefreshListDialog();
  return result;
}

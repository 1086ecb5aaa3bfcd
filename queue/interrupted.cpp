// Jobs that ended after part of their output reached the cutter. They are not
// cut again by themselves (the material may be half cut), but their plot data
// is not lost either: the file moves into the folder "interrupted" of the
// Windows directory, with the job's list entry beside it, so that the user
// can look at it and queue it again.
//
// In <windir>/interrupted/:
//   <name>            the plot data file under its own file name; when that
//                     is taken, "<stem>-2<ext>", "<stem>-3<ext>", ...
//   <name>.entry      the job's 208-byte list entry as CUTTER.DAT holds it:
//                     status ' ', the port word and job name as queued, and
//                     the kept file's full path as data file name (empty
//                     when that path does not fit the field)
#include <cstring>
#include <string>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/ui.h"
#include "queue/list_file.h"
#include "queue/queue.h"
#include "records/text_field.h"

namespace {

// Enough for any number of interruptions of one file name a shop will see.
constexpr int kMaxNumbered = 9999;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The n-th name for a file: the name itself, then "<stem>-n<ext>".
std::string Numbered(const std::string& name, int n) {
  if (n == 1) return name;
  const size_t dot = name.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string stem = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : std::string{};
  return stem + "-" + std::to_string(n) + ext;
}

bool WriteEntryFile(const std::string& path, const JobListEntry& entry) {
  FileHandle f = FileCreateNew(path);
  if (f == kInvalidFile && LastDosError() == kDosFileExists) {
    FileDelete(path);  // left by an earlier keep that stopped halfway
    f = FileCreateNew(path);
  }
  if (f == kInvalidFile) return false;
  bool ok = FileWrite(f, &entry, kJobListEntrySize) == static_cast<int>(kJobListEntrySize) &&
            FileFlush(f);
  ok = FileClose(f) == 0 && ok;
  if (!ok) FileDelete(path);
  return ok;
}

}  // namespace

std::string InterruptedFolder() {
  const std::string windir = WindowsDirectory();
  return windir.empty() ? std::string{} : windir + "/" + kInterruptedFolderName;
}

int ListFileMissing(const char* path) {
  FileHandle f = FileOpen(path, kFileRead);
  if (f != kInvalidFile) {
    FileClose(f);
    return 0;
  }
  const int err = LastDosError();
  return (err == kDosFileNotFound || err == kDosPathNotFound) && ResolveLinks(path) == path;
}

int IsPlotDataFile(const char* name) {
  return name && IsFullPath(name) &&
         queue_detail::ClassifyDataFile(name) == queue_detail::DataFileKind::kPlotData;
}

int KeepInterruptedJob(WindowHandle owner, const JobListEntry& entry, std::string* keptPath) {
  keptPath->clear();
  const std::string data(FieldText(entry.dataFileName, sizeof entry.dataFileName));
  // Nothing to keep: no file, or not one this program may move.
  if (!IsPlotDataFile(data.c_str())) return 1;

  const std::string folder = InterruptedFolder();
  auto fail = [&](const std::string& where) {
    char text[64];
    DosErrorText(LastDosError(), text);
    const std::string message = std::string(text) + ". Unable to keep the plot data file " +
                                data + " in " + where;
    ShowMessageBox(owner, message.c_str(), "Interrupted job", kMbOk | kMbIconExclamation);
    return 0;
  };
  if (folder.empty() || !MakeDirectory(folder)) return fail(folder);

  const std::string name = BaseName(data);
  std::string target;
  for (int n = 1;; ++n) {
    if (n > kMaxNumbered) return fail(folder);
    target = folder + "/" + Numbered(name, n);
    // The entry file's name is claimed too: an old one would otherwise
    // describe another job.
    if (FileExists(target + kInterruptedEntrySuffix)) continue;
    if (FileMoveNew(data, target)) break;
    if (LastDosError() != kDosFileExists) return fail(target);
  }
  FlushDirectory(folder + "/");

  JobListEntry kept = entry;
  kept.status = kEntryWaiting;
  std::memset(kept.dataFileName, 0, sizeof kept.dataFileName);
  if (target.size() < sizeof kept.dataFileName)
    std::memcpy(kept.dataFileName, target.c_str(), target.size());
  queue_detail::TerminateFields(&kept);
  if (!WriteEntryFile(target + kInterruptedEntrySuffix, kept)) {
    // The plot data is safe; only the name and port word are not kept.
    char text[64];
    DosErrorText(LastDosError(), text);
    const std::string message =
        std::string(text) + ". Unable to write " + target + kInterruptedEntrySuffix;
    ShowMessageBox(owner, message.c_str(), "Interrupted job", kMbOk | kMbIconExclamation);
  }
  FlushDirectory(folder + "/");
  *keptPath = target;
  return 1;
}

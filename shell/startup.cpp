// Start-up and shutdown of the program.
//
// Settings the program keeps (each read or written where it is used):
//   "cutter.ini" beside the program, [FILEPLOT] PATH: last folder of FILE output (output/)
//   "KALMIRA.INI" beside the program's folder, [JOB] CUTTERDAT: folder of the job list (queue/)
//   "cutter.ini" in the Windows directory, [CUTTING] LASTPROCESSNUMBER and the job's
//     port word: the process counter, cleared at an unknown port word (queue/)
#include <cstring>
#include <string>

#include "device/device.h"
#include "platform/api/entry.h"
#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "platform/api/ui.h"
#include "queue/queue.h"
#include "records/records.h"
#include "shell/shell.h"

namespace {

constexpr unsigned kBusyIconFirst = 400;
constexpr unsigned kPromptIconFirst = 500;

void LoadTrayIcons(AppRecord& app) {
  // A failed load leaves a null icon; the tray then shows none.
  for (int i = 0; i < kBusyIconCount; ++i)
    app.busyIcons[i] = LoadResourceIcon(app.resourceLibrary, kBusyIconFirst + static_cast<unsigned>(i));
  for (int i = 0; i < kPromptIconCount; ++i)
    app.promptIcons[i] =
        LoadResourceIcon(app.resourceLibrary, kPromptIconFirst + static_cast<unsigned>(i));
}

// True when the job list file is missing, or is there and holds no entry.
bool ListHoldsNoEntry(const char* path) {
  if (ListFileMissing(path)) return true;
  FileHandle f = FileOpen(path, kFileRead);
  if (f == kInvalidFile) return false;
  int16_t count = 0;
  const bool read = FileRead(f, &count, sizeof count) == static_cast<int>(sizeof count);
  FileClose(f);
  return read && count <= 0;
}

int gStartExitCode = 0;

// Takes entry 1 off the list when an interrupted run left it marked as being
// output ('x': its output may have stopped halfway, so it is not cut again by
// itself, and its plot data file is kept with the interrupted jobs) or being
// removed ('*': a finished job, or one the user deleted; it goes with its
// file). Returns 0 when the list cannot be read or changed (the operation has
// said why): the loop would otherwise take that entry again.
int DropInterruptedJob() {
  AppRecord& app = *gRecords->app;
  JobRecord& job = *gRecords->job;
  char path[kListPathBufferSize];
  if (!LocateListFile(app.mainWindow, path, kListFileName, sizeof path)) return 1;
  app.listWord = 1;
  if (!JobListOp(app.mainWindow, &job.listEntry, kListReadFirst, &app.listWord)) {
    // The operation's own message is cryptic for the common case: a list
    // that is not there or holds no entry. That is no failure either.
    if (ListHoldsNoEntry(path)) {
      std::string dir(path);
      const size_t slash = dir.find_last_of('/');
      dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
      ShowHint(("No jobs queued in " + dir + ".").c_str());
    } else {
      gStartExitCode = kExitListFailed;
    }
    return 0;
  }
  if (job.listEntry.status == kEntryActive) {
    std::string kept;
    if (!KeepInterruptedJob(app.mainWindow, job.listEntry, &kept)) {
      gStartExitCode = kExitInterrupted;
      return 0;
    }
  } else if (job.listEntry.status != kEntryMarked) {
    return 1;
  }
  if (JobListOp(app.mainWindow, &job.listEntry, kListDeleteFirst, &app.listWord)) return 1;
  gStartExitCode = kExitListFailed;
  return 0;
}

}  // namespace

void DestroyTrayIcons() {
  if (!gRecords || !gRecords->app) return;
  AppRecord& app = *gRecords->app;
  for (IconHandle& icon : app.busyIcons) {
    DestroyIcon(icon);
    icon = nullptr;
  }
  for (IconHandle& icon : app.promptIcons) {
    DestroyIcon(icon);
    icon = nullptr;
  }
}

void ReleaseResources() {
  if (!gRecords || !gRecords->app) return;
  AppRecord& app = *gRecords->app;
  DestroyTrayIcons();
  FreeResourceLibrary(app.resourceLibrary);
  app.resourceLibrary = nullptr;
}

int StartUp(InstanceHandle instance) {
  if (!ClaimSingleInstance(kMainClassName, kMainWindowTitle)) return 0;

  if (!AllocateRecords()) {
    ShowMessageBox(nullptr, "Unable to Initialize !\n Program terminated.", "Error", kMbOk);
    FreeRecords();
    return 0;
  }
  SetDefaults();
  AppRecord& app = *gRecords->app;
  app.instance = instance;
  app.resourceLibrary = nullptr;

  app.resourceLibrary = LoadResourceLibrary(kResourceLibraryName);
  if (!app.resourceLibrary) {
    ShowMessageBox(nullptr, kResourceLibraryName, "RESOURCE ERROR", kMbOk);
    FreeRecords();
    return 0;
  }

  if (!RegisterMainClass(instance)) {
    // The library is released too: nothing acquired is left behind.
    ReleaseResources();
    FreeRecords();
    return 0;
  }

  LoadTrayIcons(app);

  if (!DropInterruptedJob()) {
    ReleaseResources();
    FreeRecords();
    return 0;
  }
  return 1;
}

int Shutdown() {
  if (!gRecords) return 0;
  AppRecord& app = *gRecords->app;
  int exitCode = 0;
  bool windowDestroyed = false;
  if (app.mainWindow) {
    // The window's destruction removes the tray icon and posts the quit message.
    windowDestroyed = DestroyHiddenWindow(app.mainWindow);
    app.mainWindow = nullptr;
    app.ownerWindow = nullptr;
    SetOutsideEventWindow(nullptr);
  }
  ReleaseResources();
  FreeDeviceText();
  if (windowDestroyed) {
    QueuedMessage msg;
    while (GetQueuedMessage(&msg)) DispatchQueuedMessage(msg);
    exitCode = static_cast<int>(msg.wParam);
  }
  FreeRecords();
  return exitCode;
}

int ProgramEntry(InstanceHandle instance, int /*showMode*/) {
  gStartExitCode = 0;
  // A second instance ends at once, its work being the first one's: code 0.
  if (!StartUp(instance)) return gStartExitCode;
  if (!CreateMainWindow(instance)) {
    // Without its window (no desktop to make it on) the program cannot run
    // a job: the list is left as it is, and the run does not pass for done.
    ShowMessageBox(nullptr, "The program's window could not be made (is a desktop running?). No job was started.",
                   "Cutter", kMbOk | kMbIconExclamation);
    ReleaseResources();
    FreeRecords();
    return kExitJobKept;
  }
  // Signals and terminal keys now reach the program as messages of this window.
  SetOutsideEventWindow(gRecords->app->mainWindow);
  // Whether the loop ended normally or on a failure (its message shown),
  // the shutdown removes the tray icon and releases everything. The exit code
  // is the loop's when it failed, else the quit message's (0).
  const int loopCode = RunJobLoop();
  const int shutdownCode = Shutdown();
  return loopCode != kExitDone ? loopCode : shutdownCode;
}

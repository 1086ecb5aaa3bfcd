// The hidden main window: the busy and prompt ticks of the tray icon, the
// tray icon's double click (the job list dialog) and the flags it leaves for
// the job loop, and the window's end.
#include <cstring>
#include <string>

#include "platform/api/dialog.h"
#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/api/resources.h"
#include "plotdata/plotdata.h"
#include "queue/queue.h"
#include "records/records.h"
#include "records/text_field.h"
#include "shell/shell.h"

namespace {

constexpr unsigned kStringTipFormat = 309;
constexpr int kTipFormatSize = 260;
constexpr const char* kPromptTip = "Cutter: Continue ?";
constexpr const char* kClosingTip = "Cutter";

// The job tip, formatted once when the window is made.
char gTip[kTipBufferSize];

// The tip format of the resource library with its two text arguments. Only
// "%s" and "%%" are taken: the text comes from a file and is never handed to
// printf as a format.
void FormatTip(const char* format, const char* jobName, const char* port) {
  std::string out;
  const char* args[2] = {jobName, port};
  int next = 0;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      if (next < 2) out += args[next++];
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  CopyText(gTip, sizeof gTip, out);
}

AppRecord& App() { return *gRecords->app; }

// The 800 ms gate of the tray icon: true (and the tick taken) when it is open.
bool IconGateOpen() {
  uint32_t now = TickCount();
  if (now - App().lastIconTick < kIconGateMs) return false;
  App().lastIconTick = now;
  return true;
}

void OnCreate(WindowHandle window) {
  AppRecord& app = App();
  const JobListEntry& entry = gRecords->job->listEntry;
  char format[kTipFormatSize];
  LoadResourceString(app.resourceLibrary, kStringTipFormat, format, sizeof format);
  // Names from the queue are shown escaped: a control character in one must
  // not act on the terminal that shows the tip.
  std::string name = EscapedText(FieldText(entry.jobName, sizeof entry.jobName));
  std::string port = EscapedText(FieldText(entry.port, sizeof entry.port));
  FormatTip(format, name.c_str(), port.c_str());
  TrayAdd(window, kTrayIconId, app.busyIcons[app.busyFrame], gTip);
}

void OnBusyTick(WindowHandle window) {
  AppRecord& app = App();
  WatchListDialog();
  if (!IconGateOpen()) return;
  TrayModify(window, kTrayIconId, app.busyIcons[app.busyFrame], gTip);
  ShowJobProgress(window);
  if (++app.busyFrame > kBusyIconCount - 1) app.busyFrame = 1;
}

void OnPromptTick(WindowHandle window) {
  AppRecord& app = App();
  WatchListDialog();
  if (!IconGateOpen()) return;
  TrayModify(window, kTrayIconId, app.promptIcons[app.promptFrame], kPromptTip);
  if (++app.promptFrame > kPromptIconCount - 1) app.promptFrame = 0;
}

// What the job list dialog's end means for the job loop.
void OnListDialogDone(int result) {
  AppRecord& app = App();
  JobListEntry entry{};
  int16_t count = 0;
  if (result == 0) {
    // A list that cannot be counted is gone: nothing is left to output.
    JobListOp(app.mainWindow, &entry, kListCount, &count);
    if (count == 0) app.cancelJob = 1;
  } else {
    int16_t unused = 0;
    if (JobListOp(app.mainWindow, &entry, kListFirstDeleted, &unused)) {
      app.cancelJob = 1;
    } else {
      JobListOp(app.mainWindow, &entry, kListCount, &count);
      if (count == 0) app.cancelJob = 1;
    }
  }
  app.continueGiven = 1;
}

void OnDestroy(WindowHandle window) {
  AppRecord& app = App();
  app.windowClosed = 1;
  CloseListDialog();
  TrayDelete(window, kTrayIconId, app.busyIcons[app.busyFrame], kClosingTip);
  DestroyTrayIcons();
  // The job loop frees the paths before the window goes; nothing walks them here.
  JobRecord& job = *gRecords->job;
  if (job.paths) {
    FreePaths(job.paths);
    job.paths = nullptr;
  }
  PostQuit(0);
}

intptr_t MainWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!gRecords || !gRecords->app) {
    if (message == kMsgDestroy) PostQuit(0);
    return 0;
  }
  switch (message) {
    case kMsgCreate:
      OnCreate(window);
      return 0;
    case kMsgCommand:
      if (wParam == kCommandBusyTick) OnBusyTick(window);
      if (wParam == kCommandPromptTick) OnPromptTick(window);
      return 0;
    case kTrayCallbackMessage:
      if (static_cast<uint32_t>(lParam) == kMsgLButtonDblClk)
        ListDialog(App().resourceLibrary, App().mainWindow ? App().mainWindow : window);
      return 0;
    case kMsgListDialogDone:
      OnListDialogDone(static_cast<int>(wParam));
      return 0;
    case kMsgClose:
      // A close (the window closed, SIGINT, SIGTERM) stops the job at its
      // next cancel check and ends the loop after it. The window itself goes
      // in the shutdown, when nothing walks the job's paths any more.
      App().windowClosed = 1;
      App().cancelJob = 1;
      return 0;
    case kMsgDestroy:
      OnDestroy(window);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

uint16_t RegisterMainClass(InstanceHandle) {
  return RegisterWindowClass(kMainClassName, MainWindowProc);
}

WindowHandle CreateMainWindow(InstanceHandle instance) {
  AppRecord& app = App();
  app.instance = instance;
  WindowHandle window = CreateHiddenWindow(kMainClassName, kMainWindowTitle);
  app.mainWindow = window;
  app.ownerWindow = window;
  return window;
}

const char* JobTip() { return gTip; }

void UpdateJobTip() {
  if (!gRecords || !gRecords->app) return;
  AppRecord& app = App();
  const JobListEntry& entry = gRecords->job->listEntry;
  char format[kTipFormatSize];
  LoadResourceString(app.resourceLibrary, kStringTipFormat, format, sizeof format);
  std::string name(FieldText(entry.jobName, sizeof entry.jobName));
  std::string port(FieldText(entry.port, sizeof entry.port));
  FormatTip(format, name.c_str(), port.c_str());
}

bool TrayAdd(WindowHandle window, unsigned id, IconHandle icon, const char* tip) {
  return NotifyTrayIcon(kTrayAdd, window, id, kTrayCallbackMessage, icon, tip ? tip : "");
}
bool TrayModify(WindowHandle window, unsigned id, IconHandle icon, const char* tip) {
  return NotifyTrayIcon(kTrayModify, window, id, kTrayCallbackMessage, icon, tip ? tip : "");
}
bool TrayDelete(WindowHandle window, unsigned id, IconHandle icon, const char* tip) {
  return NotifyTrayIcon(kTrayDelete, window, id, kTrayCallbackMessage, icon, tip ? tip : "");
}

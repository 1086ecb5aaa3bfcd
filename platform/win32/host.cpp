// The Windows host: where the program lives, the Windows directory, time and
// waiting, the single instance, and beeps.
#include <cstdlib>
#include <string>

#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/common/backend.h"
#include "platform/win32/win32.h"

namespace {

Win32Options gOptions;
HWND gEventWindow = nullptr;
volatile LONG gStopRequested = 0;
HANDLE gInstanceMutex = nullptr;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 3 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

std::string FullPath(const std::string& path) {
  char buf[MAX_PATH * 2];
  DWORD n = ::GetFullPathNameA(NativePath(path).c_str(), sizeof buf, buf, nullptr);
  if (n == 0 || n >= sizeof buf) return path;
  return PortablePath(std::string(buf, n));
}

// Ctrl-C or Ctrl-Break in a console the program was started from closes it
// as closing its window would.
BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
  if (gStopRequested || !gEventWindow) return FALSE;  // the second time: the default ends it
  ::InterlockedExchange(&gStopRequested, 1);
  ::PostMessageA(gEventWindow, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void SetWin32Options(const Win32Options& options) {
  gOptions = options;
  if (!gOptions.windir.empty()) gOptions.windir = WithoutTrailingSlashes(FullPath(gOptions.windir));
  if (!gOptions.outputFile.empty()) gOptions.outputFile = FullPath(gOptions.outputFile);
}

const Win32Options& CurrentWin32Options() { return gOptions; }

std::string WindowsDirectory() {
  if (!gOptions.windir.empty()) return gOptions.windir;
  // A folder of the user's own may stand in for the system's, which ordinary
  // users cannot write to on newer systems.
  const char* env = std::getenv("BLADERUN_WINDIR");
  if (env && *env) return WithoutTrailingSlashes(FullPath(env));
  char buf[MAX_PATH];
  UINT n = ::GetWindowsDirectoryA(buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return {};
  return WithoutTrailingSlashes(PortablePath(std::string(buf, n)));
}

std::string ProgramPath() {
  static const std::string path = [] {
    char buf[MAX_PATH * 2];
    DWORD n = ::GetModuleFileNameA(nullptr, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? PortablePath(std::string(buf, n)) : std::string{};
  }();
  return path;
}

uint32_t TickCount() { return ::GetTickCount(); }

void WaitForEvent(uint32_t maxMs, int commHandle) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    if (commHandle >= 0 && SerialInputWaiting(commHandle)) return;
    const DWORD spent = ::GetTickCount() - start;
    if (spent >= maxMs) return;
    DWORD slice = maxMs - spent;
    // The communications API has no wait that also wakes for window
    // messages without an overlapped port: a watched port is looked at
    // every few milliseconds instead.
    if (commHandle >= 0 && slice > 10) slice = 10;
    const DWORD r = ::MsgWaitForMultipleObjectsEx(0, nullptr, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0) return;  // a message waits
    if (r == WAIT_FAILED) return;
  }
}

void SetOutsideEventWindow(WindowHandle window) {
  gEventWindow = HwndOf(window);
  static bool installed = false;
  if (window && !installed) installed = ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

bool ClaimSingleInstance(const char* className, const char* title) {
  if (gInstanceMutex) return true;
  // A window of our class and title means another instance runs. The named
  // object closes the gap between two that start at the same moment.
  if (::FindWindowA(className, title)) return false;
  std::string name = std::string("Local\\") + (className ? className : "") + "." + (title ? title : "");
  for (char& c : name)
    if (c == '\\' && &c != &name[5]) c = '_';
  HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name.c_str());
  if (!mutex) return true;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return false;
  }
  gInstanceMutex = mutex;  // held until the process ends
  return true;
}

void Beep(unsigned type) { ::MessageBeep(type); }

// The system's queue delivers outside events itself.
void BackendPollEvents() {}

bool BackendStopRequested() { return gStopRequested != 0; }

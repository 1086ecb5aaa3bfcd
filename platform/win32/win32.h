// Shared between the files of the Windows host backend: the system headers
// with what we ask of them, and the few helpers the services share.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/api/types.h"

// Windows are the system's own; the core's handle is the window handle.
inline HWND HwndOf(WindowHandle window) { return reinterpret_cast<HWND>(window); }
inline WindowHandle WindowOf(HWND hwnd) { return reinterpret_cast<WindowHandle>(hwnd); }

// The core names paths with '/'; the system takes both, but some of its
// calls (profiles, the save dialog) want '\'.
std::string NativePath(const std::string& path);
std::string PortablePath(const std::string& path);

// System handles behind the int handles of files, locks and serial ports.
// Handles start at 3: 0 means "never opened" to some callers.
int AddSystemHandle(HANDLE handle);
HANDLE SystemHandle(int handle);         // INVALID_HANDLE_VALUE when unknown
HANDLE TakeSystemHandle(int handle);     // forgets it; INVALID_HANDLE_VALUE when unknown

// The DOS error code for a system error code (most are the same numbers).
int DosErrorFromSystem(DWORD error);

// Whether received bytes wait on serial handle `handle` (for waits that watch it).
bool SerialInputWaiting(int handle);

// The host options of bladerun.exe, from its command line.
struct Win32Options {
  std::string windir;      // empty: $BLADERUN_WINDIR, else the system's Windows directory
  std::string outputFile;  // the save dialog's answer; empty: the dialog asks
};
void SetWin32Options(const Win32Options& options);
const Win32Options& CurrentWin32Options();

// The program's face: message boxes, the tray icon with its tip (and the
// job's progress under it), and the save dialog.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/api/messages.h"
#include "platform/api/status.h"
#include "platform/api/ui.h"
#include "platform/win32/win32.h"

#include <commdlg.h>
#include <shellapi.h>

// Defined with the icon resources; gives the system icon behind an IconHandle, or null for none.
HICON SystemIcon(IconHandle icon);

namespace {

// The last icon shown and its texts, kept so ShowTrayStatus can update the tip without the core's
// arguments.
struct TrayState {
  bool shown = false;
  HWND window = nullptr;
  unsigned id = 0;
  std::string tip;
  std::string progress;
};
TrayState gTray;

void CopyTip(char* dest, size_t size, const std::string& text) {
  // Needs a size of at least 1; the text is cut to size - 1 chars and always terminated.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// The tip the icon shows: the core's tip, and the progress of the job below it.
void SetTip(NOTIFYICONDATAA* data) {
  std::string tip = gTray.tip;
  // A tip "Sending" with progress "40%" shows as "Sending\n40%"; the whole string is then cut to
  // fit the tip field.
  if (!gTray.progress.empty()) tip += "\n" + gTray.progress;
  CopyTip(data->szTip, sizeof data->szTip, tip);
}

}  // namespace

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) {
  HWND hwnd = HwndOf(owner);
  if (hwnd && !::IsWindow(hwnd)) hwnd = nullptr;
  return ::MessageBoxA(hwnd, text ? text : "", caption ? caption : "", style);
}

bool NotifyTrayIcon(TrayOperation op, WindowHandle window, unsigned id, uint32_t callbackMessage,
                    IconHandle icon, const char* tip) {
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = HwndOf(window);
  data.uID = id;
  if (op == kTrayDelete) {
    // Deleting forgets the tip and the progress too, so a later add starts blank.
    gTray = TrayState{};
    return ::Shell_NotifyIconA(NIM_DELETE, &data) != 0;
  }
  std::string t = tip ? tip : "";
  // The core's tip alone is cut to kTrayTipMax before the progress is added.
  if (t.size() > kTrayTipMax) t.resize(kTrayTipMax);
  gTray.window = data.hWnd;
  gTray.id = id;
  gTray.tip = t;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = callbackMessage;
  data.hIcon = SystemIcon(icon);
  SetTip(&data);
  // A modify of an icon the shell lost (its restart) adds it again.
  BOOL ok = ::Shell_NotifyIconA(op == kTrayAdd ? NIM_ADD : NIM_MODIFY, &data);
  if (!ok && op == kTrayModify) ok = ::Shell_NotifyIconA(NIM_ADD, &data);
  // shown follows the last call's result and decides whether ShowTrayStatus may modify the icon.
  gTray.shown = ok != 0;
  return ok != 0;
}

void ShowTrayStatus(const char* text, int /*tenth*/) {
  const std::string progress = text ? text : "";
  // An unchanged text makes no shell call; the second argument is not used.
  if (progress == gTray.progress) return;
  gTray.progress = progress;
  // Before the icon is shown the text is only stored, and it appears with the next add or modify.
  if (!gTray.shown) return;
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = gTray.window;
  data.uID = gTray.id;
  data.uFlags = NIF_TIP;
  SetTip(&data);
  ::Shell_NotifyIconA(NIM_MODIFY, &data);
}

bool RunSaveDialog(const SaveDialogRequest& request, std::string* chosenPath) {
  const Win32Options& options = CurrentWin32Options();
  // An output file in the options is returned without a dialog, and the request is not looked at.
  if (!options.outputFile.empty()) {
    *chosenPath = options.outputFile;
    return true;
  }
  // "name|pattern|" pairs become the NUL-separated list the dialog takes.
  std::string filter = request.filter;
  for (char& c : filter)
    if (c == '|') c = '\0';
  // "Text|*.txt|" becomes "Text\0*.txt\0", and the two pushes end the list with the empty entry
  // the dialog needs.
  filter.push_back('\0');
  filter.push_back('\0');
  char file[MAX_PATH * 2] = {};
  // The initial name is cut to fit the buffer that the dialog also writes its answer into.
  CopyTip(file, sizeof file, NativePath(request.initialFileName));
  const std::string dir = NativePath(request.initialDirectory);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  HWND owner = HwndOf(request.owner);
  ofn.hwndOwner = owner && ::IsWindow(owner) ? owner : nullptr;
  ofn.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
  // OFN_NOCHANGEDIR keeps the process's current directory where it was.
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER |
              (request.askBeforeOverwrite ? OFN_OVERWRITEPROMPT : 0);
  if (!::GetSaveFileNameA(&ofn)) return false;
  *chosenPath = PortablePath(file);
  return true;
}

// Dialogs from the templates of the resource library, as modeless system
// dialogs: the core's procedure gets their initialisation and commands
// through one system dialog procedure.
#include <algorithm>
#include <vector>

#include "platform/api/dialog.h"
#include "platform/api/messages.h"
#include "platform/win32/win32.h"

// Holds the dialogs that are created and not yet destroyed. DialogProc adds each one at
// WM_INITDIALOG, and Forget removes it on CloseDialog or WM_DESTROY. As a function-local static,
// the list exists on first use.
std::vector<HWND>& Win32OpenDialogs() {
  static std::vector<HWND> open;
  return open;
}

namespace {

// Counts ShowWaitCursor(true) calls not yet matched by a false call. The wait cursor shows while
// the count is above zero.
int gWaitCursor = 0;

// Reads back the core procedure that WM_INITDIALOG stored in DWLP_USER. It is null before
// initialisation and again after WM_DESTROY clears it.
WindowProc ProcOf(HWND dialog) {
  return reinterpret_cast<WindowProc>(::GetWindowLongPtrA(dialog, DWLP_USER));
}

bool IsOpen(HWND dialog) {
  auto& open = Win32OpenDialogs();
  return dialog && std::find(open.begin(), open.end(), dialog) != open.end();
}

void Forget(HWND dialog) {
  auto& open = Win32OpenDialogs();
  open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
}

// Any message that arrives before WM_INITDIALOG, or after destruction, finds no procedure and
// returns FALSE, so the system's default handling applies.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    Win32OpenDialogs().push_back(dialog);
    // The lParam is the procedure that OpenDialog passed to CreateDialogParamA. Returning TRUE
    // afterwards lets the system set the default focus.
    reinterpret_cast<WindowProc>(lParam)(WindowOf(dialog), kMsgInitDialog, wParam, 0);
    return TRUE;
  }
  WindowProc proc = ProcOf(dialog);
  if (!proc) return FALSE;
  switch (message) {
    case WM_COMMAND:
      proc(WindowOf(dialog), kMsgCommand, wParam, lParam);
      return TRUE;
    case WM_CLOSE:
      // The title bar's close button, or Esc: the dialog's own Close command.
      proc(WindowOf(dialog), kMsgCommand, CommandParam(3, 0), 0);
      return TRUE;
    case WM_DESTROY:
      // Forgetting first makes DialogOpen false while the procedure handles kMsgDestroy. After
      // CloseDialog this second Forget finds nothing and changes nothing.
      Forget(dialog);
      proc(WindowOf(dialog), kMsgDestroy, 0, 0);
      ::SetWindowLongPtrA(dialog, DWLP_USER, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

HWND Item(WindowHandle dialog, int id) { return ::GetDlgItem(HwndOf(dialog), id); }

LRESULT ToList(WindowHandle dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return ::SendDlgItemMessageA(HwndOf(dialog), id, message, wParam, lParam);
}

}  // namespace

WindowHandle OpenDialog(ModuleHandle module, unsigned templateId, WindowProc proc) {
  // CreateDialogParamA sends WM_INITDIALOG before it returns, so the core's procedure has set the
  // dialog up before ShowWindow makes it visible. The dialog has no owner window.
  if (!proc || !module) return nullptr;
  HWND dialog = ::CreateDialogParamA(reinterpret_cast<HMODULE>(module), MAKEINTRESOURCEA(templateId),
                                     nullptr, DialogProc, reinterpret_cast<LPARAM>(proc));
  if (!dialog) return nullptr;
  ::ShowWindow(dialog, SW_SHOW);
  return WindowOf(dialog);
}

void CloseDialog(WindowHandle dialog) {
  HWND hwnd = HwndOf(dialog);
  // Unknown or already closed handles are ignored, so closing twice does nothing.
  if (!IsOpen(hwnd)) return;
  // Forgotten first: the procedure's destruction handling sees it closed.
  Forget(hwnd);
  ::DestroyWindow(hwnd);
}

bool DialogOpen(WindowHandle dialog) { return IsOpen(HwndOf(dialog)); }

void EnableDialogItem(WindowHandle dialog, int id, bool enable) {
  if (HWND item = Item(dialog, id)) ::EnableWindow(item, enable ? TRUE : FALSE);
}

bool DialogItemEnabled(WindowHandle dialog, int id) {
  HWND item = Item(dialog, id);
  return item && ::IsWindowEnabled(item);
}

void ListBoxReset(WindowHandle dialog, int id) { ToList(dialog, id, LB_RESETCONTENT); }

void ListBoxAddLine(WindowHandle dialog, int id, const char* line) {
  ToList(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line ? line : ""));
}

int ListBoxLineCount(WindowHandle dialog, int id) {
  LRESULT n = ToList(dialog, id, LB_GETCOUNT);
  return n == LB_ERR ? 0 : static_cast<int>(n);
}

std::vector<int> ListBoxSelection(WindowHandle dialog, int id) {
  LRESULT count = ToList(dialog, id, LB_GETSELCOUNT);
  if (count == LB_ERR) {  // a list of single selection
    LRESULT line = ToList(dialog, id, LB_GETCURSEL);
    return line == LB_ERR ? std::vector<int>{} : std::vector<int>{static_cast<int>(line)};
  }
  std::vector<int> lines(static_cast<size_t>(count));
  if (count > 0) {
    LRESULT got = ToList(dialog, id, LB_GETSELITEMS, static_cast<WPARAM>(count),
                         reinterpret_cast<LPARAM>(lines.data()));
    // LB_GETSELITEMS may report fewer lines than were counted, so the vector is cut to what it
    // filled.
    lines.resize(got == LB_ERR ? 0 : static_cast<size_t>(got));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

int ListBoxCurrentLine(WindowHandle dialog, int id) {
  // An empty list gives -1 here, whatever caret index the control itself would report.
  if (ListBoxLineCount(dialog, id) == 0) return -1;
  LRESULT line = ToList(dialog, id, LB_GETCARETINDEX);
  return line == LB_ERR ? -1 : static_cast<int>(line);
}

void SetDialogTopmost(WindowHandle dialog) {
  ::SetWindowPos(HwndOf(dialog), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void DialogSize(WindowHandle dialog, int* width, int* height) {
  RECT r{};
  // If the rectangle cannot be read, both width and height come out as zero.
  if (!::GetWindowRect(HwndOf(dialog), &r)) r = RECT{};
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

void ScreenSize(int* width, int* height) {
  *width = ::GetSystemMetrics(SM_CXSCREEN);
  *height = ::GetSystemMetrics(SM_CYSCREEN);
}

void MoveDialog(WindowHandle dialog, int x, int y) {
  ::SetWindowPos(HwndOf(dialog), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Calls must pair. For example on, on, off leaves the count at 1, so the wait cursor stays.
void ShowWaitCursor(bool on) {
  gWaitCursor += on ? 1 : -1;
  ::SetCursor(::LoadCursor(nullptr, gWaitCursor > 0 ? IDC_WAIT : IDC_ARROW));
}

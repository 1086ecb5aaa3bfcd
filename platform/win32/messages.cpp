// Windows of registered classes, the system's message queue and dispatch.
//
// Every class gets one system window procedure that hands the messages the
// core knows to the core's procedure and leaves the rest to the system. A
// close is the core's to decide: the system's default would destroy the
// window at once.
#include <string>
#include <vector>

#include "platform/api/dialog.h"
#include "platform/api/messages.h"
#include "platform/win32/win32.h"

// The open dialogs, whose keyboard handling the message loop lets them do.
std::vector<HWND>& Win32OpenDialogs();

namespace {

WindowProc ProcOf(HWND hwnd) {
  return reinterpret_cast<WindowProc>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK ClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  WindowProc proc = ProcOf(hwnd);
  if (!proc) return ::DefWindowProcA(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      return proc(WindowOf(hwnd), kMsgCreate, wParam, lParam) == -1 ? -1 : 0;
    case WM_DESTROY:
      proc(WindowOf(hwnd), kMsgDestroy, wParam, lParam);
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      return 0;
    case WM_CLOSE:
    case WM_COMMAND:
      return proc(WindowOf(hwnd), message, wParam, lParam);
    default:
      if (message >= WM_USER && message < 0xC000) return proc(WindowOf(hwnd), message, wParam, lParam);
      return ::DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

// The last message taken from the queue, whole, for its dispatch.
MSG gTaken{};

// Lets an open dialog take its keyboard messages (Tab, Enter, Esc).
bool TakenByDialog(MSG* msg) {
  for (HWND dialog : Win32OpenDialogs())
    if (::IsDialogMessageA(dialog, msg)) return true;
  return false;
}

void Fill(const MSG& msg, QueuedMessage* out) {
  gTaken = msg;
  out->window = WindowOf(msg.hwnd);
  out->message = msg.message;
  out->wParam = msg.wParam;
  out->lParam = msg.lParam;
}

}  // namespace

// The core's procedure per class: each window is made with it.
namespace {
struct ClassEntry {
  std::string name;
  WindowProc proc;
};
std::vector<ClassEntry>& Classes() {
  static std::vector<ClassEntry> classes;
  return classes;
}
}  // namespace

uint16_t RegisterWindowClass(const char* className, WindowProc proc) {
  if (!className || !proc) return 0;
  WNDCLASSA wc{};
  wc.lpfnWndProc = ClassProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = className;
  ATOM atom = ::RegisterClassA(&wc);
  if (!atom && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
  for (auto& c : Classes())
    if (c.name == className) {
      c.proc = proc;
      return atom ? atom : 0xC000;
    }
  Classes().push_back({className, proc});
  return atom ? atom : 0xC000;
}

WindowHandle CreateHiddenWindow(const char* className, const char* title) {
  if (!className) return nullptr;
  WindowProc proc = nullptr;
  for (auto& c : Classes())
    if (c.name == className) proc = c.proc;
  if (!proc) return nullptr;
  // A top-level window that is never shown: the single-instance test finds
  // it by class and title, and the tray icon reports to it.
  HWND hwnd = ::CreateWindowExA(0, className, title ? title : "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                ::GetModuleHandleA(nullptr), reinterpret_cast<void*>(proc));
  return WindowOf(hwnd);
}

bool DestroyHiddenWindow(WindowHandle window) {
  HWND hwnd = HwndOf(window);
  if (!hwnd || !::IsWindow(hwnd)) return false;
  return ::DestroyWindow(hwnd) != 0;
}

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HWND hwnd = HwndOf(window);
  if (!hwnd || !::IsWindow(hwnd)) return 0;
  return ::SendMessageA(hwnd, message, wParam, lParam);
}

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HWND hwnd = HwndOf(window);
  if (!hwnd || !::IsWindow(hwnd)) return false;
  return ::PostMessageA(hwnd, message, wParam, lParam) != 0;
}

void PostQuit(int exitCode) { ::PostQuitMessage(exitCode); }

bool PeekQueuedMessage(QueuedMessage* out) {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT && TakenByDialog(&msg)) continue;
    ::TranslateMessage(&msg);
    Fill(msg, out);
    return true;
  }
  return false;
}

bool GetQueuedMessage(QueuedMessage* out) {
  MSG msg;
  for (;;) {
    BOOL r = ::GetMessageA(&msg, nullptr, 0, 0);
    if (r == -1) {
      // No queue to read: end as a quit would.
      out->window = nullptr;
      out->message = kMsgQuit;
      out->wParam = 0;
      out->lParam = 0;
      return false;
    }
    if (r != 0 && TakenByDialog(&msg)) continue;
    if (r != 0) ::TranslateMessage(&msg);
    Fill(msg, out);
    return r != 0;
  }
}

intptr_t DispatchQueuedMessage(const QueuedMessage& msg) {
  if (msg.message == kMsgQuit) return 0;
  MSG m = gTaken;
  if (m.hwnd != HwndOf(msg.window) || m.message != msg.message || m.wParam != msg.wParam ||
      m.lParam != msg.lParam) {
    m = MSG{};
    m.hwnd = HwndOf(msg.window);
    m.message = msg.message;
    m.wParam = msg.wParam;
    m.lParam = msg.lParam;
    m.time = ::GetMessageTime();
  }
  return ::DispatchMessageA(&m);
}

void PumpMessage() {
  QueuedMessage msg;
  if (!PeekQueuedMessage(&msg)) return;
  if (msg.message == kMsgQuit) {
    ::PostQuitMessage(static_cast<int>(msg.wParam));  // left for the shutdown's message loop
    return;
  }
  DispatchQueuedMessage(msg);
}

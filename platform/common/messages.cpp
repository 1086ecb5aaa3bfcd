// The in-process message queue and the hidden windows. Shared by both backends.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/common/backend.h"

// One hidden window; the handle callers hold is a pointer to this object. alive turns false when
// the window is destroyed or its create message fails, but the object stays in the registry.
struct PlatformWindow {
  std::string className;
  std::string title;
  WindowProc proc;
  bool alive;
};

namespace {
// Process-wide state reached only through R() and built on first use: class names mapped to
// procedures, every window ever created, and the FIFO of posted messages.
struct Registry {
  std::map<std::string, WindowProc> classes;
  std::vector<std::unique_ptr<PlatformWindow>> windows;  // kept until exit: handles stay valid
  std::deque<QueuedMessage> queue;
};
Registry& R() {
  static Registry r;
  return r;
}
// Checks that the pointer names a window made here and that it has not been destroyed, so stale or
// foreign handles are refused instead of dereferenced.
bool Alive(WindowHandle w) {
  if (!w) return false;
  for (auto& p : R().windows)
    if (p.get() == w) return p->alive;
  return false;
}
}  // namespace

uint16_t RegisterWindowClass(const char* className, WindowProc proc) {
  if (!className || !proc) return 0;
  R().classes[className] = proc;
  // Returns 0xC000 plus the count of distinct class names. Registering A then B gives 0xC001 and
  // 0xC002; registering A again replaces its procedure and gives 0xC002.
  return static_cast<uint16_t>(0xC000 + R().classes.size());
}

WindowHandle CreateHiddenWindow(const char* className, const char* title) {
  auto it = R().classes.find(className ? className : "");
  if (it == R().classes.end()) return nullptr;
  auto w = std::make_unique<PlatformWindow>();
  w->className = className;
  w->title = title ? title : "";
  w->proc = it->second;
  w->alive = true;
  WindowHandle h = w.get();
  R().windows.push_back(std::move(w));
  // The window is already registered and alive when kMsgCreate arrives, so the procedure may send
  // messages to itself. A result of -1 marks it dead, and no kMsgDestroy follows.
  if (h->proc(h, kMsgCreate, 0, 0) == -1) {
    h->alive = false;
    return nullptr;
  }
  return h;
}

bool DestroyHiddenWindow(WindowHandle window) {
  if (!Alive(window)) return false;
  // kMsgDestroy is sent while the window still counts as alive, so its procedure can still receive
  // sent messages during teardown.
  window->proc(window, kMsgDestroy, 0, 0);
  window->alive = false;
  // Messages still queued for it are dropped, as they would be.
  auto& q = R().queue;
  for (auto it = q.begin(); it != q.end();) it = it->window == window ? q.erase(it) : it + 1;
  return true;
}

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) {
  if (!Alive(window)) return 0;
  return window->proc(window, message, wParam, lParam);
}

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!Alive(window)) return false;
  R().queue.push_back({window, message, wParam, lParam});
  return true;
}

void PostQuit(int exitCode) {
  // Quit skips the alive check, has no window and carries the exit code in wParam.
  R().queue.push_back({nullptr, kMsgQuit, static_cast<uintptr_t>(exitCode), 0});
}

bool PeekQueuedMessage(QueuedMessage* out) {
  // Polling first lets the backend post pending events before the queue is checked.
  BackendPollEvents();
  auto& q = R().queue;
  if (q.empty()) return false;
  *out = q.front();
  q.pop_front();
  return true;
}

bool GetQueuedMessage(QueuedMessage* out) {
  while (!PeekQueuedMessage(out)) WaitForEvent(1000);
  return out->message != kMsgQuit;
}

intptr_t DispatchQueuedMessage(const QueuedMessage& msg) {
  if (msg.message == kMsgQuit) return 0;
  return SendWindowMessage(msg.window, msg.message, msg.wParam, msg.lParam);
}

void PumpMessage() {
  QueuedMessage msg;
  // Handles at most one message per call, and only one that is already queued.
  if (!PeekQueuedMessage(&msg)) return;
  if (msg.message == kMsgQuit) {
    R().queue.push_front(msg);  // leave it for the shutdown's message loop
    return;
  }
  DispatchQueuedMessage(msg);
}

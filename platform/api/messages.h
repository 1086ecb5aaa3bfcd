// Windows, the message queue and message dispatch.
//
// One thread. A window is a procedure plus a little state; messages are
// delivered to it by SendWindowMessage (at once) or through the queue
// (PostWindowMessage, then PumpMessage / GetQueuedMessage + DispatchQueuedMessage).
// Outside events (a key in the terminal, a signal) reach the queue as
// messages: the host backend posts them when the core polls.
#pragma once

#include <cstdint>

#include "platform/api/types.h"

// Message numbers the core uses (the values of the original platform).
inline constexpr uint32_t kMsgCreate = 0x0001;
inline constexpr uint32_t kMsgDestroy = 0x0002;
inline constexpr uint32_t kMsgClose = 0x0010;
inline constexpr uint32_t kMsgQuit = 0x0012;
inline constexpr uint32_t kMsgCommand = 0x0111;
inline constexpr uint32_t kMsgLButtonDblClk = 0x0203;

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

struct QueuedMessage {
  WindowHandle window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Registers a window class. Returns a non-zero atom, 0 on failure.
uint16_t RegisterWindowClass(const char* className, WindowProc proc);
// Creates a hidden window of a registered class; its procedure receives
// kMsgCreate before this returns. Null on failure.
WindowHandle CreateHiddenWindow(const char* className, const char* title);
// Sends kMsgDestroy to the window's procedure and forgets the window.
bool DestroyHiddenWindow(WindowHandle window);
// Calls the window's procedure at once and returns its result (0 for no window).
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam);
// Appends a message to the queue. Returns false when the window is unknown.
bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam);
// Queues kMsgQuit with the exit code.
void PostQuit(int exitCode);

// Takes one waiting message without waiting. Returns false when none is there.
bool PeekQueuedMessage(QueuedMessage* out);
// Waits for the next message. Returns false for kMsgQuit (its code in wParam of out).
bool GetQueuedMessage(QueuedMessage* out);
// Delivers a taken message to its window's procedure.
intptr_t DispatchQueuedMessage(const QueuedMessage& msg);

// Fetches and dispatches at most one waiting message, without waiting. A quit
// message that is met is put back so that the shutdown still finds it.
void PumpMessage();

// The hidden main window's class.
#include "platform/api/messages.h"
#include "shell/shell.h"

namespace {

// The window answers the progress commands and the tray icon; until that
// behaviour is in, it only keeps the contract the shutdown relies on: its
// destruction posts the quit message.
intptr_t MainWindowProc(WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  if (message == kMsgDestroy) PostQuit(0);
  return 0;
}

}  // namespace

uint16_t RegisterMainClass(InstanceHandle) {
  return RegisterWindowClass(kMainClassName, MainWindowProc);
}

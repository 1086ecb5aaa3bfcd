// Dialogs from templates of the resource library, hosted by the platform.
//
// A dialog is a window: its procedure receives kMsgInitDialog once its
// controls exist, then kMsgCommand for what the user does (control id in the
// low word of wParam, notification code in the high word). Dialogs do not
// block: the user's actions arrive as queued messages, dispatched by
// PumpMessage like any other, so the caller's work goes on while one is open.
// Host: a text form on the terminal, driven by typed commands. Scripted
// backend: tests select lines and press buttons.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/api/messages.h"
#include "platform/api/types.h"

inline constexpr uint32_t kMsgInitDialog = 0x0110;
// List box notifications (high word of a command's wParam).
inline constexpr uint16_t kLbnSelChange = 1;
inline constexpr uint16_t kLbnSelCancel = 3;

inline constexpr uintptr_t CommandParam(uint16_t id, uint16_t notification) {
  return static_cast<uintptr_t>(id) | (static_cast<uintptr_t>(notification) << 16);
}
inline constexpr uint16_t CommandId(uintptr_t wParam) { return static_cast<uint16_t>(wParam & 0xFFFF); }
inline constexpr uint16_t CommandNotification(uintptr_t wParam) {
  return static_cast<uint16_t>((wParam >> 16) & 0xFFFF);
}

// Opens dialog template `templateId` of `module` without blocking; `proc`
// gets kMsgInitDialog before this returns. Null when the template is missing.
WindowHandle OpenDialog(ModuleHandle module, unsigned templateId, WindowProc proc);
// Closes the dialog (its procedure gets kMsgDestroy). Null or closed: nothing.
void CloseDialog(WindowHandle dialog);
// Whether the dialog is open.
bool DialogOpen(WindowHandle dialog);

// Enables or disables a control; a disabled button cannot be pressed.
void EnableDialogItem(WindowHandle dialog, int id, bool enable);
bool DialogItemEnabled(WindowHandle dialog, int id);

// List boxes: lines in the order added, a selection of lines, a current line.
void ListBoxReset(WindowHandle dialog, int id);
void ListBoxAddLine(WindowHandle dialog, int id, const char* line);
int ListBoxLineCount(WindowHandle dialog, int id);
// Indices of the selected lines, in ascending order.
std::vector<int> ListBoxSelection(WindowHandle dialog, int id);
// The current (caret) line, -1 when there is none.
int ListBoxCurrentLine(WindowHandle dialog, int id);

// Keeps the dialog above other windows.
void SetDialogTopmost(WindowHandle dialog);
// Dialog size from its template and the screen's size, in the same units.
void DialogSize(WindowHandle dialog, int* width, int* height);
void ScreenSize(int* width, int* height);
// Places the dialog's top left corner.
void MoveDialog(WindowHandle dialog, int x, int y);
// Shows (or takes back) the wait cursor while a slow change runs.
void ShowWaitCursor(bool on);

// The program's face: message boxes, the tray icon and the save dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/api/types.h"

// Message box styles and answers (the values of the original platform).
inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbOkCancel = 0x01;
inline constexpr unsigned kMbYesNo = 0x04;
inline constexpr unsigned kMbIconStop = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconExclamation = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr unsigned kMbSystemModal = 0x1000;
inline constexpr unsigned kMbTaskModal = 0x2000;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Shows a modal message box and returns the answer (kIdOk, kIdYes, kIdNo, ...).
// Host: a prompt when the terminal is interactive; otherwise one line
// "caption: text" on stderr and the answer of the command line.
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned style);

// One plain line beside a failure's message box, saying what the user can
// do about it. Host: printed when stderr is a terminal; elsewhere the box's
// own line stands alone.
void ShowHint(const char* text);

// The tray icon (notification-area icon).
enum TrayOperation { kTrayAdd = 0, kTrayModify = 1, kTrayDelete = 2 };
// The longest tip a tray icon shows, in characters.
inline constexpr size_t kTrayTipMax = 63;
// Adds, changes or removes the tray icon `id` of `window`. The tip is cut to
// 63 characters. Returns true on success.
bool NotifyTrayIcon(TrayOperation op, WindowHandle window, unsigned id, uint32_t callbackMessage,
                    IconHandle icon, const char* tip);

// The save-file dialog.
struct SaveDialogRequest {
  WindowHandle owner;
  std::string filter;           // pairs "name|pattern|", as the resource string holds them
  std::string initialDirectory;
  std::string initialFileName;
  std::string title;
  bool askBeforeOverwrite;
  std::string jobName;          // the job whose output is saved (a host may name the file after it)
};
// Returns true and the chosen full path, or false when cancelled.
// Host: the path given by --output, or a terminal prompt; none in batch mode.
bool RunSaveDialog(const SaveDialogRequest& request, std::string* chosenPath);

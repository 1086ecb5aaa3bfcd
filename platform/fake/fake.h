// Control of the scripted backend, for tests: a temporary Windows directory,
// a virtual clock, scheduled events, recorded message boxes, tray calls and
// save dialogs, and scripted answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/ui.h"

namespace fake {

// Starts a fresh scripted world: a new empty temporary Windows directory,
// the clock at 0, no queued messages, no recordings, default answers.
// The program path is <build dir>/bladerun (BLADERUN_BUILD_DIR, else the
// current directory), so the built resource library is found.
void Reset();

std::string WindowsDir();                       // the current temporary Windows directory
void SetWindowsDirectory(const std::string& dir);  // "" makes WindowsDirectory() fail
void SetProgramPath(const std::string& path);

// Virtual clock: waits advance it; nothing sleeps.
uint32_t Now();
void AdvanceClock(uint32_t ms);
// Runs `action` once the clock reaches `tick` (during a wait or a message poll).
void At(uint32_t tick, std::function<void()> action);
// Runs `action` at the n-th message poll from now (1 = the next one).
void AtPoll(int n, std::function<void()> action);

// Message boxes shown, in order.
struct Box {
  std::string text;
  std::string caption;
  unsigned style;
};
const std::vector<Box>& Boxes();
void ClearBoxes();
// Hints shown beside the boxes (ShowHint), in order.
const std::vector<std::string>& Hints();
// Answers for the next boxes, first in first out. Without one, an OK box
// answers kIdOk and a Yes/No box kIdYes.
void AnswerNextBox(int answer);

// Tray calls, in order.
struct Tray {
  TrayOperation op;
  unsigned id;
  uint32_t callbackMessage;
  unsigned iconId;  // resource number of the icon, 0 for none
  std::string tip;
};
const std::vector<Tray>& TrayCalls();

// Save dialogs shown, and the answer of the next ones (default: cancelled).
const std::vector<SaveDialogRequest>& SaveDialogs();
void AnswerSaveDialog(bool chosen, const std::string& path = "");

// Single instance: whether another instance is said to run.
void SetOtherInstanceRunning(bool running);
// Whether a user is there to answer a wait (UserCanAnswer; default true).
void SetUserCanAnswer(bool can);

// The window the core named for outside events (SetOutsideEventWindow).
WindowHandle OutsideEventWindow();

int BeepCount();

}  // namespace fake

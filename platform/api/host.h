// Where the program lives, time, and the single-instance test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/api/types.h"

// The "Windows directory": $BLADERUN_WINDIR, else ~/.local/share/bladerun
// (created on demand). The host's --windir option overrides both. Empty on
// failure. No trailing '/'.
std::string WindowsDirectory();

// Full path of the running program (the program's own path).
std::string ProgramPath();

// Directory part of a path, with its trailing '/'; empty when it has none.
std::string DirectoryOf(const std::string& path);

// Whether a path names its file from the root, not from the current
// directory: "/..." everywhere; on Windows also "C:\...", "C:/..." and
// network paths ("\\server\share\...").
bool IsFullPath(const std::string& path);

// Milliseconds on a monotonic clock; wraps like a 32-bit tick counter.
uint32_t TickCount();

// Sleeps until maxMs have passed or an outside event (a message for the queue,
// or input on the serial handle when one is given) arrives, whichever is first.
// Never spins. The scripted backend advances its virtual clock instead.
void WaitForEvent(uint32_t maxMs, int commHandle = -1);

// Names the window that outside events are posted to (the main window; null:
// none). The host turns SIGINT/SIGTERM into a kMsgClose for it, and will turn
// a key in an interactive terminal into the tray icon's double click.
void SetOutsideEventWindow(WindowHandle window);

// Claims the single running instance for this Windows directory. Returns false
// when another instance holds it (the claim is held until the process ends).
bool ClaimSingleInstance(const char* className, const char* title);

// Whether a user is there to end a wait by hand (the tray icon's double
// click). Without one (batch mode, no terminal in the foreground) a question
// takes the command line's answer instead of waiting for ever.
bool UserCanAnswer();

// A short beep (MessageBeep).
void Beep(unsigned type);

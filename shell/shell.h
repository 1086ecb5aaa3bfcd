// The application shell: start-up and shutdown, the job loop, the hidden
// main window and its tray icon. The program's entry is ProgramEntry
// (platform/api/entry.h); the pieces below are what the rest of the shell
// and its tests use.
#pragma once

#include <cstdint>

#include "platform/api/types.h"
#include "platform/api/ui.h"
#include "records/window_commands.h"

inline constexpr const char* kMainClassName = "CUTTERClass";
inline constexpr const char* kMainWindowTitle = "KACutter";
inline constexpr const char* kResourceLibraryName = "BLADERUN.DLX";
inline constexpr int kListPathBufferSize = 260;

// Start-up up to the job list: single instance, records, resource library,
// window class, tray icons, and the removal of an entry that an interrupted
// run left marked 'x'. Returns 1 when the program goes on (records allocated,
// library and icons loaded), 0 when it has ended (everything released).
int StartUp(InstanceHandle instance);

// Shutdown: destroys the main window if there is one (waiting for its quit
// message), releases the icons and the resource library, frees the records.
// Returns the exit code.
int Shutdown();

// Destroys the tray icons and releases the resource library; the handles are
// cleared, so a second call does nothing.
void ReleaseResources();
// Destroys the busy and prompt icons and clears their handles.
void DestroyTrayIcons();

// Registers the main window's class. Returns the class atom, 0 on failure.
uint16_t RegisterMainClass(InstanceHandle instance);

// ---- main window and tray icon ----

// The tray icon's identifier and its callback message (lParam: the mouse event).
inline constexpr unsigned kTrayIconId = 1;
inline constexpr uint32_t kTrayCallbackMessage = 2025;
// The tray icon changes at most once per this many milliseconds.
inline constexpr uint32_t kIconGateMs = 800;
inline constexpr int kTipBufferSize = 264;

// Makes the hidden main window; its creation adds the tray icon with the tip
// of the first job. Stores it in mainWindow and ownerWindow. Null on failure.
WindowHandle CreateMainWindow(InstanceHandle instance);
// The job tip: formatted when the window was made, and again for each job
// that starts (UpdateJobTip), so that it names the job being cut.
const char* JobTip();
void UpdateJobTip();

// The tray icon `id` of `window`: add, change, remove. The tip is cut to 63
// characters; a null tip is empty. Return the platform's result.
bool TrayAdd(WindowHandle window, unsigned id, IconHandle icon, const char* tip);
bool TrayModify(WindowHandle window, unsigned id, IconHandle icon, const char* tip);
bool TrayDelete(WindowHandle window, unsigned id, IconHandle icon, const char* tip);

// ---- job loop ----

// Exit codes of the program. (2 is the host's: a command line it cannot read.)
inline constexpr int kExitDone = 0;         // every job taken was cut whole
inline constexpr int kExitJobKept = 1;      // a job was not cut: it failed (or was stopped)
                                            // before any byte reached its output, and
                                            // waits first in the list
inline constexpr int kExitInterrupted = 3;  // a job ended after part of it was sent; its plot
                                            // data file is kept in <windir>/interrupted/
inline constexpr int kExitListFailed = 4;   // the job list could not be read or changed

// Works through the job list, always on its first entry, until it is empty,
// the main window was closed, or a job fails before any byte reached its
// output: that job stays first in the list and the loop stops, its message
// shown. A job that fails after bytes went out is taken off the list with its
// plot data file kept (KeepInterruptedJob), and the next job follows. Returns
// the exit code; the shutdown follows.
int RunJobLoop();

// ---- progress ----

// Starts the progress of the job whose paths were just read.
void BeginJobProgress();
// Shows how far the job is, with the busy tick (the icon gate is open).
void ShowJobProgress(WindowHandle window);
// Ends the job's progress line.
void EndJobProgress();
// Tenths of the job done (0..10): the bytes the device has taken against
// the bytes the whole job is expected to take; 10 only once the engine has
// sent everything and the device has taken the last byte (allSent).
int JobProgressTenth(int64_t taken, int64_t expected, bool allSent);

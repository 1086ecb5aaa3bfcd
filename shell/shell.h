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
// The job tip formatted when the window was made.
const char* JobTip();

// The tray icon `id` of `window`: add, change, remove. The tip is cut to 63
// characters; a null tip is empty. Return the platform's result.
bool TrayAdd(WindowHandle window, unsigned id, IconHandle icon, const char* tip);
bool TrayModify(WindowHandle window, unsigned id, IconHandle icon, const char* tip);
bool TrayDelete(WindowHandle window, unsigned id, IconHandle icon, const char* tip);

// ---- job loop ----

// Works through the job list, always on its first entry, until it is empty,
// the main window was closed, or a job names an unknown port. Returns 1 when
// the loop ended normally, 0 when it ended the program on a failure (its
// message shown); either way the shutdown follows.
int RunJobLoop();

// ---- progress ----

// Starts the progress of the job whose paths were just read.
void BeginJobProgress();
// Shows how far the job is, with the busy tick (the icon gate is open).
void ShowJobProgress(WindowHandle window);
// Ends the job's progress line.
void EndJobProgress();
// Tenths of the job done (0..10): the larger of the plots done and the bytes
// sent against the bytes the whole job is expected to take.
int JobProgressTenth(int32_t plotsDone, int32_t plotsTotal, int64_t bytes, int64_t bytesPerPlot);

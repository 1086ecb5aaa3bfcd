// Start-up and shutdown of bladerun. The program's entry is ProgramEntry
// (platform/api/entry.h); the pieces below are what the rest of the shell
// and its tests use.
#pragma once

#include <cstdint>

#include "platform/api/types.h"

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

// Registers the main window's class. Returns the class atom, 0 on failure.
uint16_t RegisterMainClass(InstanceHandle instance);

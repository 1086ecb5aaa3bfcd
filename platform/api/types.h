// Handle types of the platform layer. The core only passes them around.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct PlatformIcon;
struct PlatformModule;

using WindowHandle = PlatformWindow*;   // null: no window
using IconHandle = PlatformIcon*;       // null: no icon
using ModuleHandle = PlatformModule*;   // a loaded resource library; null: none
using InstanceHandle = uintptr_t;
using FileHandle = int;                 // -1: invalid (HFILE_ERROR)

inline constexpr FileHandle kInvalidFile = -1;

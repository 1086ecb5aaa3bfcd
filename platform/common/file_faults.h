// A seam in the shared file calls through which the scripted backend makes a
// chosen file operation fail, so that tests reach the failure paths of their
// callers. The host backend never sets it.
#pragma once

#include <string>

enum class FileOperation { kOpen, kCreate, kRead, kWrite, kSeek, kFlush, kClose, kRename, kDelete };

// Asked before each file call with the path it concerns (for calls on a
// handle, the path the handle was opened with; for a rename, its source).
// Returns the errno value the call fails with, or 0 to let it run.
using FileFaultHook = int (*)(FileOperation op, const std::string& path);

// Installs the hook; null removes it.
void SetFileFaultHook(FileFaultHook hook);

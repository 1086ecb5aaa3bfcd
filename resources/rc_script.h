// The resource library as a resource script for the Windows resource
// compiler: the same strings, icons and dialogs that BLADERUN.DLX holds, so
// that the Windows build's library is made from the same source.
#pragma once

#include <string>
#include <vector>

#include "platform/common/dlx_format.h"

// Writes `rcPath` and one icon file per icon beside it ("icon<ID>.ico").
// False with *error set when a file cannot be written or an entry is malformed.
bool WriteResourceScript(const std::vector<dlx::Entry>& entries, const std::string& rcPath,
                         std::string* error);

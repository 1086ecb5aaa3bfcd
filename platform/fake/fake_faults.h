// File faults of the scripted backend: a test names a file operation and a
// file, and the chosen call fails with a given errno value (mapped to its DOS
// code as a real failure would be).
#pragma once

#include <string>

#include "platform/common/file_faults.h"

namespace fake {

// Makes calls of `op` on a file whose name is `name` (the last path
// component; "" matches every file) fail with errno `err`: the `nth` matching
// call from now (1 = the next one) and the `times` - 1 after it.
void FailFileOp(FileOperation op, const std::string& name, int err, int nth = 1, int times = 1);
// Removes every fault still waiting. Reset() does this too.
void ClearFileFaults();
// How many calls failed through a fault since the last ClearFileFaults.
int FileFaultsHit();

}  // namespace fake

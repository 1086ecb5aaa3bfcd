// What bladerun-plot checks before it reads or writes a file: inputs must be
// regular files (a pipe or /dev/zero would be read for ever), and an output
// must be a regular file or a new name, never one of its inputs. Writes go to
// a temporary file beside the target that a stop signal removes.
#pragma once

#include <string>
#include <vector>

namespace plotfiles {

// True when `path` (links followed) is a regular file or nothing (the reader
// reports a missing file); otherwise *why says what it is.
bool InputIsRegular(const std::string& path, std::string* why);

// True when `out` may be written: it does not exist, or is a regular file
// (links followed) that is none of `inputs`. Otherwise *why says why not.
bool OutputAllowed(const std::string& out, const std::vector<std::string>& inputs,
                   std::string* why);

// Removes `temp` when SIGINT, SIGTERM or SIGHUP ends the program before
// ClearTempOnStop() is called; the signal then ends it as it would have.
void RemoveTempOnStop(const std::string& temp);
void ClearTempOnStop();

// Writes `bytes` to `out` through "<out>.part<pid>" and a rename, so that a
// failed or stopped write leaves the old file (or none). False with *why.
bool WriteReplacing(const std::string& out, const std::string& bytes, std::string* why);

}  // namespace plotfiles

// bladerun --dry-run: every queued job drawn as a picture, nothing sent,
// nothing in the job list changed.
#pragma once

#include <string>

namespace preview {

// Renders each job of the list in the current Windows directory into
// folder (made if missing) as NN-<job name>.png, and prints a line per job
// with its caption on stdout. Returns the exit code: 0 when every job was
// drawn, 1 when one could not be, 4 when the list could not be read.
int DryRun(const std::string& folder);

// The line rate of a port word (any case) from win.ini's [ports], as a job
// on it would be configured; 0 for other ports or an unreadable setting.
long SerialRate(const std::string& portWord);

}  // namespace preview

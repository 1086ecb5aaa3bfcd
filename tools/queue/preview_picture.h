// bladerun-queue add --preview: a picture of the job just queued, from the
// stream the engine makes for it.
#pragma once

#include <string>

namespace queuetool {

// Draws the queued job's plot data file into picture. The knife speeds for
// the time estimate come from the profile file when one is given; the line
// rate from the port's settings when the port is serial. Prints the caption.
// Returns 0, or 1 with a message (the job stays queued either way).
int PreviewQueuedJob(const std::string& dataFile, const std::string& port, const std::string& name,
                     const std::string& picture, const std::string& profileFile);

}  // namespace queuetool

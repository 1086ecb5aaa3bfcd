// What bladerun-queue checks before it changes the job list: a job must be
// one bladerun can take, and a job file must get a name of its own.
#pragma once

#include <string>

namespace queuecheck {

// True when bladerun takes the port word: it holds LPT, COM, FILE, CONT or
// CLOS in any case. Otherwise *why says what is wrong.
bool PortWordTaken(const std::string& word, std::string* why);

// True when `path` (a full path) names a plot data file that can be read: a
// regular file, not a link, device or pipe, starting with the plot data tag.
// Otherwise *why says what it is instead.
bool PlotDataReadable(const std::string& path, std::string* why);

// Claims a new file in `dir` named "<stem>-<n>.plt" for the first n whose
// name is free, by creating it exclusively (so two programs queueing at once
// never share a file). Returns its path, or "" when none could be made.
std::string ClaimJobFile(const std::string& dir, const std::string& stem);

}  // namespace queuecheck

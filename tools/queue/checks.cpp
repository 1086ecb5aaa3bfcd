/*
 * Checks what bladerun-queue is about to queue and claims a job file for it: a port word is
 * checked by keyword, a path by what kind of file it is, and a new job file is made by exclusive
 * creation under the next free number. The checks report failure through *why, and the claim
 * returns an empty path when it fails.
 */
#include "tools/queue/checks.h"

#include <cctype>
#include <cstring>

#include "platform/api/files.h"
#include "queue/queue.h"

namespace queuecheck {

// The word is uppercased first and then searched for each keyword anywhere in it, so "com1:",
// "Lpt2" and "FILE" all pass, while "PRN" fails. *why is left untouched on success.
bool PortWordTaken(const std::string& word, std::string* why) {
  std::string upper;
  for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* keyword : {"LPT", "COM", "FILE", "CONT", "CLOS"})
    if (upper.find(keyword) != std::string::npos) return true;
  *why = "bladerun takes only port words with LPT, COM, FILE, CONT or CLOS";
  return false;
}

bool PlotDataReadable(const std::string& path, std::string* why) {
  // The header test comes first; only a file that passes it is opened, just to confirm that this
  // user can read it.
  if (IsPlotDataFile(path.c_str())) {
    FileHandle f = FileOpen(path, kFileRead);
    if (f != kInvalidFile) {
      FileClose(f);
      return true;
    }
    *why = "cannot be read";
    return false;
  }
  // The rest only explain the failure, checking in this order: a path that resolves elsewhere is a
  // link, an existing non-regular path is a device or pipe, and anything else is missing or a
  // folder.
  if (!IsRegularFile(path)) {
    *why = ResolveLinks(path) != path ? "is a link; name the plot data file itself"
           : FileExists(path)         ? "is no regular file (a device or a pipe)"
                                      : "does not exist or is a folder";
    return false;
  }
  *why = "is no plot data file (it does not start with the plot data header)";
  return false;
}

// Tries n from 1 to 99999, so with stem "job" the names are "job-1.plt", "job-2.plt" and so on.
// The file is left empty and closed for the caller to fill.
std::string ClaimJobFile(const std::string& dir, const std::string& stem) {
  for (int n = 1; n < 100000; ++n) {
    const std::string path = dir + "/" + stem + "-" + std::to_string(n) + ".plt";
    FileHandle f = FileCreateNew(path);
    if (f != kInvalidFile) {
      FileClose(f);
      return path;
    }
    // Only a name that already exists moves on to the next n. Any other failure ends the search at
    // once with an empty path.
    if (LastDosError() != kDosFileExists) return {};
  }
  return {};
}

}  // namespace queuecheck

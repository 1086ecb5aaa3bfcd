// The file that output to FILE goes to when --output names it: one file per
// job, never one job's output over another's.
#include <sys/stat.h>

#include <cctype>
#include <set>
#include <string>

#include "platform/posix/host_internal.h"
#include "platform/posix/host_options.h"

namespace {

// The files this run has written through --output.
std::set<std::string> gWritten;

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "<stem>-n<ext>" for n > 1.
std::string Numbered(const std::string& path, int n) {
  if (n == 1) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExt ? path.substr(0, dot) : path) + "-" + std::to_string(n) +
         (hasExt ? path.substr(dot) : std::string{});
}

// A file name from a job name: letters, digits, '-', '_' and '.' kept, the
// rest '_'; never empty, never hidden.
std::string FileNameOf(const std::string& jobName) {
  std::string name;
  for (char c : jobName) {
    const auto u = static_cast<unsigned char>(c);
    name += std::isalnum(u) || c == '-' || c == '_' || c == '.' ? c : '_';
  }
  while (!name.empty() && name[0] == '.') name.erase(0, 1);
  if (name.empty()) name = "job";
  return name + ".plt";
}

}  // namespace

int ChooseOutputFile(const std::string& jobName, std::string* path, std::string* refusal) {
  const HostOptions& options = CurrentHostOptions();
  std::string given = options.outputFile;
  const bool folder = IsFolder(given) || (!given.empty() && given.back() == '/');
  if (folder) {
    // A folder: each job a file of its own name, numbered when it is taken.
    while (given.size() > 1 && given.back() == '/') given.pop_back();
    if (!IsFolder(given)) {
      *refusal = "the output folder " + given + " does not exist";
      return kOutputRefused;
    }
    const std::string base = given + "/" + FileNameOf(jobName);
    for (int n = 1; n < 100000; ++n) {
      const std::string candidate = Numbered(base, n);
      if (!Exists(candidate)) {
        gWritten.insert(candidate);
        *path = candidate;
        return kOutputChosen;
      }
    }
    *refusal = "no free file name in " + given;
    return kOutputRefused;
  }
  // A pipe or a device (a program reading the output, a printer port) takes
  // every job's output in turn: nothing there is replaced.
  struct stat st;
  if (::stat(given.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *path = given;
    return kOutputChosen;
  }
  // A file: the first job of the run writes it; each later job a numbered
  // file beside it, so that no job's output replaces another's.
  if (gWritten.count(given)) {
    for (int n = 2; n < 100000; ++n) {
      const std::string candidate = Numbered(given, n);
      if (!Exists(candidate) && !gWritten.count(candidate)) {
        gWritten.insert(candidate);
        *path = candidate;
        return kOutputChosen;
      }
    }
    *refusal = "no free file name beside " + given;
    return kOutputRefused;
  }
  *path = given;
  if (!Exists(given)) {
    gWritten.insert(given);
    return kOutputChosen;
  }
  return kOutputExists;
}

void NoteOutputChosen(const std::string& path) { gWritten.insert(path); }

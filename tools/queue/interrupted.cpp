/*
 * Finds the list entries kept for interrupted jobs, orders them oldest first, and prints them or
 * appends one back onto the job list. ListInterrupted and Requeue each rescan the folder, so a
 * number printed by one names the same job in the other only while the folder is unchanged.
 */
#include "tools/queue/interrupted.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "queue/queue.h"
#include "records/text_field.h"
#include "tools/queue/checks.h"
#include "tools/queue/commands.h"

namespace fs = std::filesystem;

namespace queuetool {

// An empty folder name yields no jobs. A directory error ends the loop, keeping whatever was found
// before it.
std::vector<InterruptedJob> ReadInterruptedJobs() {
  std::vector<std::pair<fs::file_time_type, InterruptedJob>> found;
  const std::string folder = InterruptedFolder();
  std::error_code ec;
  if (folder.empty()) return {};
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    if (path.extension() != kInterruptedEntrySuffix || !it->is_regular_file(ec)) continue;
    // Only files of exactly one entry's size are taken; their raw bytes are read straight into the
    // entry.
    if (it->file_size(ec) != kJobListEntrySize) continue;
    InterruptedJob job;
    job.entryFile = path.string();
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(&job.entry), kJobListEntrySize)) continue;
    found.emplace_back(it->last_write_time(ec), job);
  }
  // Equal times fall back to the file name, so the numbering does not change between runs.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.entryFile < b.second.entryFile;
  });
  std::vector<InterruptedJob> jobs;
  for (auto& f : found) jobs.push_back(f.second);
  return jobs;
}

int ListInterrupted() {
  int n = 0;
  for (const InterruptedJob& job : ReadInterruptedJobs()) {
    const JobListEntry& e = job.entry;
    // Each fixed field is read only up to its size and escaped before printing.
    std::printf("%d\t%s\t%s\t%s\n", ++n, EscapedText(FieldText(e.port, sizeof e.port)).c_str(),
                EscapedText(FieldText(e.jobName, sizeof e.jobName)).c_str(),
                EscapedText(FieldText(e.dataFileName, sizeof e.dataFileName)).c_str());
  }
  return kExitDone;
}

int Requeue(int n) {
  const std::vector<InterruptedJob> jobs = ReadInterruptedJobs();
  if (n < 1 || static_cast<size_t>(n) > jobs.size()) {
    std::fprintf(stderr, "bladerun-queue: there is no interrupted job %d (%zu kept)\n", n, jobs.size());
    return kExitUsage;
  }
  JobListEntry entry = jobs[n - 1].entry;
  // The stored status is reset to waiting, so the job goes back as an ordinary queued job.
  entry.status = kEntryWaiting;
  const std::string data(FieldText(entry.dataFileName, sizeof entry.dataFileName));
  // The kept data file is checked before appending, so an entry whose file is gone is not queued.
  if (!IsPlotDataFile(data.c_str())) {
    std::fprintf(stderr, "bladerun-queue: the kept plot data file of job %d (%s) is not there or "
                 "is no plot data file; nothing queued\n", n, EscapedText(data).c_str());
    return kExitFailed;
  }
  int16_t word = 0;
  if (JobListOp(nullptr, &entry, kListAppend, &word) != 1) return kExitFailed;
  std::error_code ec;
  // The entry file is removed only after the append succeeded.
  fs::remove(jobs[n - 1].entryFile, ec);
  std::printf("queued \"%s\" again for %s\n", EscapedText(FieldText(entry.jobName, sizeof entry.jobName)).c_str(),
              EscapedText(FieldText(entry.port, sizeof entry.port)).c_str());
  return kExitDone;
}

}  // namespace queuetool

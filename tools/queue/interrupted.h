// Jobs whose output stopped after part of it was sent: bladerun keeps their
// plot data files in <windir>/interrupted/, each with the job's list entry in
// "<file>.entry" beside it. These list them and queue one again.
#pragma once

#include <string>
#include <vector>

#include "records/job_list_entry.h"

namespace queuetool {

struct InterruptedJob {
  std::string entryFile;  // <windir>/interrupted/<file>.entry
  JobListEntry entry;     // as it was queued, its data file the kept one
};

// The kept jobs, oldest first (by the entry file's time, then its name).
// Entry files that are not 208 bytes long are left out.
std::vector<InterruptedJob> ReadInterruptedJobs();

// Prints one line per kept job: number, port word, job name, data file.
int ListInterrupted();

// Appends kept job n (from 1) to the job list as it was queued, and drops its
// entry file; the plot data file stays where it is until the job is cut.
int Requeue(int n);

}  // namespace queuetool

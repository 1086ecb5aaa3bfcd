// One entry of the job list file CUTTER.DAT: 208 bytes, texts NUL-terminated
// within their fields.
#pragma once

#include <cstddef>

struct JobListEntry {
  char status;             // ' ' waiting, 'x' being output, '*' marked for deletion
  char port[6];            // port word: COM1:, LPT1, FILE, CONT, CLOS, ...
  char dataFileName[144];  // full path of the job's plot data file; empty for none
  char jobName[57];        // name shown in the job list dialog and the tray tip
};

// Marks of an entry's status.
inline constexpr char kEntryWaiting = ' ';
inline constexpr char kEntryActive = 'x';   // being output; an interrupted run leaves it
inline constexpr char kEntryMarked = '*';   // to be deleted

inline constexpr size_t kJobListEntrySize = 208;
static_assert(sizeof(JobListEntry) == kJobListEntrySize);
static_assert(offsetof(JobListEntry, port) == 1);
static_assert(offsetof(JobListEntry, dataFileName) == 7);
static_assert(offsetof(JobListEntry, jobName) == 151);

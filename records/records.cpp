/*
 * Manages the lifetime of gRecords. AllocateRecords builds the table and its eight zero-filled
 * records, SetDefaults then writes the start values into them, and FreeRecords releases the job's
 * header block and device text before the records and the table. SetDefaults may only follow an
 * AllocateRecords that returned 1, since it dereferences every record without a check.
 */
#include "records/records.h"

#include <new>

GlobalRecords* gRecords = nullptr;

namespace {
template <typename T>
int AllocateOne(T*& slot) {
  if (slot) return 1;
  slot = new (std::nothrow) T{};
  return slot ? 1 : 0;
}
template <typename T>
void FreeOne(T*& slot) {
  delete slot;
  slot = nullptr;
}
}  // namespace

int AllocateRecords() {
  // Calling again frees the old table and its records first, so nothing leaks.
  if (gRecords) FreeRecords();
  gRecords = new (std::nothrow) GlobalRecords{};
  if (!gRecords) return 0;
  GlobalRecords& g = *gRecords;
  // The chain stops at the first failed allocation; the records made before it stay in the table
  // for FreeRecords to release.
  return AllocateOne(g.job) && AllocateOne(g.app) && AllocateOne(g.port) &&
                 AllocateOne(g.handshake) && AllocateOne(g.sm) && AllocateOne(g.pc) &&
                 AllocateOne(g.dpm) && AllocateOne(g.rg)
             ? 1
             : 0;
}

void FreeRecords() {
  if (!gRecords) return;
  GlobalRecords& g = *gRecords;
  // These blocks belong to the job record, so they must go before FreeOne deletes the record that
  // points at them.
  if (g.job && g.job->header) {
    delete g.job->header;
    g.job->header = nullptr;
  }
  if (g.job) {
    delete[] g.job->deviceText;
    g.job->deviceText = nullptr;
  }
  FreeOne(g.job);
  FreeOne(g.app);
  FreeOne(g.port);
  FreeOne(g.rg);
  FreeOne(g.handshake);
  FreeOne(g.pc);
  FreeOne(g.sm);
  FreeOne(g.dpm);
  delete gRecords;
  gRecords = nullptr;
}

int SetDefaults() {
  GlobalRecords& g = *gRecords;
  JobRecord& job = *g.job;
  job.penState = 0;
  job.copyNumber = 0;
  job.continuationJob = 0;
  job.paths = nullptr;
  job.penDownSent = 0;
  job.firstPenDown = 0;
  SetDeviceSettingsDefaults(job.settings);
  SetPortDefaults(*g.port);
  AppRecord& app = *g.app;
  app.cancelJob = 0;
  app.readPos = 0;
  app.busyFrame = 0;
  app.promptFrame = 0;
  app.lastIconTick = 0;
  app.continueGiven = 0;
  app.windowClosed = 0;
  app.splitError = 0;
  app.iniPath[0] = '\0';
  SetHandshakeDefaults(*g.handshake);
  SetPcDefaults(*g.pc);
  SetSmDefaults(*g.sm);
  return 1;
}

// The busy tick as the output sends it: command 333 to the main window, with
// the tray icon's 800 ms gate closed (the common case, once per written
// block or path) and open (tray change plus the progress line).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/api/host.h"
#include "platform/api/messages.h"
#include "platform/posix/host_options.h"
#include "plotdata/plotdata.h"
#include "queue/queue.h"
#include "records/records.h"
#include "records/text_field.h"
#include "shell/shell.h"

namespace {

// A started program with its main window and a job of `points` points in
// progress, in batch mode (no terminal output per tick).
struct Running {
  std::string windir;
  explicit Running(int points) {
    windir = (std::filesystem::temp_directory_path() / "bladerun-shell-bench").string();
    std::filesystem::remove_all(windir);
    std::filesystem::create_directories(windir);
    HostOptions options;
    options.windir = windir;
    options.batch = true;
    SetHostOptions(options);
    JobListEntry entry{};
    CopyText(entry.port, sizeof entry.port, "COM1:");
    CopyText(entry.jobName, sizeof entry.jobName, "Bench");
    int16_t word = 0;
    JobListOp(nullptr, &entry, kListAppend, &word);
    ok = StartUp(1) == 1 && CreateMainWindow(1) != nullptr;
    if (!ok) return;
    PathRecord* path = NewPath();
    for (int i = 0; i < points; ++i) {
      PointRecord* p = NewPoint();
      p->kind = i == 0 ? 'M' : 'L';
      p->x[0] = i;
      p->y[0] = i % 2;
      AppendPoint(path, p);
    }
    gRecords->job->paths = path;
    gRecords->job->plotsLeft = 1;
    BeginJobProgress();
  }
  ~Running() {
    if (ok) {
      FreePaths(gRecords->job->paths);
      gRecords->job->paths = nullptr;
      Shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(windir, ec);
  }
  bool ok = false;
};

void BM_BusyTickGateClosed(benchmark::State& state) {
  Running run(1000);
  if (!run.ok) {
    state.SkipWithError("start-up failed");
    return;
  }
  WindowHandle w = gRecords->app->mainWindow;
  gRecords->app->lastIconTick = TickCount();  // the gate just closed
  for (auto _ : state) benchmark::DoNotOptimize(SendWindowMessage(w, kMsgCommand, kCommandBusyTick, 0));
}
BENCHMARK(BM_BusyTickGateClosed);

void BM_BusyTickGateOpen(benchmark::State& state) {
  Running run(1000);
  if (!run.ok) {
    state.SkipWithError("start-up failed");
    return;
  }
  WindowHandle w = gRecords->app->mainWindow;
  for (auto _ : state) {
    gRecords->app->lastIconTick = TickCount() - kIconGateMs;  // the gate is open
    benchmark::DoNotOptimize(SendWindowMessage(w, kMsgCommand, kCommandBusyTick, 0));
  }
}
BENCHMARK(BM_BusyTickGateOpen);

}  // namespace

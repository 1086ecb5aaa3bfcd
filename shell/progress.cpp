// How far the job being output is, shown beside the tray icon at the busy
// tick (so at most once per 800 ms, and never between two ticks).
//
// Measured by what the program can see without slowing the output: the
// plots of the job (the engine counts plotsLeft down), the bytes handed to
// the port (serial: the serial layer's count less what still waits in the
// port's queue; file or parallel port: the file position), and the clock. Time left comes from the byte rate and the
// bytes a plot takes: learned from the plots done, guessed from the plot's
// points before the first one ends.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/api/files.h"
#include "platform/api/host.h"
#include "platform/api/serial.h"
#include "platform/api/status.h"
#include "plotdata/plotdata.h"
#include "records/records.h"
#include "records/text_field.h"
#include "shell/shell.h"

namespace {

// A text move ("PD1234,5678;") takes about this many bytes.
constexpr int64_t kGuessBytesPerPoint = 11;
// Before this many seconds the rate says too little to give a time left.
constexpr uint32_t kMinRateMs = 2000;

struct Progress {
  bool active = false;
  std::string name;
  uint32_t startTick = 0;
  uint64_t serialStart = 0;
  int32_t paths = 0;
  int64_t points = 0;
  int32_t plotsTotal = 0;
};
Progress gProgress;

int64_t BytesSent() {
  const PortRecord& port = *gRecords->port;
  if (port.portMode == kPortModeCom) {
    // What still waits in the port's own queue has not reached the cutter.
    int64_t written = static_cast<int64_t>(SerialBytesWritten() - gProgress.serialStart);
    SerialQueueCounts counts{};
    if (port.commHandle > 0 && SerialGetQueueCounts(port.commHandle, &counts))
      written -= static_cast<int64_t>(counts.outQueue);
    return written > 0 ? written : 0;
  }
  if (port.fileHandle > 0) {
    int64_t at = FileSeek(port.fileHandle, 0, kSeekCur);
    return at > 0 ? at : 0;
  }
  return 0;
}

std::string Kilobytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1024.0);
  return text;
}

std::string Duration(int64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

void BeginJobProgress() {
  const JobRecord& job = *gRecords->job;
  gProgress = Progress{};
  gProgress.active = true;
  gProgress.name = EscapedText(FieldText(job.listEntry.jobName, sizeof job.listEntry.jobName));
  gProgress.startTick = TickCount();
  gProgress.serialStart = SerialBytesWritten();
  for (const PathRecord* p = job.paths; p; p = p->next) {
    ++gProgress.paths;
    for (const PointRecord* q = p->firstPoint; q; q = q->next) ++gProgress.points;
  }
}

void EndJobProgress() {
  if (!gProgress.active) return;
  gProgress.active = false;
  ShowTrayStatus(nullptr, 10);
}

int JobProgressTenth(int32_t plotsDone, int32_t plotsTotal, int64_t bytes, int64_t bytesPerPlot) {
  if (plotsTotal <= 0 || bytesPerPlot <= 0) return 0;
  double done = std::min(1.0, static_cast<double>(bytes) /
                                  (static_cast<double>(bytesPerPlot) * plotsTotal));
  done = std::max(done, static_cast<double>(plotsDone) / plotsTotal);
  return std::clamp(static_cast<int>(done * 10.0), 0, 10);
}

void ShowJobProgress(WindowHandle) {
  if (!gProgress.active) return;
  const JobRecord& job = *gRecords->job;
  // The engine sets plotsLeft when it has laid the job out, then counts down.
  gProgress.plotsTotal = std::max(gProgress.plotsTotal, job.plotsLeft);
  int32_t total = std::max(gProgress.plotsTotal, 1);
  int32_t done = std::clamp(total - job.plotsLeft, 0, total);
  if (gProgress.plotsTotal == 0) done = 0;
  int64_t bytes = BytesSent();
  uint32_t elapsed = TickCount() - gProgress.startTick;

  int64_t perPlot = done > 0 ? bytes / done : gProgress.points * kGuessBytesPerPoint;
  int tenth = JobProgressTenth(done, total, bytes, perPlot);

  std::string text = gProgress.name + ": plot " + std::to_string(std::min(done + 1, total)) +
                     "/" + std::to_string(total) + " (" + std::to_string(gProgress.paths) +
                     " paths), " + Kilobytes(bytes) + " sent";
  if (elapsed >= kMinRateMs && bytes > 0 && perPlot > 0) {
    double rate = static_cast<double>(bytes) * 1000.0 / elapsed;  // bytes per second
    int64_t left = std::max<int64_t>(perPlot * total - bytes, 0);
    text += ", " + std::string(done > 0 ? "" : "~") +
            Duration(static_cast<int64_t>(static_cast<double>(left) / rate)) + " left";
  }
  text += " [" + std::string(static_cast<size_t>(tenth), '#') +
          std::string(static_cast<size_t>(10 - tenth), '.') + "]";
  ShowTrayStatus(text.c_str(), tenth);
}

// How far the job being output is, shown beside the tray icon at the busy
// tick (so at most once per 800 ms, and never between two ticks).
//
// Measured by what the device has taken (the output channel's count: bytes
// handed to the port less what still waits in the driver's queue or for a
// handshake device's acknowledgement; for a file, what was written), against
// what the whole job is expected to take. That expectation comes from the
// engine: the bytes it has produced for the points it has walked so far,
// scaled to all points of all plots; before it has walked enough, a guess
// from the number of points. Time left comes from the rate at which the
// device has taken bytes lately, not from the rate at which the program
// handed them over.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>

#include "output/output.h"
#include "platform/api/host.h"
#include "platform/api/status.h"
#include "plotdata/plotdata.h"
#include "records/records.h"
#include "records/text_field.h"
#include "shell/shell.h"

namespace {

// A text move ("PD1234,5678;") takes about this many bytes.
constexpr int64_t kGuessBytesPerPoint = 11;
// Below this share of the points walked the produced bytes say too little
// about the whole job; the guess stands.
constexpr double kMinWalkedShare = 0.02;
// The rate is taken over about this much of the recent past...
constexpr uint32_t kRateWindowMs = 20000;
// ...and not before this much time has passed.
constexpr uint32_t kMinRateMs = 2000;

struct Progress {
  bool active = false;
  std::string name;
  uint32_t startTick = 0;
  uint64_t takenAtStart = 0;
  uint64_t handedAtStart = 0;
  int32_t paths = 0;
  int64_t points = 0;
  int32_t plotsTotal = 0;
  std::deque<std::pair<uint32_t, int64_t>> samples;  // (tick, bytes taken)
};
Progress gProgress;

// Bytes of this job the device has taken.
int64_t BytesTaken() {
  uint64_t taken = OutputBytesTaken();
  return taken > gProgress.takenAtStart ? static_cast<int64_t>(taken - gProgress.takenAtStart) : 0;
}

// Bytes of this job the engine has produced: handed over, or waiting in
// the program's own buffers.
int64_t BytesProduced() {
  const PortRecord& port = *gRecords->port;
  uint64_t handed = OutputBytesHanded();
  int64_t produced =
      handed > gProgress.handedAtStart ? static_cast<int64_t>(handed - gProgress.handedAtStart) : 0;
  if (port.portMode == kPortModeCom) produced += std::max(port.bufferCount, 0);
  return produced;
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

// Bytes per second the device took over the recent past; 0 when too little
// is known yet.
double RecentRate(uint32_t now, int64_t taken) {
  auto& s = gProgress.samples;
  // The window starts once the device has taken something: the first burst
  // that fills an empty port (and, on a pseudo-terminal, the queue no driver
  // count shows) says nothing about the device's pace.
  if (taken <= 0) return 0.0;
  s.emplace_back(now, taken);
  while (s.size() > 2 && now - s[1].first >= kRateWindowMs) s.pop_front();
  uint32_t span = now - s.front().first;
  if (span < kMinRateMs) return 0.0;
  return static_cast<double>(taken - s.front().second) * 1000.0 / span;
}

}  // namespace

void BeginJobProgress() {
  JobRecord& job = *gRecords->job;
  gProgress = Progress{};
  gProgress.active = true;
  gProgress.name = EscapedText(FieldText(job.listEntry.jobName, sizeof job.listEntry.jobName));
  gProgress.startTick = TickCount();
  gProgress.takenAtStart = OutputBytesTaken();
  gProgress.handedAtStart = OutputBytesHanded();
  job.pointsOutput = 0;
  for (const PathRecord* p = job.paths; p; p = p->next) {
    ++gProgress.paths;
    for (const PointRecord* q = p->firstPoint; q; q = q->next) ++gProgress.points;
  }
  // The tip names the job being cut, not the first one of the run.
  UpdateJobTip();
}

void EndJobProgress() {
  if (!gProgress.active) return;
  gProgress.active = false;
  ShowTrayStatus(nullptr, 10);
}

int JobProgressTenth(int64_t taken, int64_t expected, bool allSent) {
  if (allSent) return 10;
  if (expected <= 0 || taken <= 0) return 0;
  double done = static_cast<double>(taken) / static_cast<double>(expected);
  // The bar is full only when the last byte has gone.
  return std::clamp(static_cast<int>(done * 10.0), 0, 9);
}

void ShowJobProgress(WindowHandle) {
  if (!gProgress.active) return;
  const JobRecord& job = *gRecords->job;
  // The engine sets plotsLeft when it has laid the job out, then counts down.
  gProgress.plotsTotal = std::max(gProgress.plotsTotal, job.plotsLeft);
  const int32_t total = std::max(gProgress.plotsTotal, 1);
  int32_t done = std::clamp(total - job.plotsLeft, 0, total);
  if (gProgress.plotsTotal == 0) done = 0;

  const int64_t taken = BytesTaken();
  const int64_t produced = BytesProduced();
  const int64_t allPoints = std::max<int64_t>(gProgress.points * total, 1);
  const double walked = std::min(1.0, static_cast<double>(job.pointsOutput) / allPoints);
  const bool guessed = walked < kMinWalkedShare || produced <= 0;
  int64_t expected = guessed ? allPoints * kGuessBytesPerPoint
                             : static_cast<int64_t>(static_cast<double>(produced) / walked);
  // What was produced is sure to come; the job is never expected smaller.
  expected = std::max({expected, produced, taken});
  const int tenth = JobProgressTenth(taken, expected, false);

  const uint32_t now = TickCount();
  std::string text = gProgress.name + ": plot " + std::to_string(std::min(done + 1, total)) +
                     "/" + std::to_string(total) + " (" + std::to_string(gProgress.paths) +
                     " paths), " + Kilobytes(taken) + " sent";
  const double rate = RecentRate(now, taken);
  if (rate > 0.0) {
    const int64_t left = std::max<int64_t>(expected - taken, 0);
    text += ", " + std::string(guessed ? "~" : "") +
            Duration(static_cast<int64_t>(static_cast<double>(left) / rate + 0.5)) + " left";
  }
  text += " [" + std::string(static_cast<size_t>(tenth), '#') +
          std::string(static_cast<size_t>(10 - tenth), '.') + "]";
  ShowTrayStatus(text.c_str(), tenth);
}

// Formatted moves per second: WriteMove of the text dialect into a file, with
// whole-number texts (0 decimals) and with 2 decimals, at the scale of a
// 40-units-per-millimetre cutter. The rate counts the process's own time (one
// write call per line included): on a shared, loaded machine wall time
// measures the other processes as well.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/moves.h"
#include "output/output.h"
#include "platform/api/files.h"
#include "records/records.h"

namespace {

struct Fixture {
  std::string path;
  Fixture() {
    AllocateRecords();
    SetDefaults();
    JobRecord& job = *gRecords->job;
    job.header = new HeaderBlock{};
    auto set = [&](hdr::Text f, const char* t) { std::strcpy(job.header->text(f), t); };
    set(hdr::penUp, "PU");
    set(hdr::penDown, "PD");
    set(hdr::separator, ",");
    set(hdr::terminator, ";");
    job.deviceFamily = kFamilyText;
    job.deviceScale = 0.4;
    path = "/tmp/bladerun-moves-bench-" + std::to_string(::getpid()) + ".plt";
  }
  ~Fixture() { std::remove(path.c_str()); }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_WriteMoveToFile(benchmark::State& state) {
  Fixture& f = F();
  JobRecord& job = *gRecords->job;
  job.header->set(hdr::decimals, static_cast<int16_t>(state.range(0)));
  PortRecord& port = *gRecords->port;
  port.portMode = kPortModeFile;
  port.fileHandle = FileCreate(f.path);
  uint32_t seed = 1;
  int64_t moves = 0;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    const double x = (seed >> 8) % 200000 + 0.37;
    const double y = (seed >> 16) % 60000 + 0.81;
    if (!WriteMove(x, y, (seed & 1) ? 'D' : 'U')) state.SkipWithError("write failed");
    ++moves;
  }
  FileClose(port.fileHandle);
  port.fileHandle = -1;
  state.counters["moves_per_s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteMoveToFile)->Arg(0)->Arg(2);

}  // namespace

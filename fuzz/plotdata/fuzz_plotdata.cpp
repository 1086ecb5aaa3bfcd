// Feeds arbitrary bytes to the plot data file reader as the job's file, and
// checks it against the independent decoder of the text tool: a file that
// the decoder takes whole, and whose DATA tag the reader's scan finds where
// the chunks say, must be read with the same paths and points.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "plotdata/plot_text.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace {

std::string SetUp() {
  fake::Reset();
  AllocateRecords();
  SetDefaults();
  return fake::WindowsDir() + "/fuzz.plt";
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "reader and decoder disagree: %s\n", what);
    __builtin_trap();
  }
}

// Coordinates are compared modulo 2^32: the reader's move wraps as it may.
uint32_t Diff(int32_t a, int32_t b) { return static_cast<uint32_t>(a) - static_cast<uint32_t>(b); }

void Compare(const plottext::PlotImage& decoded, const PathRecord* read) {
  bool haveShift = false;
  uint32_t dx = 0, dy = 0;
  for (const plottext::PathImage& path : decoded.paths) {
    Check(read != nullptr, "the reader has fewer paths");
    Check(read->number == path.value + 1, "path number");
    const PointRecord* p = read->firstPoint;
    for (const plottext::PointImage& q : path.points) {
      Check(p != nullptr, "the reader has fewer points");
      Check(static_cast<uint8_t>(p->kind) == q.kind, "point kind");
      const PointClass cls = PointClassOf(p->kind);
      for (int k = 0; k < 3; ++k) {
        const bool moved = cls == kPointCurve || (cls == kPointSingle && k == 0);
        if (!moved) {
          Check(p->x[k] == q.x[k] && p->y[k] == q.y[k], "an unmoved coordinate changed");
          continue;
        }
        if (!haveShift) {
          dx = Diff(p->x[k], q.x[k]);
          dy = Diff(p->y[k], q.y[k]);
          haveShift = true;
        }
        Check(Diff(p->x[k], q.x[k]) == dx && Diff(p->y[k], q.y[k]) == dy,
              "points moved by different amounts");
      }
      p = p->next;
    }
    Check(p == nullptr, "the reader has more points");
    read = read->next;
  }
  Check(read == nullptr, "the reader has more paths");
}

bool ScanWarning(const std::vector<std::string>& warnings) {
  return std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
    return w.find("reader's scan") != std::string::npos;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = SetUp();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  JobRecord& job = *gRecords->job;
  std::memset(job.listEntry.dataFileName, 0, sizeof job.listEntry.dataFileName);
  std::memcpy(job.listEntry.dataFileName, path.data(),
              std::min(path.size(), sizeof job.listEntry.dataFileName - 1));
  const int result = ReadPlotFile();

  plottext::PlotImage decoded;
  std::vector<std::string> warnings;
  std::string error;
  const bool whole = plottext::DecodePlotBytes(data, size, &decoded, &warnings, &error);
  // The reader takes at least one record; the decoder none for a zero length.
  const bool comparable = whole && !ScanWarning(warnings) &&
                          (!decoded.dataLength || *decoded.dataLength > 0) &&
                          !decoded.paths.empty();
  if (comparable) {
    Check(result == 1, "the reader refused a whole file");
    Compare(decoded, job.paths);
  }
  FreePaths(job.paths);
  job.paths = nullptr;
  return 0;
}

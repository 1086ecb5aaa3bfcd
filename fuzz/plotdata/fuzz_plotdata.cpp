// Feeds arbitrary bytes to the plot data file reader as the job's file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fake/fake.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace {
std::string SetUp() {
  fake::Reset();
  AllocateRecords();
  SetDefaults();
  return fake::WindowsDir() + "/fuzz.plt";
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
  ReadPlotFile();
  FreePaths(job.paths);
  job.paths = nullptr;
  return 0;
}

// CUTTER.DAT written and read byte by byte, independently of the queue code:
// an int16 little-endian count, then 208-byte entries.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/job_list_entry.h"

namespace testlist {

struct Job {
  char status;
  std::string port;
  std::string dataFile;
  std::string name;
};

// The file image of the jobs. `count` is the count word; by default the
// number of jobs (a different one makes a damaged list).
inline std::string Image(const std::vector<Job>& jobs, int count = -1) {
  const uint16_t c = static_cast<uint16_t>(count < 0 ? static_cast<int>(jobs.size()) : count);
  std::string bytes(2, '\0');
  bytes[0] = static_cast<char>(c & 0xFF);
  bytes[1] = static_cast<char>(c >> 8);
  for (const Job& j : jobs) {
    JobListEntry e{};
    e.status = j.status;
    std::strncpy(e.port, j.port.c_str(), sizeof e.port - 1);
    std::strncpy(e.dataFileName, j.dataFile.c_str(), sizeof e.dataFileName - 1);
    std::strncpy(e.jobName, j.name.c_str(), sizeof e.jobName - 1);
    bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
  }
  return bytes;
}

inline void Write(const std::string& path, const std::vector<Job>& jobs) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << Image(jobs);
}

// The entries of the file; empty when it is absent. A count that the file
// does not hold shows as fewer entries.
inline std::vector<Job> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<Job> jobs;
  if (bytes.size() < 2) return jobs;
  int count = static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
  for (int n = 0; n < count && 2 + (n + 1) * sizeof(JobListEntry) <= bytes.size(); ++n) {
    JobListEntry e;
    std::memcpy(&e, bytes.data() + 2 + n * sizeof e, sizeof e);
    jobs.push_back({e.status, std::string(e.port, strnlen(e.port, sizeof e.port)),
                    std::string(e.dataFileName, strnlen(e.dataFileName, sizeof e.dataFileName)),
                    std::string(e.jobName, strnlen(e.jobName, sizeof e.jobName))});
  }
  return jobs;
}

}  // namespace testlist

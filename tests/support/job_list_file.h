// CUTTER.DAT written and read byte by byte, independently of the queue code:
// an int16 little-endian count, then 208-byte entries.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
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

// One entry as the file holds it: each text cut to leave room for its
// terminator, the rest of the field zero.
inline JobListEntry Entry(const Job& j) {
  JobListEntry e{};
  e.status = j.status;
  std::strncpy(e.port, j.port.c_str(), sizeof e.port - 1);
  std::strncpy(e.dataFileName, j.dataFile.c_str(), sizeof e.dataFileName - 1);
  std::strncpy(e.jobName, j.name.c_str(), sizeof e.jobName - 1);
  return e;
}

// The entry's 208 bytes.
inline std::string Bytes(const JobListEntry& e) { return std::string(reinterpret_cast<const char*>(&e), sizeof e); }

// The file image of entries taken byte for byte as they are (texts may fill
// their field without a terminator). `count` is the count word, a negative
// one as the file holds it; by default the number of entries (another one
// makes a damaged list).
inline std::string RawImage(const std::vector<JobListEntry>& entries, std::optional<int> count = std::nullopt) {
  const uint16_t c = static_cast<uint16_t>(count ? *count : static_cast<int>(entries.size()));
  std::string bytes(2, '\0');
  bytes[0] = static_cast<char>(c & 0xFF);
  bytes[1] = static_cast<char>(c >> 8);
  bytes.reserve(2 + entries.size() * sizeof(JobListEntry));
  for (const JobListEntry& e : entries) bytes += Bytes(e);
  return bytes;
}

// The file image of the jobs; `count` as for RawImage.
inline std::string Image(const std::vector<Job>& jobs, std::optional<int> count = std::nullopt) {
  std::vector<JobListEntry> entries;
  entries.reserve(jobs.size());
  for (const Job& j : jobs) entries.push_back(Entry(j));
  return RawImage(entries, count);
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

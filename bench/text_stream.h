// What the benchmarks that write family 0 streams share: the records of a
// job writing PU/PD/AA lines into a file, and a reader of those streams that
// walks the arcs back into polylines.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/api/files.h"
#include "records/records.h"

namespace benchtext {

using Polyline = std::vector<std::pair<double, double>>;

// The records of a family 0 job (PU/PD, AA arcs with the pen put down
// first) writing into a file of its own.
struct TextJobWorld {
  std::string path;
  explicit TextJobWorld(const std::string& name) {
    AllocateRecords();
    SetDefaults();
    JobRecord& job = *gRecords->job;
    job.header = new HeaderBlock{};
    HeaderBlock& h = *job.header;
    std::strcpy(h.text(hdr::penUp), "PU");
    std::strcpy(h.text(hdr::penDown), "PD");
    std::strcpy(h.text(hdr::separator), ",");
    std::strcpy(h.text(hdr::terminator), ";");
    h.set(hdr::scaleDivisor, 1.0f);
    job.settings.ppFactor = 100.0;
    job.deviceScale = 1.0;
    std::strcpy(job.settings.bhName, "AA");
    job.settings.icGiven = 1;  // the pen goes down before an arc
    job.settings.icValue = 2;
    std::strcpy(job.settings.icName1, "PD");
    path = "/tmp/bladerun-" + name + "-" + std::to_string(::getpid()) + ".plt";
  }
  ~TextJobWorld() {
    Close();
    FileDelete(path);
  }
  TextJobWorld(const TextJobWorld&) = delete;
  TextJobWorld& operator=(const TextJobWorld&) = delete;
  void Open(const std::string& file) {
    Close();
    PortRecord& port = *gRecords->port;
    port.portMode = kPortModeFile;
    port.fileHandle = FileCreate(file);
  }
  void Close() {
    PortRecord& port = *gRecords->port;
    if (port.fileHandle > 0) FileClose(port.fileHandle);
    port.fileHandle = -1;
  }
};

// Reads a stream back: PU/PD moves (PD with one or more points) and AA arcs
// walked in quarter-degree steps; polylines grouped by the cell (of
// cellSize, cellsPerRow to a row) they start in.
inline std::map<int, std::vector<Polyline>> ReadStream(const std::string& text, double cellSize, int cellsPerRow) {
  std::map<int, std::vector<Polyline>> cells;
  double x = 0, y = 0;
  Polyline* line = nullptr;
  auto start = [&](double px, double py) {
    const int cell = static_cast<int>(std::floor(py / cellSize)) * cellsPerRow +
                     static_cast<int>(std::floor(px / cellSize));
    cells[cell].push_back({{px, py}});
    line = &cells[cell].back();
  };
  std::stringstream in(text);
  std::string cmd;
  while (std::getline(in, cmd, ';')) {
    const size_t b = cmd.find_first_not_of(" \r\n");
    if (b == std::string::npos) continue;
    cmd = cmd.substr(b);
    std::vector<double> v;
    {
      std::string nums = cmd.size() > 2 ? cmd.substr(2) : "";
      std::replace(nums.begin(), nums.end(), ',', ' ');
      std::istringstream f(nums);
      double d;
      while (f >> d) v.push_back(d);
    }
    if (cmd.rfind("PU", 0) == 0 && v.size() >= 2) {
      x = v[v.size() - 2], y = v.back();
      start(x, y);
    } else if (cmd.rfind("PD", 0) == 0 && v.size() >= 2) {
      if (!line) start(x, y);
      for (size_t k = 0; k + 1 < v.size(); k += 2) line->push_back({v[k], v[k + 1]});
      x = line->back().first, y = line->back().second;
    } else if (cmd.rfind("AA", 0) == 0 && v.size() >= 3) {
      if (!line) start(x, y);
      const double a = v[0], bb = v[1], deg = v[2];
      const double r = std::hypot(x - a, y - bb), a0 = std::atan2(y - bb, x - a);
      const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(deg) * 4)));
      for (int k = 1; k <= n; ++k) {
        const double ang = a0 + deg * M_PI / 180 * k / n;
        line->push_back({a + r * std::cos(ang), bb + r * std::sin(ang)});
      }
      x = line->back().first, y = line->back().second;
    }
  }
  return cells;
}

}  // namespace benchtext

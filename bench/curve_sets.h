// The curve sets the curve benchmarks share (bench/data/curves.txt, written by
// bench/gcodetools_counts.py) and the piece counts gcodetools' biarc() made of
// them (bench/data/gcodetools_counts.txt).
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "curves/curves.h"

namespace curve_sets {

inline std::string DataDir() { return BLADERUN_BENCH_DATA; }

// Set name -> curves, in the file's order.
inline std::map<std::string, std::vector<BezierSegment>> Load() {
  std::map<std::string, std::vector<BezierSegment>> sets;
  std::ifstream in(DataDir() + "/curves.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name;
    BezierSegment s{};
    f >> name >> s.x0 >> s.y0 >> s.x1 >> s.y1 >> s.x2 >> s.y2 >> s.x3 >> s.y3;
    if (f) sets[name].push_back(s);
  }
  return sets;
}

// (set, tolerance, split depth) -> pieces per curve.
struct CountKey {
  std::string set;
  double tolerance;
  int depth;
  bool operator<(const CountKey& o) const {
    if (set != o.set) return set < o.set;
    if (tolerance != o.tolerance) return tolerance < o.tolerance;
    return depth < o.depth;
  }
};

inline std::map<CountKey, std::vector<int>> LoadGcodetoolsCounts() {
  std::map<CountKey, std::vector<int>> counts;
  std::ifstream in(DataDir() + "/gcodetools_counts.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    CountKey key;
    f >> key.set >> key.tolerance >> key.depth;
    int n;
    while (f >> n) counts[key].push_back(n);
  }
  return counts;
}

}  // namespace curve_sets

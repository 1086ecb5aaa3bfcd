// Weeding lines: the gaps between the grown subpath boxes, first across (rows
// of shapes), then along each row (columns of shapes).
#include "import/weeding.h"

#include <algorithm>
#include <utility>
#include <limits>

#include "import/outline.h"

namespace svgimport {
namespace {

constexpr int16_t kMaxPathValue = 32767;

struct Interval {
  int64_t low, high;
};
struct Box {
  int64_t left, bottom, right, top;
};

// The boxes of the control polygons of every subpath: a cubic segment lies
// within the hull of its control points, so the box holds the outline.
std::vector<Box> SubpathBoxes(const std::vector<plottext::PathImage>& paths, int64_t grow) {
  std::vector<Box> boxes;
  for (const auto& path : paths) {
    bool open = false;
    Box b{};
    auto add = [&](int64_t x, int64_t y) {
      if (!open) {
        b = Box{x, y, x, y};
        open = true;
        return;
      }
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.bottom = std::min(b.bottom, y);
      b.top = std::max(b.top, y);
    };
    for (const auto& p : path.points) {
      const bool move = p.kind == 'M' || p.kind == 'm';
      if (move && open) {
        boxes.push_back(b);
        open = false;
      }
      const int pairs = p.kind == 'C' || p.kind == 'c' ? 3 : 1;
      for (int i = 0; i < pairs; ++i) add(p.x[i], p.y[i]);
    }
    if (open) boxes.push_back(b);
  }
  for (Box& b : boxes) {
    b.left -= grow;
    b.bottom -= grow;
    b.right += grow;
    b.top += grow;
  }
  return boxes;
}

// The free stretches strictly between the merged intervals (not before the
// first nor after the last).
std::vector<Interval> Gaps(std::vector<Interval> taken) {
  std::sort(taken.begin(), taken.end(), [](const Interval& a, const Interval& b) { return a.low < b.low; });
  std::vector<Interval> gaps;
  int64_t reach = std::numeric_limits<int64_t>::min();
  for (const Interval& t : taken) {
    if (reach != std::numeric_limits<int64_t>::min() && t.low > reach) gaps.push_back({reach, t.low});
    reach = std::max(reach, t.high);
  }
  return gaps;
}

plottext::PathImage Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  plottext::PathImage path;
  plottext::PointImage a, b;
  a.kind = 'M';
  a.x[0] = static_cast<int32_t>(x0);
  a.y[0] = static_cast<int32_t>(y0);
  b.kind = 'L';
  b.x[0] = static_cast<int32_t>(x1);
  b.y[0] = static_cast<int32_t>(y1);
  path.points = {a, b};
  return path;
}

}  // namespace

bool AddWeedingFrame(std::vector<plottext::PathImage>* paths, int32_t frame, int32_t clearance,
                     std::string* error, int* lines) {
  SetPathBoxes(paths);
  const std::vector<Box> boxes = SubpathBoxes(*paths, clearance);
  if (boxes.empty()) {
    *error = "nothing to put a weeding frame around";
    return false;
  }
  int64_t width = 0, height = 0;
  for (const auto& p : *paths) {
    if (p.points.empty()) continue;
    width = std::max<int64_t>(width, p.right);
    height = std::max<int64_t>(height, p.top);
  }
  const int64_t left = -frame, bottom = -frame, right = width + frame, top = height + frame;

  std::vector<plottext::PathImage> added;
  // Across: between rows of shapes, from one side of the frame to the other.
  std::vector<Interval> rows;
  for (const Box& b : boxes) rows.push_back({b.bottom, b.top});
  std::vector<int64_t> cuts = {bottom};
  for (const Interval& g : Gaps(rows)) {
    const int64_t y = (g.low + g.high) / 2;
    if (y <= g.low || y >= g.high) continue;  // too narrow for a line of its own
    added.push_back(Line(left, y, right, y));
    cuts.push_back(y);
  }
  cuts.push_back(top);
  // Along each row: between columns of the shapes that lie in it.
  for (size_t r = 0; r + 1 < cuts.size(); ++r) {
    std::vector<Interval> columns;
    for (const Box& b : boxes)
      if (b.bottom >= cuts[r] && b.top <= cuts[r + 1]) columns.push_back({b.left, b.right});
    for (const Interval& g : Gaps(columns)) {
      const int64_t x = (g.low + g.high) / 2;
      if (x <= g.low || x >= g.high) continue;
      added.push_back(Line(x, cuts[r], x, cuts[r + 1]));
    }
  }
  if (lines) *lines = static_cast<int>(added.size());
  // The frame last: the sheet is held by it while the inside is cut.
  plottext::PathImage framePath = Line(right, bottom, right, top);
  const std::pair<int64_t, int64_t> corners[] = {{left, top}, {left, bottom}, {right, bottom}};
  for (auto [x, y] : corners) {
    plottext::PointImage p;
    p.kind = 'L';
    p.x[0] = static_cast<int32_t>(x);
    p.y[0] = static_cast<int32_t>(y);
    framePath.points.push_back(p);
  }
  added.push_back(framePath);
  for (auto& path : added) {
    path.value = static_cast<int16_t>(std::min<size_t>(paths->size(), kMaxPathValue));
    paths->push_back(std::move(path));
  }
  SetPathBoxes(paths);
  return true;
}

}  // namespace svgimport

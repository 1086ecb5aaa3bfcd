// Which closed outline lies inside which: candidates from an R-tree of the
// outlines' boxes, then a point-in-outline test that takes points on the
// outline (touching shapes, shared edges) as neither in nor out.
#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "order/order_internal.h"

namespace cutorder::detail {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoxPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<BoxPoint>;

// A point this close to an outline (data units) lies on it: about one step of
// a cutter, above the error of the flattened curves.
constexpr double kOnOutline = 2.5;
// At most this many points of an outline are tried against another.
constexpr size_t kMaxProbes = 32;

double SegmentDistance(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// 1 inside, 0 on the outline, -1 outside (even-odd rule).
int Classify(Pt p, const std::vector<Pt>& ring) {
  bool inside = false;
  const size_t n = ring.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Pt a = ring[j], b = ring[i];
    if (SegmentDistance(p, a, b) <= kOnOutline) return 0;
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside ? 1 : -1;
}

double RingArea(const std::vector<Pt>& ring) {
  double twice = 0;
  const size_t n = ring.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) twice += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
  return std::fabs(twice) / 2;
}

}  // namespace

bool RingInside(const std::vector<Pt>& inner, const std::vector<Pt>& outer) {
  if (inner.empty() || outer.size() < 3) return false;
  const size_t n = inner.size();
  const size_t step = std::max<size_t>(1, n / kMaxProbes);
  bool strictlyInside = false;
  for (size_t i = 0; i < n; i += step) {
    const int c = Classify(inner[i], outer);
    if (c < 0) return false;
    if (c > 0) strictlyInside = true;
  }
  if (strictlyInside) return true;
  // Every point lies on the other outline: the edges between them decide
  // (a chord across a concave corner runs outside).
  for (size_t i = 0; i < n; i += step) {
    const Pt a = inner[i], b = inner[(i + 1) % n];
    const int c = Classify(Pt{(a.x + b.x) / 2, (a.y + b.y) / 2}, outer);
    if (c < 0) return false;
    if (c > 0) return true;
  }
  return true;  // the outlines coincide
}

Containment FindContainment(const std::vector<plottext::PathImage>& paths, const CutModel& model) {
  const size_t count = model.units.size();
  Containment result;
  result.inners.resize(count);
  result.outers.resize(count);

  std::vector<std::vector<Pt>> rings(count);
  std::vector<double>& areas = result.areas;
  areas.assign(count, 0);
  std::vector<std::pair<Box, uint32_t>> boxes;
  for (size_t u = 0; u < count; ++u) {
    if (!model.units[u].closed) continue;
    rings[u] = FlattenRing(paths, model, model.units[u]);
    areas[u] = RingArea(rings[u]);
    Pt low = rings[u][0], high = rings[u][0];
    for (const Pt& p : rings[u]) {
      low = Pt{std::min(low.x, p.x), std::min(low.y, p.y)};
      high = Pt{std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    boxes.emplace_back(Box(BoxPoint(low.x, low.y), BoxPoint(high.x, high.y)), static_cast<uint32_t>(u));
  }
  if (boxes.empty()) return result;
  const bgi::rtree<std::pair<Box, uint32_t>, bgi::rstar<16>> tree(boxes.begin(), boxes.end());

  std::vector<std::pair<Box, uint32_t>> found;
  for (const auto& [box, a] : boxes) {
    found.clear();
    tree.query(bgi::covers(box), std::back_inserter(found));
    for (const auto& candidate : found) {
      const uint32_t b = candidate.second;
      if (b == a) continue;
      // Only the smaller lies inside the larger; of two equal outlines the
      // earlier counts as the inner one. So the relation never loops.
      if (areas[a] > areas[b] || (areas[a] == areas[b] && a > b)) continue;
      if (!RingInside(rings[a], rings[b])) continue;
      result.inners[b].push_back(a);
      result.outers[a].push_back(b);
    }
  }
  for (auto& list : result.inners) std::sort(list.begin(), list.end());
  for (auto& list : result.outers) std::sort(list.begin(), list.end());
  return result;
}

}  // namespace cutorder::detail

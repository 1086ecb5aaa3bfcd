// Which closed outline lies inside which: candidates from an R-tree of the
// outlines' boxes, then a point-in-outline test that takes points on the
// outline (touching shapes, shared edges) as neither in nor out.
#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <iterator>
#include <utility>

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

struct Bounds {
  double left = 0, bottom = 0, right = 0, top = 0;
};

Bounds BoundsOf(const std::vector<Pt>& ring) {
  Bounds b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (const Pt& p : ring) {
    b.left = std::min(b.left, p.x), b.right = std::max(b.right, p.x);
    b.bottom = std::min(b.bottom, p.y), b.top = std::max(b.top, p.y);
  }
  return b;
}

// Whether edge a-b comes within kOnOutline of the box (by the edge's box).
inline bool EdgeNear(Pt a, Pt b, const Bounds& box) {
  return std::max(a.x, b.x) >= box.left - kOnOutline &&
         std::min(a.x, b.x) <= box.right + kOnOutline &&
         std::max(a.y, b.y) >= box.bottom - kOnOutline &&
         std::min(a.y, b.y) <= box.top + kOnOutline;
}

bool WithinTolerance(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
  return ex * ex + ey * ey <= kOnOutline * kOnOutline;
}

// Whether the horizontal ray from p to the right crosses edge a-b.
inline bool Crosses(Pt p, Pt a, Pt b) {
  return (a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
}

// 1 inside, 0 on the outline, -1 outside (even-odd rule).
int Classify(Pt p, const std::vector<Pt>& ring) {
  bool inside = false;
  const size_t n = ring.size();
  const Bounds near{p.x, p.y, p.x, p.y};
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Pt a = ring[j], b = ring[i];
    if (EdgeNear(a, b, near) && WithinTolerance(p, a, b)) return 0;
    if (Crosses(p, a, b)) inside = !inside;
  }
  return inside ? 1 : -1;
}

// The cheap case: no edge of `outer` comes near the inner outline's box, so
// the whole inner outline lies on one side of it and any one of its points
// decides. 1 inside, -1 outside, 0 when the edges come near.
int SeparatedSide(const Bounds& innerBox, Pt onInner, const std::vector<Pt>& outer) {
  bool inside = false;
  const size_t n = outer.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Pt a = outer[j], b = outer[i];
    if (EdgeNear(a, b, innerBox)) return 0;
    if (Crosses(onInner, a, b)) inside = !inside;
  }
  return inside ? 1 : -1;
}

double Cross(Pt o, Pt a, Pt b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether segments a-b and c-d come within kOnOutline of each other: they
// cross, or an end of one lies that close to the other.
bool SegmentsNear(Pt a, Pt b, Pt c, Pt d) {
  const double d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  return WithinTolerance(c, a, b) || WithinTolerance(d, a, b) || WithinTolerance(a, c, d) ||
         WithinTolerance(b, c, d);
}

// Whether any edge of `outer` comes within kOnOutline of the outline
// `inner`. Only the few outer edges near the inner one's box are compared
// edge by edge.
bool OutlinesMeet(const std::vector<Pt>& inner, const Bounds& innerBox,
                  const std::vector<Pt>& outer) {
  const size_t n = outer.size(), m = inner.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Pt a = outer[j], b = outer[i];
    if (!EdgeNear(a, b, innerBox)) continue;
    const Bounds edgeBox{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                         std::max(a.y, b.y)};
    for (size_t k = 0, l = m - 1; k < m; l = k++)
      if (EdgeNear(inner[l], inner[k], edgeBox) && SegmentsNear(a, b, inner[l], inner[k]))
        return true;
  }
  return false;
}

double RingArea(const std::vector<Pt>& ring) {
  double twice = 0;
  const size_t n = ring.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++)
    twice += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
  return std::fabs(twice) / 2;
}

}  // namespace

bool RingInside(const std::vector<Pt>& inner, const std::vector<Pt>& outer) {
  if (inner.empty() || outer.size() < 3) return false;
  const Bounds innerBox = BoundsOf(inner);
  const int side = SeparatedSide(innerBox, inner[0], outer);
  if (side != 0) return side > 0;
  // Neither touching nor crossing: still one point decides.
  if (!OutlinesMeet(inner, innerBox, outer)) return Classify(inner[0], outer) > 0;
  const size_t n = inner.size();
  const size_t step = (n + kMaxProbes - 1) / kMaxProbes;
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
  std::vector<double>& areas = result.areas;
  areas.assign(count, 0);

  // The outlines are flattened once for their areas and boxes and again for
  // the few tests each takes part in, so that no more than two of them are
  // held at a time.
  std::vector<Pt> outer, inner;
  std::vector<Bounds> bounds(count);
  std::vector<std::pair<Box, uint32_t>> boxes;
  for (size_t u = 0; u < count; ++u) {
    if (!model.units[u].closed) continue;
    FlattenRing(paths, model, model.units[u], &outer);
    areas[u] = RingArea(outer);
    const Bounds b = bounds[u] = BoundsOf(outer);
    boxes.emplace_back(Box(BoxPoint(b.left, b.bottom), BoxPoint(b.right, b.top)),
                       static_cast<uint32_t>(u));
  }
  if (boxes.empty()) return result;
  const bgi::rtree<std::pair<Box, uint32_t>, bgi::rstar<16>> tree(boxes.begin(), boxes.end());

  std::vector<std::pair<Box, uint32_t>> found;
  for (const auto& [box, b] : boxes) {
    found.clear();
    tree.query(bgi::covered_by(box), std::back_inserter(found));
    // Only the smaller lies inside the larger; of two equal outlines the
    // earlier counts as the inner one. So the relation never loops.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&, b = b](const auto& v) {
                                 const uint32_t a = v.second;
                                 return a == b || areas[a] > areas[b] ||
                                        (areas[a] == areas[b] && a > b);
                               }),
                found.end());
    if (found.empty()) continue;
    FlattenRing(paths, model, model.units[b], &outer);
    for (const auto& candidate : found) {
      const uint32_t a = candidate.second;
      const Unit& unit = model.units[a];
      int side = SeparatedSide(bounds[a], model.vertices[unit.vertexBegin], outer);
      if (side == 0) {
        FlattenRing(paths, model, unit, &inner);
        side = RingInside(inner, outer) ? 1 : -1;
      }
      if (side < 0) continue;
      result.inners[b].push_back(a);
      result.outers[a].push_back(b);
    }
  }
  for (auto& list : result.inners) std::sort(list.begin(), list.end());
  for (auto& list : result.outers) std::sort(list.begin(), list.end());
  return result;
}

}  // namespace cutorder::detail

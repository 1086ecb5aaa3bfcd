// The cut order: a greedy walk to the nearest cut that may go next (all its
// inner shapes done), refined by moving runs of one to three cuts to a better
// place (Or-opt) and by choosing again where each closed cut starts. On a
// roll the walk goes band by band along the feed direction.
#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <limits>
#include <utility>

#include "order/order.h"
#include "order/order_internal.h"
#include "records/header_block.h"

namespace cutorder {

namespace {

using detail::Containment;
using detail::CutModel;
using detail::Pt;
using detail::Unit;

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoxPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<BoxPoint>;
using BoxValue = std::pair<Box, uint32_t>;
using PointValue = std::pair<BoxPoint, uint32_t>;

// The refinement's budget: this many steps of work (a move tried, a vertex
// weighed, a place shifted) per cut. With the greedy walk that keeps 100,000
// cuts well under a second, and the result does not depend on the machine.
constexpr int64_t kWorkPerCut = 40;
// Places tried for a run of cuts: after each of this many near neighbours.
constexpr size_t kNeighbours = 8;
constexpr uint32_t kNoUnit = UINT32_MAX;
// The greedy walk's first square reaches this far (data units) around the
// knife; the tree of cuts that may go next is packed anew only once more
// than this many taken ones are left in it.
constexpr double kMinReach = 100;
constexpr size_t kRepackAfter = 256;
// Neighbours are looked up for runs of at most this many cuts of the tour
// whose entries lie within this many neighbour distances of each other.
constexpr size_t kRunOfQuery = 16;
constexpr double kRunSpread = 1;
// Longest run of cuts moved as one.
constexpr size_t kLongestRun = 3;
// Smaller gains (data units) are not worth a move; this also ends the passes.
constexpr double kMinGain = 1e-6;
// Band widths chosen from the job: at least 5 mm, at most 500 mm.
constexpr double kMinBand = 500, kMaxBand = 50000;

inline double Dist(Pt a, Pt b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

double BoxDistance(Pt p, const Unit& u) {
  const double dx = std::max({u.left - p.x, 0.0, p.x - u.right});
  const double dy = std::max({u.bottom - p.y, 0.0, p.y - u.top});
  return std::sqrt(dx * dx + dy * dy);
}

Box BoxOf(const Unit& u) {
  return Box(BoxPoint(u.left, u.bottom), BoxPoint(u.right, u.top));
}

class Orderer {
 public:
  Orderer(CutModel* model, const Containment* rel) : model_(*model), rel_(*rel) {
    const size_t n = model_.units.size();
    band_.assign(n, 0);
    pos_.assign(n, -1);
    local_.assign(n, 0);
    budget_ = kWorkPerCut * static_cast<int64_t>(n);
  }

  // The whole order from knife position `start`.
  std::vector<uint32_t> Run(Pt start, const OrderOptions& options) {
    const size_t n = model_.units.size();
    std::vector<uint32_t> sequence;
    sequence.reserve(n);
    Pt knife = start;
    // A cut that starts where the plot begins stays first.
    if (n > 0 && model_.units[0].pinned) {
      sequence.push_back(0);
      if (model_.units[0].hasGeometry) knife = model_.units[0].exit;
    }
    AssignBands(start, options);
    std::vector<uint32_t> remaining(n, 0);
    for (size_t u = 0; u < n; ++u) remaining[u] = static_cast<uint32_t>(rel_.inners[u].size());

    // Units by band, in drawing order within a band.
    int lastBand = 0;
    for (size_t u = 0; u < n; ++u) lastBand = std::max(lastBand, band_[u]);
    std::vector<std::vector<uint32_t>> bands(static_cast<size_t>(lastBand) + 1);
    for (size_t u = 0; u < n; ++u)
      if (!model_.units[u].pinned)
        bands[static_cast<size_t>(band_[u])].push_back(static_cast<uint32_t>(u));

    for (size_t b = 0; b < bands.size(); ++b) {
      if (bands[b].empty()) continue;
      std::vector<uint32_t> tour = Greedy(bands[b], static_cast<int>(b), knife, &remaining);
      Refine(&tour, static_cast<int>(b), knife);
      for (uint32_t u : tour) sequence.push_back(u);
      if (!tour.empty()) knife = model_.units[tour.back()].exit;
    }
    // Never lose a cut, whatever happened above.
    if (sequence.size() != n) {
      std::vector<bool> seen(n, false);
      for (uint32_t u : sequence) seen[u] = true;
      for (size_t u = 0; u < n; ++u)
        if (!seen[u]) sequence.push_back(static_cast<uint32_t>(u));
    }
    return sequence;
  }

  // Improves where closed cuts start along a fixed sequence; returns the gain.
  double Reselect(const std::vector<uint32_t>& t, size_t from, Pt start) {
    double gain = 0;
    for (size_t i = from; i < t.size(); ++i) {
      Unit& u = model_.units[t[i]];
      if (!u.closed) continue;
      const Pt a = i > from ? model_.units[t[i - 1]].exit : start;
      const bool hasNext = i + 1 < t.size();
      const Pt b = hasNext ? model_.units[t[i + 1]].entry : Pt{};
      auto cost = [&](Pt v) { return Dist(a, v) + (hasNext ? Dist(v, b) : 0); };
      const Pt* vertices = model_.VerticesOf(u);
      const double before = cost(vertices[u.start]);
      double best = before;
      uint32_t bestVertex = u.start;
      for (uint32_t j = 0; j < u.vertexCount; ++j) {
        const double c = cost(vertices[j]);
        if (c < best - kMinGain) {
          best = c;
          bestVertex = j;
        }
      }
      work_ += u.vertexCount;
      if (bestVertex != u.start) {
        detail::SetStart(model_, &u, bestVertex);
        gain += before - best;
      }
    }
    return gain;
  }

 private:
  // Roll: the band of a cut is where its far end (largest x) lies; a shape
  // around others never lies in an earlier band than they do.
  void AssignBands(Pt start, const OrderOptions& options) {
    const size_t n = model_.units.size();
    if (!options.roll) return;
    double width = options.bandWidth > 0 ? options.bandWidth : AutoBandWidth();
    for (size_t u = 0; u < n; ++u) {
      const Unit& unit = model_.units[u];
      if (!unit.hasGeometry) continue;
      const double k = std::floor((unit.right - start.x) / width);
      band_[u] = static_cast<int>(std::clamp(k, 0.0, 1e6));
    }
    // Inner shapes first: by area, as the relation is ordered.
    std::vector<uint32_t> byArea;
    for (size_t u = 0; u < n; ++u)
      if (model_.units[u].closed) byArea.push_back(static_cast<uint32_t>(u));
    std::sort(byArea.begin(), byArea.end(), [&](uint32_t a, uint32_t b) {
      return rel_.areas[a] != rel_.areas[b] ? rel_.areas[a] < rel_.areas[b] : a < b;
    });
    for (uint32_t u : byArea)
      for (uint32_t in : rel_.inners[u]) band_[u] = std::max(band_[u], band_[in]);
  }

  // Bands about one cut wide: the width of a large cut of the job (its 90th
  // percentile), within 5 mm and 500 mm. Narrower bands pull the media back
  // less and cost more travel across it.
  double AutoBandWidth() const {
    std::vector<double> widths;
    for (const Unit& u : model_.units)
      if (u.hasGeometry) widths.push_back(u.right - u.left);
    if (widths.empty()) return kMinBand;
    const size_t k = widths.size() * 9 / 10;
    std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(k), widths.end());
    return std::clamp(widths[k], kMinBand, kMaxBand);
  }

  // Distance from the knife to where the unit would start, and that vertex.
  double EntryCost(const Unit& u, Pt knife, uint32_t* vertex) const {
    if (!u.closed) return Dist(knife, u.entry);
    double best = std::numeric_limits<double>::infinity();
    const Pt* vertices = model_.VerticesOf(u);
    for (uint32_t j = 0; j < u.vertexCount; ++j) {
      const double d = Dist(knife, vertices[j]);
      if (d < best) {
        best = d;
        *vertex = j;
      }
    }
    return best;
  }

  // The nearest cut that may go next, again and again. The cuts that may go
  // next sit in an R-tree of their boxes; one taken is only marked (pos_),
  // and the tree is packed anew from the rest once the marked ones outnumber
  // them. A square around the knife, about as wide as the last steps, finds
  // the candidates; it widens until it holds the circle through the best
  // start, so nothing nearer is missed.
  std::vector<uint32_t> Greedy(const std::vector<uint32_t>& units, int band, Pt knife,
                               std::vector<uint32_t>* remaining) {
    using Tree = bgi::rtree<BoxValue, bgi::quadratic<16>>;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    std::vector<BoxValue> live;
    for (uint32_t u : units)
      if ((*remaining)[u] == 0) live.emplace_back(BoxOf(model_.units[u]), u);
    Tree tree(live.begin(), live.end());
    size_t liveCount = live.size(), taken = 0;
    std::vector<BoxValue> found;
    std::vector<uint32_t> tour;
    tour.reserve(units.size());
    double reach = kMinReach;
    while (liveCount > 0) {
      uint32_t best = 0;
      uint32_t bestVertex = 0;
      double bestDistance = kInfinity;
      for (double r = reach;; r *= 2) {
        found.clear();
        tree.query(bgi::intersects(
                       Box(BoxPoint(knife.x - r, knife.y - r), BoxPoint(knife.x + r, knife.y + r))),
                   std::back_inserter(found));
        for (const BoxValue& v : found) {
          if (pos_[v.second] >= 0) continue;
          const Unit& u = model_.units[v.second];
          if (BoxDistance(knife, u) > bestDistance) continue;
          uint32_t vertex = 0;
          const double d = EntryCost(u, knife, &vertex);
          if (d < bestDistance || (d == bestDistance && v.second < best)) {
            bestDistance = d;
            best = v.second;
            bestVertex = vertex;
          }
        }
        if (bestDistance <= r) break;
        if (bestDistance < kInfinity) r = bestDistance / 2;  // doubled to it next
      }
      reach = std::max({kMinReach, bestDistance * 1.5, reach * 0.75});
      Unit& chosen = model_.units[best];
      if (chosen.closed) detail::SetStart(model_, &chosen, bestVertex);
      knife = chosen.exit;
      pos_[best] = static_cast<int64_t>(tour.size());
      tour.push_back(best);
      --liveCount;
      ++taken;
      for (uint32_t outer : rel_.outers[best])
        if (--(*remaining)[outer] == 0 && band_[outer] == band) {
          tree.insert(BoxValue(BoxOf(model_.units[outer]), outer));
          ++liveCount;
        }
      if (taken > liveCount && taken > kRepackAfter) {
        live.clear();
        tree.query(bgi::satisfies([&](const BoxValue& v) { return pos_[v.second] < 0; }),
                   std::back_inserter(live));
        tree = Tree(live.begin(), live.end());
        taken = 0;
      }
    }
    return tour;
  }

  void Refine(std::vector<uint32_t>* tour, int band, Pt start) {
    std::vector<uint32_t>& t = *tour;
    if (t.size() < 2 || work_ >= budget_) return;
    std::vector<uint32_t> near;
    Neighbours(t, &near);
    for (;;) {
      double gain = OrOptPass(&t, band, start, near);
      gain += Reselect(t, 0, start);
      if (gain <= kMinGain || work_ >= budget_) break;
    }
  }

  // For each cut of the tour, the cuts whose exit lies nearest to its entry:
  // kNeighbours units from near[local_[u] * kNeighbours] on, kNoUnit after
  // the last. The tour's cuts follow each other closely, so they are taken a
  // run at a time: one query for the exits around the run's entries, then the
  // nearest of those for each entry. Where the k-th lies farther from an
  // entry than the query reached, that entry asks again on its own.
  void Neighbours(const std::vector<uint32_t>& t, std::vector<uint32_t>* near) {
    std::vector<PointValue> ends;
    ends.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
      const Pt e = model_.units[t[i]].exit;
      ends.emplace_back(BoxPoint(e.x, e.y), static_cast<uint32_t>(i));
      local_[t[i]] = static_cast<uint32_t>(i);
    }
    const bgi::rtree<PointValue, bgi::quadratic<16>> tree(ends.begin(), ends.end());
    near->assign(t.size() * kNeighbours, kNoUnit);
    std::vector<PointValue> found;
    std::vector<std::pair<double, uint32_t>> nearest;  // squared distances
    // Distance of the last k-th neighbour: how far a query reaches beyond
    // the entries it serves, and how far apart the entries of a run may lie.
    double reach = 1;
    for (size_t first = 0; first < t.size();) {
      Pt low = model_.units[t[first]].entry, high = low;
      size_t end = first + 1;
      for (; end < t.size() && end - first < kRunOfQuery; ++end) {
        const Pt s = model_.units[t[end]].entry;
        const Pt l{std::min(low.x, s.x), std::min(low.y, s.y)},
            h{std::max(high.x, s.x), std::max(high.y, s.y)};
        if (h.x - l.x > kRunSpread * reach || h.y - l.y > kRunSpread * reach) break;
        low = l, high = h;
      }
      const Box query(BoxPoint(low.x - reach, low.y - reach),
                      BoxPoint(high.x + reach, high.y + reach));
      found.clear();
      tree.query(bgi::intersects(query), std::back_inserter(found));
      double farthest = 1;
      for (size_t i = first; i < end; ++i) {
        const Pt s = model_.units[t[i]].entry;
        const bool all = found.size() == t.size();
        double covered =
            std::min({s.x - query.min_corner().get<0>(), query.max_corner().get<0>() - s.x,
                      s.y - query.min_corner().get<1>(), query.max_corner().get<1>() - s.y});
        std::vector<PointValue>* from = &found;
        std::vector<PointValue> own;
        for (;;) {
          nearest.clear();
          for (const PointValue& v : *from)
            if (v.second != i) {
              const double dx = v.first.get<0>() - s.x, dy = v.first.get<1>() - s.y;
              nearest.emplace_back(dx * dx + dy * dy, v.second);
            }
          if (all || from->size() == t.size()) break;
          double kth = 2 * covered;
          if (nearest.size() >= kNeighbours) {
            std::nth_element(nearest.begin(), nearest.begin() + (kNeighbours - 1), nearest.end());
            kth = std::sqrt(nearest[kNeighbours - 1].first);
            if (kth <= covered) break;
          }
          // The square around the entry now holds the circle through the
          // k-th (or reaches twice as far when too few were found).
          covered = std::max(kth, 1.0);
          own.clear();
          tree.query(bgi::intersects(Box(BoxPoint(s.x - covered, s.y - covered),
                                         BoxPoint(s.x + covered, s.y + covered))),
                     std::back_inserter(own));
          from = &own;
        }
        const size_t keep = std::min(nearest.size(), kNeighbours);
        std::partial_sort(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(keep),
                          nearest.end());
        if (keep > 0) farthest = std::max(farthest, std::sqrt(nearest[keep - 1].first));
        for (size_t j = 0; j < keep; ++j) (*near)[i * kNeighbours + j] = t[nearest[j].second];
        work_ += kNeighbours;
      }
      reach = farthest;
      first = end;
    }
  }

  double OrOptPass(std::vector<uint32_t>* tour, int band, Pt start,
                   const std::vector<uint32_t>& near) {
    std::vector<uint32_t>& t = *tour;
    const int64_t n = static_cast<int64_t>(t.size());
    auto unit = [&](int64_t i) -> const Unit& { return model_.units[t[static_cast<size_t>(i)]]; };
    auto exitBefore = [&](int64_t p) { return p < 0 ? start : unit(p).exit; };
    double total = 0;
    for (int64_t i = 0; i < n && work_ < budget_; ++i) {
      for (int64_t k = 1; k <= static_cast<int64_t>(kLongestRun) && i + k <= n; ++k) {
        const Pt a = exitBefore(i - 1);
        const Pt segIn = unit(i).entry, segOut = unit(i + k - 1).exit;
        double removeGain = Dist(a, segIn);
        if (i + k < n) removeGain += Dist(segOut, unit(i + k).entry) - Dist(a, unit(i + k).entry);
        ++work_;
        if (removeGain <= kMinGain) continue;
        // The run may not pass an inner shape of its own going back, nor a
        // shape around it going forward.
        int64_t lo = -1, hi = n;
        for (int64_t m = i; m < i + k; ++m) {
          const uint32_t id = t[static_cast<size_t>(m)];
          for (uint32_t in : rel_.inners[id])
            if (band_[in] == band) lo = std::max(lo, pos_[in]);
          for (uint32_t out : rel_.outers[id])
            if (band_[out] == band) hi = std::min(hi, pos_[out]);
          work_ += static_cast<int64_t>(rel_.inners[id].size() + rel_.outers[id].size());
        }
        // Place after position p (-1: first of the tour).
        double bestGain = kMinGain;
        int64_t bestPlace = 0;
        bool found = false;
        auto consider = [&](int64_t p) {
          if (p >= i - 1 && p <= i + k - 1) return;
          if (p < i ? p < lo : p >= hi) return;
          const Pt e = exitBefore(p);
          double add = Dist(e, segIn);
          if (p + 1 < n) add += Dist(segOut, unit(p + 1).entry) - Dist(e, unit(p + 1).entry);
          ++work_;
          if (removeGain - add > bestGain) {
            bestGain = removeGain - add;
            bestPlace = p;
            found = true;
          }
        };
        consider(-1);
        const uint32_t* candidates = &near[local_[t[static_cast<size_t>(i)]] * kNeighbours];
        for (size_t j = 0; j < kNeighbours && candidates[j] != kNoUnit; ++j)
          if (band_[candidates[j]] == band) consider(pos_[candidates[j]]);
        if (!found) continue;
        int64_t from, to;
        if (bestPlace < i) {
          std::rotate(t.begin() + bestPlace + 1, t.begin() + i, t.begin() + i + k);
          from = bestPlace + 1;
          to = i + k;
        } else {
          std::rotate(t.begin() + i, t.begin() + i + k, t.begin() + bestPlace + 1);
          from = i;
          to = bestPlace + 1;
        }
        for (int64_t q = from; q < to; ++q) pos_[t[static_cast<size_t>(q)]] = q;
        work_ += to - from;
        total += bestGain;
        break;  // position i holds another cut now
      }
    }
    return total;
  }

  CutModel& model_;
  const Containment& rel_;
  std::vector<int> band_;
  std::vector<int64_t> pos_;
  std::vector<uint32_t> local_;  // a unit's place in its band's greedy tour
  int64_t work_ = 0;
  int64_t budget_ = 0;
};

double TravelOf(const CutModel& model, const std::vector<uint32_t>& sequence, Pt start) {
  double travel = 0;
  Pt knife = start;
  for (uint32_t u : sequence) {
    const Unit& unit = model.units[u];
    if (!unit.hasGeometry) continue;
    travel += Dist(knife, unit.entry);
    knife = unit.exit;
  }
  return travel;
}

Pt PlotStart(const CutModel& model) {
  bool any = false;
  Pt low;
  for (const Unit& u : model.units) {
    if (!u.hasGeometry) continue;
    low = any ? Pt{std::min(low.x, u.left), std::min(low.y, u.bottom)} : Pt{u.left, u.bottom};
    any = true;
  }
  return low;
}

}  // namespace

bool IsRollDevice(const HeaderBlock& header) {
  return header.sheetMode() == 0;
}

std::vector<plottext::PathImage> SplitCuts(const std::vector<plottext::PathImage>& paths) {
  const CutModel model = detail::BuildModel(paths);
  std::vector<plottext::PathImage> out;
  for (const detail::Piece& piece : model.pieces) {
    plottext::PathImage record;
    const plottext::PathImage& source = paths[piece.record];
    record.value = source.value;
    record.reserved = source.reserved;
    record.left = source.left;
    record.top = source.top;
    record.right = source.right;
    record.bottom = source.bottom;
    record.points.assign(source.points.begin() + static_cast<std::ptrdiff_t>(piece.begin),
                         source.points.begin() + static_cast<std::ptrdiff_t>(piece.end));
    out.push_back(std::move(record));
  }
  return out;
}

int OrderPaths(std::vector<plottext::PathImage>* paths, const OrderOptions& options) {
  if (paths->empty()) return kOrderNothing;
  CutModel model = detail::BuildModel(*paths);
  const Containment rel = detail::FindContainment(*paths, model);
  const Pt start = PlotStart(model);
  Orderer orderer(&model, &rel);
  std::vector<uint32_t> sequence = orderer.Run(start, options);

  if (!options.roll) {
    // Where the drawing's own order already keeps inner shapes first and is
    // shorter, it stays (with its closed cuts started well).
    bool feasible = true;
    for (size_t u = 0; u < model.units.size() && feasible; ++u)
      for (uint32_t in : rel.inners[u])
        if (in > u) feasible = false;
    if (feasible) {
      std::vector<uint32_t> ours;
      for (const Unit& u : model.units) ours.push_back(u.start);
      const double ourTravel = TravelOf(model, sequence, start);
      std::vector<uint32_t> drawing(model.units.size());
      for (size_t u = 0; u < drawing.size(); ++u) {
        drawing[u] = static_cast<uint32_t>(u);
        if (model.units[u].closed) detail::SetStart(model, &model.units[u], 0);
      }
      orderer.Reselect(drawing, 0, start);
      if (TravelOf(model, drawing, start) < ourTravel) {
        sequence = std::move(drawing);
      } else {
        for (size_t u = 0; u < model.units.size(); ++u)
          if (model.units[u].closed) detail::SetStart(model, &model.units[u], ours[u]);
      }
    }
  }
  *paths = detail::BuildPaths(*paths, model, sequence);
  return kOrderDone;
}

int OrderPlot(plottext::PlotImage* image) {
  OrderOptions options;
  options.roll = IsRollDevice(image->header);
  return OrderPaths(&image->paths, options);
}

}  // namespace cutorder

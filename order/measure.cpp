// What a cut order costs: the knife's way through the plot as the engine
// walks it, and the inner shapes cut after a shape around them.
#include <algorithm>
#include <cmath>

#include "order/order.h"
#include "order/order_internal.h"

namespace cutorder {

CutFigures MeasureCut(const std::vector<plottext::PathImage>& paths) {
  using detail::Pt;
  const detail::CutModel model = detail::BuildModel(paths);
  const detail::Containment rel = detail::FindContainment(paths, model);
  CutFigures figures;
  figures.cuts = static_cast<int64_t>(model.units.size());
  for (size_t u = 0; u < model.units.size(); ++u)
    for (uint32_t in : rel.inners[u])
      if (in > u) ++figures.violations;

  // The knife starts at the plot's lower left corner (where the reader puts
  // the origin).
  Pt knife;
  bool any = false;
  for (const detail::Unit& u : model.units) {
    if (!u.hasGeometry) continue;
    knife = any ? Pt{std::min(knife.x, u.left), std::min(knife.y, u.bottom)} : Pt{u.left, u.bottom};
    any = true;
  }
  // Curves are measured along 16 chords: the x travel of a cubic is exact to
  // far below a data unit at that step for the shapes of a drawing.
  constexpr int kChords = 16;
  for (const plottext::PathImage& path : paths) {
    for (const plottext::PointImage& p : path.points) {
      if (detail::IsMoveKind(p.kind)) {
        const Pt to{double(p.x[0]), double(p.y[0])};
        figures.penUpTravel += detail::Distance(knife, to);
        const double back = std::max(0.0, knife.x - to.x);
        figures.backwardMedia += back;
        figures.backwardPenUp += back;
        knife = to;
      } else if (detail::IsLineKind(p.kind)) {
        figures.backwardMedia += std::max(0.0, knife.x - p.x[0]);
        knife = Pt{double(p.x[0]), double(p.y[0])};
      } else if (detail::IsCurveKind(p.kind)) {
        double x = knife.x;
        for (int s = 1; s <= kChords; ++s) {
          const double t = double(s) / kChords, v = 1 - t;
          const double nx = v * v * v * knife.x + 3 * v * v * t * p.x[0] + 3 * v * t * t * p.x[1] +
                            t * t * t * p.x[2];
          figures.backwardMedia += std::max(0.0, x - nx);
          x = nx;
        }
        knife = Pt{double(p.x[2]), double(p.y[2])};
      }
    }
  }
  return figures;
}

}  // namespace cutorder

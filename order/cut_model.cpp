// Records into pieces and units, and units back into records.
#include <algorithm>
#include <cmath>

#include "order/order.h"
#include "order/order_internal.h"

namespace cutorder::detail {

double Distance(Pt a, Pt b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

namespace {

void Widen(Unit* u, double x, double y) {
  if (!u->hasGeometry) {
    u->left = u->right = x;
    u->bottom = u->top = y;
    u->hasGeometry = true;
    return;
  }
  u->left = std::min(u->left, x);
  u->right = std::max(u->right, x);
  u->bottom = std::min(u->bottom, y);
  u->top = std::max(u->top, y);
}

// Adds a piece's knife points to the unit's box, entry and exit.
void AddPiece(Unit* u, const std::vector<plottext::PointImage>& points, const Piece& piece) {
  for (size_t i = piece.begin; i < piece.end; ++i) {
    const plottext::PointImage& p = points[i];
    if (!IsKnifeKind(p.kind)) continue;
    const int pairs = IsCurveKind(p.kind) ? 3 : 1;
    const bool first = !u->hasGeometry;
    for (int k = 0; k < pairs; ++k) Widen(u, p.x[k], p.y[k]);
    if (first) u->entry = Pt{double(p.x[0]), double(p.y[0])};
    u->exit = EndOf(p);
  }
}

// A closed outline: a move, then only lines and curves (at least two), ending
// on the move's point.
bool ClosedPiece(const std::vector<plottext::PointImage>& points, const Piece& piece) {
  if (piece.end - piece.begin < 3 || !IsMoveKind(points[piece.begin].kind)) return false;
  for (size_t i = piece.begin + 1; i < piece.end; ++i)
    if (!IsLineKind(points[i].kind) && !IsCurveKind(points[i].kind)) return false;
  const Pt start{double(points[piece.begin].x[0]), double(points[piece.begin].y[0])};
  const Pt end = EndOf(points[piece.end - 1]);
  return start.x == end.x && start.y == end.y;
}

bool LeadsWithMove(const std::vector<plottext::PointImage>& points, const Piece& piece) {
  for (size_t i = piece.begin; i < piece.end; ++i)
    if (IsKnifeKind(points[i].kind)) return IsMoveKind(points[i].kind);
  return false;
}

}  // namespace

CutModel BuildModel(const std::vector<plottext::PathImage>& paths) {
  CutModel model;
  for (size_t r = 0; r < paths.size(); ++r) {
    const std::vector<plottext::PointImage>& points = paths[r].points;
    // A new piece starts at a move once the current one has cut something;
    // moves in a row stay together.
    size_t begin = 0;
    bool cuts = false;
    for (size_t i = 0; i < points.size(); ++i) {
      const uint8_t k = points[i].kind;
      if (IsMoveKind(k) && cuts) {
        model.pieces.push_back(Piece{r, begin, i});
        begin = i;
        cuts = false;
      }
      if (IsLineKind(k) || IsCurveKind(k)) cuts = true;
    }
    model.pieces.push_back(Piece{r, begin, points.size()});
  }
  for (size_t p = 0; p < model.pieces.size(); ++p) {
    const Piece& piece = model.pieces[p];
    const std::vector<plottext::PointImage>& points = paths[piece.record].points;
    if (!LeadsWithMove(points, piece) && !model.units.empty()) {
      // Its first line runs from wherever the unit before it ended: it goes
      // with that unit, which is then cut as it stands.
      Unit& u = model.units.back();
      ++u.pieceCount;
      if (u.closed) model.vertices.resize(u.vertexBegin);
      u.closed = false;
      u.vertexCount = 0;
      AddPiece(&u, points, piece);
      continue;
    }
    Unit u;
    u.firstPiece = p;
    u.pieceCount = 1;
    u.pinned = !LeadsWithMove(points, piece);
    AddPiece(&u, points, piece);
    if (ClosedPiece(points, piece)) {
      u.closed = true;
      u.vertexBegin = static_cast<uint32_t>(model.vertices.size());
      for (size_t i = piece.begin; i + 1 < piece.end; ++i)
        model.vertices.push_back(EndOf(points[i]));
      u.vertexCount = static_cast<uint32_t>(model.vertices.size() - u.vertexBegin);
    }
    model.units.push_back(std::move(u));
  }
  return model;
}

void SetStart(const CutModel& model, Unit* unit, uint32_t vertex) {
  unit->start = vertex;
  unit->entry = unit->exit = model.VerticesOf(*unit)[vertex];
}

void FlattenRing(const std::vector<plottext::PathImage>& paths, const CutModel& model,
                 const Unit& unit, std::vector<Pt>* out) {
  // Chords stay within this distance of the curve (data units), well inside
  // the tolerance of the inside test.
  constexpr double kFlatness = 1.5;
  constexpr int kMaxChords = 256;
  std::vector<Pt>& ring = *out;
  ring.clear();
  const Piece& piece = model.pieces[unit.firstPiece];
  const std::vector<plottext::PointImage>& points = paths[piece.record].points;
  Pt cur = EndOf(points[piece.begin]);
  ring.push_back(cur);
  for (size_t i = piece.begin + 1; i < piece.end; ++i) {
    const plottext::PointImage& p = points[i];
    if (IsCurveKind(p.kind)) {
      const Pt p1{double(p.x[0]), double(p.y[0])}, p2{double(p.x[1]), double(p.y[1])},
          p3{double(p.x[2]), double(p.y[2])};
      // The chord error of n equal steps is at most 3/4 of the largest second
      // difference of the control points over n squared.
      const double m = std::max(Distance(Pt{cur.x - 2 * p1.x, cur.y - 2 * p1.y}, Pt{-p2.x, -p2.y}),
                                Distance(Pt{p1.x - 2 * p2.x, p1.y - 2 * p2.y}, Pt{-p3.x, -p3.y}));
      const int n =
          std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * m / kFlatness))), 1, kMaxChords);
      for (int s = 1; s < n; ++s) {
        const double t = double(s) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        ring.push_back(Pt{a * cur.x + b * p1.x + c * p2.x + d * p3.x,
                          a * cur.y + b * p1.y + c * p2.y + d * p3.y});
      }
    }
    cur = EndOf(p);
    ring.push_back(cur);
  }
  ring.pop_back();  // the end is the start again
}

std::vector<plottext::PathImage> BuildPaths(const std::vector<plottext::PathImage>& paths,
                                            const CutModel& model,
                                            const std::vector<uint32_t>& sequence) {
  std::vector<plottext::PathImage> out;
  size_t lastRecord = SIZE_MAX;
  for (uint32_t id : sequence) {
    const Unit& u = model.units[id];
    for (size_t p = u.firstPiece; p < u.firstPiece + u.pieceCount; ++p) {
      const Piece& piece = model.pieces[p];
      const plottext::PathImage& source = paths[piece.record];
      if (piece.record != lastRecord) {
        plottext::PathImage record;
        record.value = source.value;
        record.reserved = source.reserved;
        out.push_back(std::move(record));
        lastRecord = piece.record;
      }
      std::vector<plottext::PointImage>& points = out.back().points;
      if (u.closed && u.start != 0) {
        // Start at vertex j: the move goes there, then segments j+1.. to the
        // end and 1..j.
        plottext::PointImage move = source.points[piece.begin];
        const Pt at = model.VerticesOf(u)[u.start];
        move.x[0] = static_cast<int32_t>(at.x);
        move.y[0] = static_cast<int32_t>(at.y);
        points.push_back(move);
        const size_t pivot = piece.begin + 1 + u.start;
        points.insert(points.end(), source.points.begin() + pivot,
                      source.points.begin() + piece.end);
        points.insert(points.end(), source.points.begin() + piece.begin + 1,
                      source.points.begin() + pivot);
      } else {
        points.insert(points.end(), source.points.begin() + piece.begin,
                      source.points.begin() + piece.end);
      }
    }
  }
  // Boxes from the points (curves by their control points).
  for (plottext::PathImage& record : out) {
    bool any = false;
    for (const plottext::PointImage& p : record.points) {
      if (!IsKnifeKind(p.kind)) continue;
      const int pairs = IsCurveKind(p.kind) ? 3 : 1;
      for (int k = 0; k < pairs; ++k) {
        if (!any) {
          record.left = record.right = p.x[k];
          record.bottom = record.top = p.y[k];
          any = true;
        }
        record.left = std::min(record.left, p.x[k]);
        record.right = std::max(record.right, p.x[k]);
        record.bottom = std::min(record.bottom, p.y[k]);
        record.top = std::max(record.top, p.y[k]);
      }
    }
  }
  return out;
}

}  // namespace cutorder::detail

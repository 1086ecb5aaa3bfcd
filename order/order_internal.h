// Private to order/: the cut model (records split into the pieces the knife
// cuts one by one, grouped into units that move as a whole), flattened
// outlines, and which closed unit lies inside which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plotdata/plot_text.h"

namespace cutorder::detail {

struct Pt {
  double x = 0, y = 0;
};

double Distance(Pt a, Pt b);

inline bool IsMoveKind(uint8_t k) {
  return k == 'M' || k == 'm';
}
inline bool IsLineKind(uint8_t k) {
  return k == 'L' || k == 'l';
}
inline bool IsCurveKind(uint8_t k) {
  return k == 'C' || k == 'c';
}
// Kinds that move the knife; every other kind is carried along untouched.
inline bool IsKnifeKind(uint8_t k) {
  return IsMoveKind(k) || IsLineKind(k) || IsCurveKind(k);
}
// Where the knife is after a point of a knife kind.
inline Pt EndOf(const plottext::PointImage& p) {
  return IsCurveKind(p.kind) ? Pt{double(p.x[2]), double(p.y[2])}
                             : Pt{double(p.x[0]), double(p.y[0])};
}

// Points [begin, end) of one record.
struct Piece {
  size_t record = 0;
  size_t begin = 0, end = 0;
};

// Pieces that are cut together, in their order. Only a unit of one piece that
// starts with a move, runs on with lines and curves only and ends where it
// started is closed: it may start at any of its vertices.
struct Unit {
  size_t firstPiece = 0, pieceCount = 0;
  bool closed = false;
  bool pinned = false;  // starts without a move at the very beginning: cut first
  bool hasGeometry = false;
  Pt entry, exit;
  double left = 0, bottom = 0, right = 0, top = 0;
  // Closed units: the vertices where the cut may start (vertex j is the
  // start after j segments, CutModel::vertices from vertexBegin on) and the
  // one chosen.
  uint32_t vertexBegin = 0, vertexCount = 0;
  uint32_t start = 0;
};

struct CutModel {
  std::vector<Piece> pieces;
  std::vector<Unit> units;   // in drawing order
  std::vector<Pt> vertices;  // of the closed units, one run each
  const Pt* VerticesOf(const Unit& u) const { return vertices.data() + u.vertexBegin; }
};

CutModel BuildModel(const std::vector<plottext::PathImage>& paths);

// Sets a closed unit's start vertex (entry and exit follow).
void SetStart(const CutModel& model, Unit* unit, uint32_t vertex);

// The outline of a closed unit as a ring of points (first point not repeated,
// the unit's vertex 0 first), curves flattened within a fraction of a data
// unit. Replaces what `ring` held.
void FlattenRing(const std::vector<plottext::PathImage>& paths, const CutModel& model,
                 const Unit& unit, std::vector<Pt>* ring);

// inners[u]: closed units that lie inside closed unit u; outers[u]: those
// around it. Units that are not closed have neither. An inner unit always has
// the smaller area, or the same area and the smaller index.
struct Containment {
  std::vector<std::vector<uint32_t>> inners, outers;
  std::vector<double> areas;  // of the closed units' outlines; 0 for others
};
Containment FindContainment(const std::vector<plottext::PathImage>& paths, const CutModel& model);

// Whether every point of `inner` lies inside or on `outer` (rings), with at
// least one strictly inside unless the two outlines coincide.
bool RingInside(const std::vector<Pt>& inner, const std::vector<Pt>& outer);

// The order's sequence of unit indexes: the pieces of each in turn, closed
// units rotated to their chosen start; consecutive pieces of one record are
// merged into one record again.
std::vector<plottext::PathImage> BuildPaths(const std::vector<plottext::PathImage>& paths,
                                            const CutModel& model,
                                            const std::vector<uint32_t>& sequence);

}  // namespace cutorder::detail

// The splitting machinery: classification of paths by their box, the point
// walk that clips a crossing path, curves cut at the cut lines, and the edge
// path that closes what was cut open.
#include "panels/splitter.h"

#include <algorithm>

#include "panels/panels.h"
#include "plotdata/plotdata.h"
#include "records/records.h"

namespace panels {
namespace {

constexpr char kEdgePathKind = 's';
constexpr char kEmptyBandKind = 'D';

bool IsMove(char kind) {
  return kind == 'M' || kind == 'm';
}
bool IsLine(char kind) {
  return kind == 'L' || kind == 'l';
}

void Reset(CrossingList& list, int limit) {
  list.count = 0;
  list.limit = std::min(limit, kCrossingCapacity - 1);
}

// Cut-line coordinates of pair i of a point.
UV Pair(const SplitRules& r, const PointRecord* p, int i) {
  return r.columns ? UV{p->y[i], p->x[i]} : UV{p->x[i], p->y[i]};
}
void SetPair(const SplitRules& r, PointRecord* p, int i, UV at) {
  p->x[i] = r.columns ? at.v : at.u;
  p->y[i] = r.columns ? at.u : at.v;
}

int32_t WidenDown(int32_t v) {
  return v == INT32_MIN ? v : v - 1;
}
int32_t WidenUp(int32_t v) {
  return v == INT32_MAX ? v : v + 1;
}

bool IsCarried(char kind) {
  return IsMove(kind) || IsLine(kind) || PointClassOf(kind) == kPointCurve;
}

// Where the pen stands after the path: the end of its last move, line or
// curve, else where it stood before (as in the point walk).
UV PathEnd(const SplitRules& r, const PathRecord* path, UV pen) {
  for (const PointRecord* p = path->firstPoint; p; p = p->next) {
    if (!IsCarried(p->kind)) continue;
    pen = Pair(r, p, PointClassOf(p->kind) == kPointCurve ? 2 : 0);
  }
  return pen;
}

bool BeginsWithMove(const PathRecord* path) {
  for (const PointRecord* p = path->firstPoint; p; p = p->next) {
    if (IsCarried(p->kind)) return IsMove(p->kind);
  }
  return true;  // nothing to draw: nothing starts at the pen
}


// The point walk of one crossing path into `out`.
class Clipper {
 public:
  Clipper(SplitState& s, const SplitRules& r, PathRecord* out) : s_(s), r_(r), out_(out) {}

  // Returns false when the walk failed (s.error set).
  bool Walk(const PathRecord* path, UV pen);
  bool KeptSomething() const { return out_->firstPoint != nullptr; }

 private:
  bool Inside(int32_t v) const { return v >= s_.bandLow && v <= s_.bandHigh; }
  bool StrictlyInside(int32_t v) const { return v > s_.bandLow && v < s_.bandHigh; }

  bool Write(char kind, UV at) {
    PointRecord* p = NewPoint();
    if (!p) return Fail(kSplitNoMemory);
    p->kind = kind;
    SetPair(r_, p, 0, at);
    AppendPoint(out_, p);
    return true;
  }
  bool WriteCurve(char kind, const int32_t u[3], const int32_t v[3]) {
    PointRecord* p = NewPoint();
    if (!p) return Fail(kSplitNoMemory);
    p->kind = kind;
    for (int i = 0; i < 3; ++i) SetPair(r_, p, i, UV{u[i], v[i]});
    AppendPoint(out_, p);
    return true;
  }
  bool Copy(const PointRecord* from) {
    PointRecord* p = NewPoint();
    if (!p) return Fail(kSplitNoMemory);
    p->kind = from->kind;
    const int pairs = PointClassOf(from->kind) == kPointCurve ? 3 : 1;
    for (int i = 0; i < pairs; ++i) {
      p->x[i] = from->x[i];
      p->y[i] = from->y[i];
    }
    AppendPoint(out_, p);
    return true;
  }
  bool Record(CrossingList& list, int32_t u) {
    if (list.count >= list.limit) return Fail(kSplitTooManyCrossings);
    list.value[list.count++] = u;
    return true;
  }
  bool RecordOn(int32_t line, int32_t u) {
    return Record(line == s_.bandLow ? s_.pathLow : s_.pathHigh, u);
  }
  bool Fail(int32_t code) {
    s_.error = code;
    return false;
  }

  void Widen(const PathRecord* path);
  bool Line(char kind, UV p, UV q);
  bool Curve(const PointRecord* point, UV p);
  bool WritePiece(char kind, const Piece& piece);
  bool MoveToEnd(UV end);

  SplitState& s_;
  const SplitRules& r_;
  PathRecord* out_;
};

void Clipper::Widen(const PathRecord* path) {
  for (const PointRecord* p = path->firstPoint; p; p = p->next) {
    if (!IsMove(p->kind)) continue;
    const int32_t v = Pair(r_, p, 0).v;
    if (v == s_.bandLow) s_.bandLow = WidenDown(s_.bandLow);
    if (v == s_.bandHigh) s_.bandHigh = WidenUp(s_.bandHigh);
  }
}

bool Clipper::Line(char kind, UV p, UV q) {
  const int32_t low = s_.bandLow, high = s_.bandHigh;
  if (p.v < low && q.v >= low) {  // entering from below
    const UV e = LineCross(p, q, low);
    if (!Write('M', e) || !Record(s_.pathLow, e.u)) return false;
    if (q.v > high) {  // and leaving through the top
      const UV x = LineCross(e, q, high);
      return Write(kind, x) && Record(s_.pathHigh, x.u);
    }
    return Write(kind, q);
  }
  if (p.v > high && q.v <= high) {  // entering from above
    const UV e = LineCross(p, q, high);
    if (!Write('M', e) || !Record(s_.pathHigh, e.u)) return false;
    if (q.v < low) {
      const UV x = LineCross(e, q, low);
      return Write(kind, x) && Record(s_.pathLow, x.u);
    }
    return Write(kind, q);
  }
  if (!Inside(p.v)) return true;  // outside, staying on the same side
  if (Inside(q.v)) return Write(kind, q);
  const int32_t line = q.v < high ? low : high;  // leaving
  const UV x = LineCross(p, q, line);
  return RecordOn(line, x.u) && Write(kind, x);
}

bool Clipper::WritePiece(char kind, const Piece& pc) {
  const int32_t low = s_.bandLow, high = s_.bandHigh;
  const int32_t sv = pc.v[0], ev = pc.v[3];
  // A piece lies on one side of each line, but its control points need not:
  // one starting on a line is also kept when its curve runs inside (sampled
  // at three points, as it may touch the line in between), or a stretch of
  // outline inside the band would be lost.
  double least = pc.v[3], most = pc.v[3];
  for (double t : {0.25, 0.5, 0.75}) {
    const double s = 1.0 - t;
    const double v = s * s * s * pc.v[0] + 3.0 * s * s * t * pc.v[1] + 3.0 * s * t * t * pc.v[2] +
                     t * t * t * pc.v[3];
    least = std::min(least, v);
    most = std::max(most, v);
  }
  const bool restAbove = (pc.v[1] >= low && pc.v[2] >= low && pc.v[3] >= low) || most > low;
  const bool restBelow = (pc.v[1] <= high && pc.v[2] <= high && pc.v[3] <= high) || least < high;
  const bool keep = StrictlyInside(sv) || (sv == low && restAbove) || (sv == high && restBelow);
  if (!keep) return true;
  if (!Write('M', UV{pc.u[0], sv}) || !WriteCurve(kind, pc.u + 1, pc.v + 1)) return false;
  // A piece that leaves a line and comes back to the same point is closed on
  // itself: counting that point once would make the line's count odd and
  // cost every edge along it.
  if (sv == ev && pc.u[0] == pc.u[3]) return true;
  if (sv == high) {
    if (!Record(s_.pathHigh, pc.u[0])) return false;
  } else if (sv == low) {
    if (!Record(s_.pathLow, pc.u[0])) return false;
  }
  if (ev == high) return Record(s_.pathHigh, pc.u[3]);
  if (ev == low) return Record(s_.pathLow, pc.u[3]);
  return true;
}

bool Clipper::Curve(const PointRecord* point, UV p) {
  const int32_t low = s_.bandLow, high = s_.bandHigh;
  const UV q0 = Pair(r_, point, 0), q1 = Pair(r_, point, 1), q2 = Pair(r_, point, 2);
  const int32_t vMin = std::min({p.v, q0.v, q1.v, q2.v});
  const int32_t vMax = std::max({p.v, q0.v, q1.v, q2.v});
  if (vMin >= low && vMax <= high) return Copy(point);
  const bool meetsLow = low >= vMin && low <= vMax;
  const bool meetsHigh = high >= vMin && high <= vMax;
  if (!meetsLow && !meetsHigh) return true;

  const Piece whole{{p.u, q0.u, q1.u, q2.u}, {p.v, q0.v, q1.v, q2.v}};
  if (CurveCrossings(whole, low).count == 0 && CurveCrossings(whole, high).count == 0) {
    // Touching a line without crossing it: kept only where it runs inside.
    const bool keep = StrictlyInside(p.v) || StrictlyInside(q2.v) || (p.v == low && q2.v == high) ||
                      (p.v == high && q2.v == low) ||
                      (p.v == low && q2.v == low && q0.v >= low && q1.v >= low) ||
                      (p.v == high && q2.v == high && q0.v <= high && q1.v <= high);
    if (keep) return Copy(point);
    if (r_.moveToEndOnLine && (q2.v == low || q2.v == high)) return Write('M', q2);
    return MoveToEnd(q2);
  }
  const int pieces = CutCurve(s_, whole);
  for (int i = 0; i < pieces; ++i) {
    if (!WritePiece(point->kind, s_.pieceTable[i])) return false;
  }
  return MoveToEnd(q2);
}

// A curve whose kept part does not reach its end, while the end lies in the
// band: the next line starts at that end, so the pen must be taken there,
// or the line would be cut from wherever the last kept part stopped.
bool Clipper::MoveToEnd(UV end) {
  if (!Inside(end.v)) return true;
  const PointRecord* last = out_->lastPoint;
  if (last) {
    const UV at = Pair(r_, last, PointClassOf(last->kind) == kPointCurve ? 2 : 0);
    if (at.u == end.u && at.v == end.v) return true;
  }
  return Write('M', end);
}

bool Clipper::Walk(const PathRecord* path, UV pen) {
  if (r_.widen) Widen(path);
  UV p = pen;
  for (const PointRecord* point = path->firstPoint; point; point = point->next) {
    // Other points (N..W, q and letters without coordinates) are not carried.
    if (!IsCarried(point->kind)) continue;
    if (IsMove(point->kind)) {
      const UV q = Pair(r_, point, 0);
      if (Inside(q.v) && !Copy(point)) return false;
      p = q;
    } else if (IsLine(point->kind)) {
      const UV q = Pair(r_, point, 0);
      if (!Line(point->kind, p, q)) return false;
      p = q;
    } else if (PointClassOf(point->kind) == kPointCurve) {
      if (!Curve(point, p)) return false;
      p = Pair(r_, point, 2);
    }
  }
  return true;
}

// Adds a path's crossings on one line to the split's list.
bool Collect(SplitState& s, const SplitRules& r, const CrossingList& path, CrossingList& all) {
  if (path.count == 0 || (!r.keepOdd && path.count % 2 != 0)) return true;
  if (all.count + path.count > all.limit) {
    s.error = kSplitTooManyCrossings;
    return false;
  }
  std::copy(path.value, path.value + path.count, all.value + all.count);
  all.count += path.count;
  return true;
}

// Clips one crossing path. *out gets the clipped path, or null when nothing
// of it lies in the band. False on failure.
bool ClipPath(SplitState& s, const SplitRules& r, const PathRecord* path, UV pen,
              PathRecord** out) {
  *out = nullptr;
  PathRecord* node = NewPathLike(path);
  if (!node) {
    s.error = kSplitNoMemory;
    return false;
  }
  Reset(s.pathLow, r.pathCrossings);
  Reset(s.pathHigh, r.pathCrossings);
  Clipper clip(s, r, node);
  if (!clip.Walk(path, pen) || !clip.KeptSomething() || !Collect(s, r, s.pathHigh, s.crossHigh) ||
      !Collect(s, r, s.pathLow, s.crossLow)) {
    FreePaths(node);
    return s.error == kSplitOk;
  }
  *out = node;
  return true;
}

// Writes the joins of one line's crossings into the edge path.
bool JoinLine(const SplitRules& r, CrossingList& list, int32_t line, int32_t edgeMode,
              PathRecord* edges, bool* wrote) {
  const int n = list.count;
  if (n < 2 || n % 2 != 0 || (edgeMode == kEdgeJoinGaps && n == 2)) return true;
  std::sort(list.value, list.value + n);
  const int first = edgeMode == kEdgeJoinGaps ? 1 : 0;
  const int end = edgeMode == kEdgeJoinGaps ? n - 1 : n;
  for (int i = first; i < end; i += 2) {
    PointRecord* from = NewPoint();
    PointRecord* to = NewPoint();
    if (!from || !to) {
      FreePoint(from);
      FreePoint(to);
      return false;
    }
    from->kind = 'M';
    to->kind = 'L';
    SetPair(r, from, 0, UV{list.value[i], line});
    SetPair(r, to, 0, UV{list.value[i + 1], line});
    AppendPoint(edges, from);
    AppendPoint(edges, to);
    *wrote = true;
  }
  return true;
}

// The edge path along the cut lines, or null when the edge mode or the
// crossings ask for none. False on failure.
bool CloseCutEdges(SplitState& s, const SplitRules& r, int32_t edgeMode, int32_t number,
                   PathRecord** out) {
  *out = nullptr;
  if (edgeMode == kEdgeNone || (s.crossLow.count == 0 && s.crossHigh.count == 0)) return true;
  PathRecord* edges = NewPath();
  if (!edges) {
    s.error = kSplitNoMemory;
    return false;
  }
  edges->number = number;
  edges->kind = kEdgePathKind;
  bool wrote = false;
  if (!JoinLine(r, s.crossLow, s.bandLow, edgeMode, edges, &wrote) ||
      !JoinLine(r, s.crossHigh, s.bandHigh, edgeMode, edges, &wrote)) {
    FreePaths(edges);
    s.error = kSplitNoMemory;
    return false;
  }
  if (!wrote) {
    FreePaths(edges);
    return true;
  }
  *out = edges;
  return true;
}

// The placeholder of a band that holds nothing: the panel is output as two
// moves. A failed point allocation leaves it without points.
PathRecord* EmptyBandPath(SplitState& s, const SplitRules& r, int32_t bandLow, int32_t bandHigh) {
  PathRecord* head = NewPath();
  if (!head) {
    s.error = kSplitNoMemory;
    return nullptr;
  }
  head->number = 1;
  head->kind = kEmptyBandKind;
  const int32_t lines[2] = {bandLow, bandHigh};
  for (int32_t line : lines) {
    PointRecord* p = NewPoint();
    if (!p) break;
    p->kind = 'm';
    SetPair(r, p, 0, UV{0, line});
    AppendPoint(head, p);
  }
  return head;
}

void PublishError(int32_t code) {
  if (gRecords && gRecords->app) gRecords->app->splitError = code;
}

}  // namespace

int CutCurve(SplitState& s, const Piece& whole) {
  Piece* table = s.pieceTable;
  table[0] = whole;
  // Cut at the low line: the rest of the curve moves on to the next slot.
  int rest = 0;
  const int n = CurveCrossings(table[0], s.bandLow).count;
  for (int i = 0; i < n && rest + 1 < kPieceSlots; ++i) {
    const CurveCrossing c = CurveCrossings(table[rest], s.bandLow);
    if (c.count == 0) break;  // rounding moved the remaining crossing onto the cut
    const Piece part = table[rest];
    SplitBezier(part, c.t, &table[rest], &table[rest + 1]);
    SnapToLine(&table[rest], &table[rest + 1], s.bandLow);
    ++rest;
  }
  // Cut every piece at the high line; further parts go to the free slots.
  int k = rest + 1;
  const int lowPieces = k;
  for (int i = 0; i < lowPieces; ++i) {
    const int m = CurveCrossings(table[i], s.bandHigh).count;
    int slot = i;
    for (int j = 0; j < m && k < kPieceSlots; ++j) {
      const CurveCrossing c = CurveCrossings(table[slot], s.bandHigh);
      if (c.count == 0) break;
      const Piece part = table[slot];
      SplitBezier(part, c.t, &table[slot], &table[k]);
      SnapToLine(&table[slot], &table[k], s.bandHigh);
      slot = k++;
    }
  }
  return k;
}

PathRecord* RunSplit(SplitState& s, const SplitRules& r, const PathRecord* list, int32_t bandLow,
                     int32_t bandHigh, int32_t edgeMode) {
  s.error = kSplitOk;
  s.bandLow = bandLow;
  s.bandHigh = bandHigh;
  Reset(s.crossLow, r.lineCrossings);
  Reset(s.crossHigh, r.lineCrossings);
  PublishError(kSplitOk);

  PathRecord* head = nullptr;
  PathRecord* tail = nullptr;
  // A path that does not begin with a move starts where the one before it
  // ended, as the cutter's pen would; the first path starts at the origin.
  UV pen{0, 0};
  for (const PathRecord* path = list; path && s.error == kSplitOk; path = path->next) {
    int32_t lo = r.columns ? path->left : path->bottom;
    int32_t hi = r.columns ? path->right : path->top;
    if (!BeginsWithMove(path)) {  // its first line or curve starts at the pen
      lo = std::min(lo, pen.v);
      hi = std::max(hi, pen.v);
    }
    if (lo >= s.bandLow && hi <= s.bandHigh) {
      PathRecord* copy = CopyPath(path);
      if (copy) {
        AppendPath(head, tail, copy);
      } else {
        s.error = kSplitNoMemory;
      }
    } else if ((hi >= s.bandLow && lo < s.bandLow) || (hi >= s.bandHigh && lo < s.bandHigh)) {
      PathRecord* clipped = nullptr;
      if (ClipPath(s, r, path, pen, &clipped) && clipped) AppendPath(head, tail, clipped);
    }
    pen = PathEnd(r, path, pen);
  }
  if (s.error == kSplitOk && !head) {
    head = EmptyBandPath(s, r, bandLow, bandHigh);
  } else if (s.error == kSplitOk) {
    PathRecord* edges = nullptr;
    if (CloseCutEdges(s, r, edgeMode, tail->number + 1, &edges) && edges) {
      AppendPath(head, tail, edges);
    }
  }
  if (s.error != kSplitOk) {
    FreePaths(head);
    head = nullptr;
  }
  PublishError(s.error);
  return head;
}

}  // namespace panels

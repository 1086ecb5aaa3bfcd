// The path store: node allocation, release, copies, boxes, moves, copies
// stacked upward and the cut frame.
#include <algorithm>
#include <new>

#include "platform/api/messages.h"
#include "plotdata/path_store_testing.h"
#include "plotdata/plotdata.h"

namespace {

long allocationsLeft = -1;  // test hook; negative: unlimited

bool MayAllocate() {
  if (allocationsLeft < 0) return true;
  if (allocationsLeft == 0) return false;
  --allocationsLeft;
  return true;
}

// Coordinate sums wrap around in 32 bits; done through unsigned arithmetic,
// where wrapping is defined.
inline int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

struct Pt {
  int32_t x, y;
};

// Halving truncates toward zero; the sum is taken wide so it cannot overflow.
inline int32_t Half(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2);
}

struct Bounds {
  int32_t left = kBoundsStartLow, top = kBoundsStartHigh;
  int32_t right = kBoundsStartHigh, bottom = kBoundsStartLow;
  void Add(Pt p) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    bottom = std::min(bottom, p.y);
    top = std::max(top, p.y);
  }
};

// The second point of the first leaf when (p0, p1, ...) is split D times:
// each split halves the way from p0 to the second point.
template <int D>
inline int32_t FirstLeafPoint(int32_t p0, int32_t p1) {
  for (int i = 0; i < D; ++i) p1 = Half(p0, p1);
  return p1;
}

// Widens [lo, hi] by one coordinate of a cubic segment split in halves down
// to depth D: the three points of every leaf (its start is the previous
// leaf's end). x and y split independently, so each runs on its own.
//
// Two shortcuts give the same result as the full split, with less work:
// - A truncated halving stays between its inputs, so every point of a part's
//   split lies between the smallest and largest of its four values; a part
//   whose four values lie within [lo, hi] cannot widen it.
// - When the four values run one way (p0 <= p1 <= p2 <= p3, or the reverse),
//   so do the halves of each split and the leaves one after another: the
//   points range from the first leaf's second point to p3.
template <int D>
void WidenBySubdivided(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t& lo, int32_t& hi) {
  const int32_t least = std::min(std::min(p0, p1), std::min(p2, p3));
  const int32_t most = std::max(std::max(p0, p1), std::max(p2, p3));
  if (least >= lo && most <= hi) return;
  if (p0 <= p1 && p1 <= p2 && p2 <= p3) {
    lo = std::min(lo, FirstLeafPoint<D>(p0, p1));
    hi = std::max(hi, p3);
    return;
  }
  if (p0 >= p1 && p1 >= p2 && p2 >= p3) {
    lo = std::min(lo, p3);
    hi = std::max(hi, FirstLeafPoint<D>(p0, p1));
    return;
  }
  if constexpr (D == 0) {
    lo = std::min(lo, std::min(std::min(p1, p2), p3));
    hi = std::max(hi, std::max(std::max(p1, p2), p3));
  } else {
    const int32_t m01 = Half(p0, p1), m12 = Half(p1, p2), m23 = Half(p2, p3);
    const int32_t m012 = Half(m01, m12), m123 = Half(m12, m23);
    const int32_t m = Half(m012, m123);
    WidenBySubdivided<D - 1>(p0, m01, m012, m, lo, hi);
    WidenBySubdivided<D - 1>(m, m123, m23, p3, lo, hi);
  }
}
constexpr int kCurveBoundsDepth = 4;

void MovePoint(PointRecord* p, int32_t dx, int32_t dy) {
  switch (PointClassOf(p->kind)) {
    case kPointCurve:
      for (int i = 0; i < 3; ++i) {
        p->x[i] = Add(p->x[i], dx);
        p->y[i] = Add(p->y[i], dy);
      }
      break;
    case kPointSingle:
      p->x[0] = Add(p->x[0], dx);
      p->y[0] = Add(p->y[0], dy);
      break;
    case kPointOther:
      break;
  }
}

// Copies the list; *tail gets the copy's last path. Null on exhaustion (the
// partial copy is released) or for a null list.
PathRecord* CopyList(const PathRecord* list, PathRecord** tail) {
  PathRecord* head = nullptr;
  PathRecord* last = nullptr;
  for (const PathRecord* src = list; src; src = src->next) {
    PathRecord* copy = CopyPath(src);
    if (!copy) {
      FreePaths(head);
      return nullptr;
    }
    AppendPath(head, last, copy);
  }
  if (tail) *tail = last;
  return head;
}

PathRecord* LastPath(PathRecord* list) {
  if (!list) return nullptr;
  while (list->next) list = list->next;
  return list;
}

}  // namespace

void FailNodeAllocationsAfter(long n) { allocationsLeft = n < 0 ? -1 : n; }

PathRecord* NewPath() {
  if (!MayAllocate()) return nullptr;
  PathRecord* p = new (std::nothrow) PathRecord;
  if (!p) return nullptr;
  *p = PathRecord{0, 0, 0, 0, 0, 'N', nullptr, nullptr, nullptr, nullptr};
  return p;
}

PointRecord* NewPoint() {
  if (!MayAllocate()) return nullptr;
  PointRecord* p = new (std::nothrow) PointRecord;
  if (!p) return nullptr;
  *p = PointRecord{{-1, -1, -1}, {-1, -1, -1}, 'Z', nullptr, nullptr};
  return p;
}

void FreePoint(PointRecord* point) { delete point; }

void AppendPoint(PathRecord* path, PointRecord* point) {
  if (path->lastPoint) {
    path->lastPoint->next = point;
    point->prev = path->lastPoint;
  } else {
    path->firstPoint = point;
  }
  path->lastPoint = point;
}

void AppendPath(PathRecord*& head, PathRecord*& last, PathRecord* path) {
  path->prev = last;
  path->next = nullptr;
  if (last) {
    last->next = path;
  } else {
    head = path;
  }
  last = path;
}

void FreePoints(PathRecord* path) {
  if (!path) return;
  PointRecord* p = path->firstPoint;
  while (p) {
    PointRecord* next = p->next;
    delete p;
    p = next;
  }
  path->firstPoint = nullptr;
  path->lastPoint = nullptr;
}

void FreePaths(PathRecord* list) {
  while (list) {
    PathRecord* next = list->next;
    if (list->firstPoint) FreePoints(list);
    delete list;
    list = next;
  }
}

PathRecord* NewPathLike(const PathRecord* path) {
  PathRecord* node = NewPath();
  if (!node) return nullptr;
  node->number = path->number;
  node->kind = path->kind;
  node->left = path->left;
  node->top = path->top;
  node->right = path->right;
  node->bottom = path->bottom;
  return node;
}

PathRecord* CopyPath(const PathRecord* path) {
  if (!path) return nullptr;
  PathRecord* copy = NewPathLike(path);
  if (!copy) return nullptr;
  for (const PointRecord* src = path->firstPoint; src; src = src->next) {
    PointRecord* p = NewPoint();
    if (!p) {
      FreePaths(copy);
      return nullptr;
    }
    p->kind = src->kind;
    p->x[0] = src->x[0];
    p->y[0] = src->y[0];
    if (PointClassOf(src->kind) == kPointCurve) {
      p->x[1] = src->x[1];
      p->y[1] = src->y[1];
      p->x[2] = src->x[2];
      p->y[2] = src->y[2];
    }
    AppendPoint(copy, p);
  }
  return copy;
}

PathRecord* CopyPaths(const PathRecord* list) { return CopyList(list, nullptr); }

void PathBounds(PathRecord* list) {
  // The current point runs on from one path into the next. Before the first
  // bounded point there is none: a curve there starts at its own first
  // control point, so the box does not depend on where the plot lies.
  Pt current{0, 0};
  bool haveCurrent = false;
  for (PathRecord* path = list; path; path = path->next) {
    Bounds b;
    for (const PointRecord* p = path->firstPoint; p; p = p->next) {
      switch (PointClassOf(p->kind)) {
        case kPointSingle:
          current = {p->x[0], p->y[0]};
          haveCurrent = true;
          b.Add(current);
          break;
        case kPointCurve: {
          const Pt start = haveCurrent ? current : Pt{p->x[0], p->y[0]};
          WidenBySubdivided<kCurveBoundsDepth>(start.x, p->x[0], p->x[1], p->x[2], b.left, b.right);
          WidenBySubdivided<kCurveBoundsDepth>(start.y, p->y[0], p->y[1], p->y[2], b.bottom, b.top);
          current = {p->x[2], p->y[2]};
          haveCurrent = true;
          break;
        }
        case kPointOther:
          break;
      }
    }
    path->left = b.left;
    path->top = b.top;
    path->right = b.right;
    path->bottom = b.bottom;
    PumpMessage();
  }
}

void PlotBounds(const PathRecord* list, PlotBox* box) {
  PlotBox b{kBoundsStartLow, kBoundsStartHigh, kBoundsStartHigh, kBoundsStartLow};
  for (const PathRecord* path = list; path; path = path->next) {
    b.left = std::min(b.left, path->left);
    b.bottom = std::min(b.bottom, path->bottom);
    b.right = std::max(b.right, path->right);
    b.top = std::max(b.top, path->top);
    PumpMessage();
  }
  if (box) *box = b;
}

int MovePaths(PathRecord* list, PlotBox* box, int32_t dx, int32_t dy) {
  if ((dx == 0 && dy == 0) || !list) return 0;
  for (PathRecord* path = list; path; path = path->next) {
    for (PointRecord* p = path->firstPoint; p; p = p->next) MovePoint(p, dx, dy);
    PumpMessage();
  }
  if (box) {
    box->left = Add(box->left, dx);
    box->right = Add(box->right, dx);
    box->top = Add(box->top, dy);
    box->bottom = Add(box->bottom, dy);
  }
  return 1;
}

int ReplicatePaths(PathRecord* list, int count, int32_t gap) {
  // Nothing to append for one copy or fewer, or for an empty plot.
  if (count <= 1 || !list) return 1;
  PathRecord* templ = CopyPaths(list);
  if (!templ) return 0;
  PathBounds(templ);
  PlotBox box;
  PlotBounds(templ, &box);
  const int32_t step = Add(box.top, gap);
  PathRecord* tail = LastPath(list);
  int result = 1;
  for (int i = 1; i < count; ++i) {
    PathRecord* copyTail = nullptr;
    PathRecord* copy = CopyList(templ, &copyTail);
    if (!copy) {
      result = 0;
      break;
    }
    const int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(i) * static_cast<uint32_t>(step));
    MovePaths(copy, nullptr, 0, dy);
    tail->next = copy;
    copy->prev = tail;
    tail = copyTail;
  }
  FreePaths(templ);
  return result;
}

int AddFramePath(PathRecord* list, int32_t margin, int nearest) {
  return AddFramePathOfKind(list, margin, nearest, 'R');
}

int AddFramePathOfKind(PathRecord* list, int32_t margin, int nearest, char kind) {
  // A frame needs a path to follow; an empty plot has none to hang it on.
  if (!list) return 0;
  PathBounds(list);
  PlotBox box;
  PlotBounds(list, &box);
  MovePaths(list, &box, Sub(margin, box.left), Sub(margin, box.bottom));
  const int32_t width = Add(Sub(box.right, box.left), Add(margin, margin));
  const int32_t height = Add(Sub(box.top, box.bottom), Add(margin, margin));
  const Pt corners[4] = {{0, 0}, {0, height}, {width, height}, {width, 0}};

  PathRecord* last = LastPath(list);
  int start = 3;
  // With no point to end on, the frame starts where it does without the rule.
  if (nearest == 1 && last->lastPoint) {
    const PointRecord* p = last->lastPoint;
    const int k = PointClassOf(p->kind) == kPointCurve ? 2 : 0;
    const Pt end{p->x[k], p->y[k]};
    // Squared distances taken wide: a plot of a few metres would overflow
    // 32 bits and pick a far corner.
    auto distance = [&](Pt c) {
      const __int128 dx = static_cast<int64_t>(end.x) - c.x;
      const __int128 dy = static_cast<int64_t>(end.y) - c.y;
      return dx * dx + dy * dy;
    };
    start = 0;
    __int128 best = distance(corners[0]);
    for (int i = 1; i < 4; ++i) {
      const __int128 d = distance(corners[i]);
      if (d < best) {
        best = d;
        start = i;
      }
    }
  }

  PathRecord* frame = NewPath();
  if (!frame) return 0;
  frame->number = Add(last->number, 1);
  frame->kind = kind;
  frame->left = 0;
  frame->bottom = 0;
  frame->right = width;
  frame->top = height;
  for (int i = 0; i < 5; ++i) {
    PointRecord* p = NewPoint();
    if (!p) {
      FreePaths(frame);
      return 0;
    }
    const Pt c = corners[(start + i) % 4];
    p->kind = i == 0 ? 'm' : 'l';
    p->x[0] = c.x;
    p->y[0] = c.y;
    AppendPoint(frame, p);
  }
  last->next = frame;
  frame->prev = last;
  return 1;
}

// The path store: nodes, copies, boxes, moves, stacked copies, the cut frame.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/api/messages.h"
#include "plotdata/path_store_testing.h"
#include "plotdata/plotdata.h"
#include "support/core_fixture.h"
#include "support/path_links.h"

namespace {

struct Pt {
  char kind;
  int32_t x[3];
  int32_t y[3];
};
Pt S(char kind, int32_t x, int32_t y) { return {kind, {x, -1, -1}, {y, -1, -1}}; }
Pt Curve(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return {'C', {x0, x1, x2}, {y0, y1, y2}};
}

// Builds a list of paths from point tables; numbers count from 1.
PathRecord* Build(const std::vector<std::vector<Pt>>& paths) {
  // The list keeps both ends so each append needs no walk to the tail. Boxes are left at the
  // fresh-node values until PathBounds runs.
  PathRecord* head = nullptr;
  PathRecord* last = nullptr;
  int number = 1;
  for (const auto& pts : paths) {
    PathRecord* path = NewPath();
    path->number = number++;
    for (const Pt& pt : pts) {
      PointRecord* p = NewPoint();
      p->kind = pt.kind;
      for (int k = 0; k < 3; ++k) {
        p->x[k] = pt.x[k];
        p->y[k] = pt.y[k];
      }
      AppendPoint(path, p);
    }
    AppendPath(head, last, path);
  }
  return head;
}

// Follows next from the given node, so a null list gives an empty vector and the tests can index
// paths by position.
std::vector<PathRecord*> Paths(PathRecord* list) {
  std::vector<PathRecord*> v;
  for (; list; list = list->next) v.push_back(list);
  return v;
}
// The path must not be null. A path without points gives an empty vector.
std::vector<PointRecord*> Points(const PathRecord* path) {
  std::vector<PointRecord*> v;
  for (PointRecord* p = path->firstPoint; p; p = p->next) v.push_back(p);
  return v;
}


// The order is left, top, right, bottom, as in every expected vector below. In the boxes these
// tests expect, top holds the largest y and bottom the smallest.
std::vector<int32_t> BoxOf(const PathRecord* p) { return {p->left, p->top, p->right, p->bottom}; }
std::vector<int32_t> BoxOf(const PlotBox& b) { return {b.left, b.top, b.right, b.bottom}; }

// TearDown first sets the allocation counter back to -1, the value the tests use to end failures,
// so a test that left failures armed cannot disturb FreePaths or the next test.
class PathStoreTest : public CoreTest {
 protected:
  void TearDown() override {
    FailNodeAllocationsAfter(-1);
    FreePaths(list_);
    CoreTest::TearDown();
  }
  PathRecord* list_ = nullptr;  // freed at the end of every test
};

// Path nodes start with a zero box, kind 'N' and no links. Point nodes start with every pair at -1
// and kind 'Z', the same -1 that marks unused pairs elsewhere.
TEST_F(PathStoreTest, FreshNodesHoldTheirStartValues) {
  PathRecord* path = NewPath();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->number, 0);
  EXPECT_EQ(BoxOf(path), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(path->kind, 'N');
  EXPECT_EQ(path->firstPoint, nullptr);
  EXPECT_EQ(path->lastPoint, nullptr);
  EXPECT_EQ(path->next, nullptr);
  EXPECT_EQ(path->prev, nullptr);
  PointRecord* point = NewPoint();
  ASSERT_NE(point, nullptr);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(point->x[k], -1);
    EXPECT_EQ(point->y[k], -1);
  }
  EXPECT_EQ(point->kind, 'Z');
  EXPECT_EQ(point->next, nullptr);
  EXPECT_EQ(point->prev, nullptr);
  FreePoint(point);
  FreePaths(path);
}

// Walks all 256 byte values, so NUL, high bytes and unlisted letters must all fall into the other
// class. Only 'C' and 'c' are curves.
TEST(PointClassTest, LettersFallIntoTheirClasses) {
  const std::string single = "LMNOPQRSTUVWlmq";
  for (int c = 0; c < 256; ++c) {
    const char kind = static_cast<char>(c);
    PointClass expected = kPointOther;
    if (c == 'C' || c == 'c') expected = kPointCurve;
    else if (single.find(kind) != std::string::npos) expected = kPointSingle;
    EXPECT_EQ(PointClassOf(kind), expected) << "letter " << c;
  }
}

TEST_F(PathStoreTest, CopyIsDeepAndKeepsMinusOneInUnusedPairs) {
  list_ = Build({{S('M', 1, 2), Curve(3, 4, 5, 6, 7, 8), {'L', {9, 10, 11}, {12, 13, 14}},
                  {'Z', {15, 16, 17}, {18, 19, 20}}},
                 {},
                 {S('l', -5, -6)}});
  // The first path's kind and box are set by hand to check that CopyPaths carries them over. Build
  // leaves both at their start values.
  list_->kind = 'R';
  list_->left = 1;
  list_->top = 2;
  list_->right = 3;
  list_->bottom = 4;
  PathRecord* copy = CopyPaths(list_);
  ASSERT_NE(copy, nullptr);
  ExpectLinked(copy);
  auto src = Paths(list_), dst = Paths(copy);
  ASSERT_EQ(dst.size(), 3u);
  EXPECT_EQ(dst[0]->kind, 'R');
  EXPECT_EQ(BoxOf(dst[0]), (std::vector<int32_t>{1, 2, 3, 4}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(dst[i]->number, src[i]->number);
  EXPECT_EQ(dst[1]->firstPoint, nullptr);
  auto pts = Points(dst[0]);
  ASSERT_EQ(pts.size(), 4u);
  // Different node addresses show the points were copied, not shared with the source.
  EXPECT_NE(pts[0], Points(src[0])[0]);
  // The curve takes all three pairs.
  EXPECT_EQ(pts[1]->kind, 'C');
  EXPECT_EQ(std::vector<int32_t>(pts[1]->x, pts[1]->x + 3), (std::vector<int32_t>{3, 5, 7}));
  EXPECT_EQ(std::vector<int32_t>(pts[1]->y, pts[1]->y + 3), (std::vector<int32_t>{4, 6, 8}));
  // A single point (and an other one) takes pair 0; its unused pairs are -1
  // even where the source held numbers.
  for (PointRecord* p : {pts[2], pts[3]}) {
    EXPECT_EQ(p->x[1], -1);
    EXPECT_EQ(p->x[2], -1);
    EXPECT_EQ(p->y[1], -1);
    EXPECT_EQ(p->y[2], -1);
  }
  EXPECT_EQ(pts[2]->x[0], 9);
  EXPECT_EQ(pts[2]->y[0], 12);
  EXPECT_EQ(pts[3]->kind, 'Z');
  EXPECT_EQ(pts[3]->x[0], 15);
  FreePaths(copy);
  // Copying an empty list gives an empty list rather than failing.
  EXPECT_EQ(CopyPaths(nullptr), nullptr);
}

TEST_F(PathStoreTest, CopyFailsCleanlyAtEveryAllocation) {
  list_ = Build({{S('M', 1, 2), S('L', 3, 4)}, {}, {Curve(1, 2, 3, 4, 5, 6)}});
  // Three path nodes plus 2 + 0 + 1 point nodes gives six allocations for a full copy.
  const long nodes = 3 + 3;
  for (long okBefore = 0; okBefore < nodes; ++okBefore) {
    // With okBefore allocations allowed, allocation okBefore + 1 fails, so each of the six nodes
    // gets its turn to fail and the whole copy must come back null.
    FailNodeAllocationsAfter(okBefore);
    EXPECT_EQ(CopyPaths(list_), nullptr) << "allocation " << okBefore + 1 << " fails";
  }
  // Allowing exactly six must succeed, which shows the copy makes no allocations beyond one per
  // node.
  FailNodeAllocationsAfter(nodes);
  PathRecord* copy = CopyPaths(list_);
  EXPECT_NE(copy, nullptr);
  FreePaths(copy);
}

TEST_F(PathStoreTest, CurveBoxFollowsTheSubdividedCurveNotItsControlPolygon) {
  // An arch over (0,0)-(1000,0) with control points at height 1000: the curve
  // itself rises to 750 only.
  list_ = Build({{S('M', 0, 0), Curve(0, 1000, 1000, 1000, 1000, 0)}});
  // The y control values 0, 1000, 1000, 0 split at the midpoint give 500, 1000, 500, then 750,
  // 750, then 750, the top. The control height of 1000 never enters the box.
  PathBounds(list_);
  EXPECT_EQ(BoxOf(list_), (std::vector<int32_t>{0, 750, 1000, 0}));
}

TEST_F(PathStoreTest, CurveStartsAtTheEndOfThePreviousPath) {
  // The second path's curve starts where the first path ended, (0, 0): its
  // first leaf reaches down toward it, to 1/16 of the way to the control point.
  list_ = Build({{S('M', 0, 0)}, {Curve(1000, 1000, 2000, 1000, 3000, 0)}});
  PathBounds(list_);
  auto paths = Paths(list_);
  // Left 62 is 1000 halved four times with truncation (500, 250, 125, 62): the first leaf's
  // control point. The start point (0, 0) is not in the box itself.
  EXPECT_EQ(BoxOf(paths[1]), (std::vector<int32_t>{62, 750, 3000, 0}));
  // Points of the other class neither bound nor change the current point.
  FreePaths(list_);
  list_ = Build({{S('M', 0, 0), {'Z', {5000, 5000, 5000}, {5000, 5000, 5000}}},
                 {Curve(1000, 1000, 2000, 1000, 3000, 0)}});
  PathBounds(list_);
  EXPECT_EQ(BoxOf(Paths(list_)[1]), (std::vector<int32_t>{62, 750, 3000, 0}));
  // With no point before it, a curve starts at its first control point.
  FreePaths(list_);
  list_ = Build({{Curve(1000, 1000, 2000, 1000, 3000, 0)}});
  PathBounds(list_);
  // The curve's own pair 0, (1000, 1000), is used as its start, so nothing to the left of 1000
  // enters.
  EXPECT_EQ(list_->left, 1000);
}

// The box walk written out plainly: every curve split fully to depth 4.
struct Oracle {
  // These start values are the ones PathBounds gives an empty path, so an all-negative y leaves
  // top at 0 and an all-negative x leaves right at 0.
  int32_t left = 200000000, top = 0, right = 0, bottom = 200000000;
  // Compares in 64 bits and then narrows, since the callers pass 64-bit coordinates.
  void Add(int64_t x, int64_t y) {
    left = static_cast<int32_t>(std::min<int64_t>(left, x));
    right = static_cast<int32_t>(std::max<int64_t>(right, x));
    bottom = static_cast<int32_t>(std::min<int64_t>(bottom, y));
    top = static_cast<int32_t>(std::max<int64_t>(top, y));
  }
  // Splits the curve at its midpoint with integer halving, as de Casteljau does, and recurses into
  // both halves. Depth 4 gives 16 leaves. The division truncates toward zero, so negative
  // coordinates round differently from a shift, and the box code must match that exactly.
  void Split(const int64_t (&p)[4][2], int depth) {
    if (depth == 0) {
      // Each leaf adds its two control points and its end point but not its start. The start is
      // either the previous leaf's end or the curve's start, which the box leaves out.
      for (int i = 1; i < 4; ++i) Add(p[i][0], p[i][1]);
      return;
    }
    int64_t m01[2], m12[2], m23[2], m012[2], m123[2], m[2];
    for (int k = 0; k < 2; ++k) {
      m01[k] = (p[0][k] + p[1][k]) / 2;
      m12[k] = (p[1][k] + p[2][k]) / 2;
      m23[k] = (p[2][k] + p[3][k]) / 2;
      m012[k] = (m01[k] + m12[k]) / 2;
      m123[k] = (m12[k] + m23[k]) / 2;
      m[k] = (m012[k] + m123[k]) / 2;
    }
    // The two halves share the split point m, which ends a and starts b.
    const int64_t a[4][2] = {{p[0][0], p[0][1]}, {m01[0], m01[1]}, {m012[0], m012[1]}, {m[0], m[1]}};
    const int64_t b[4][2] = {{m[0], m[1]}, {m123[0], m123[1]}, {m23[0], m23[1]}, {p[3][0], p[3][1]}};
    Split(a, depth - 1);
    Split(b, depth - 1);
  }
};

TEST_F(PathStoreTest, BoxesMatchTheFullSubdivision) {
  // The fixed seed makes every round repeat on each run.
  std::mt19937 rng(2024);
  // Values from far reach about ±2e9, so the sum of two coordinates in a midpoint goes past 32
  // bits. The oracle keeps these sums in 64 bits.
  std::uniform_int_distribution<int32_t> near(-3000, 3000), far(-2000000000, 2000000000);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int round = 0; round < 300; ++round) {
    // Some rounds run every coordinate one way (up or down), as most curve
    // segments of real drawings do.
    const int32_t step = round % 5 == 1 ? 7 : round % 5 == 2 ? -5 : 0;
    int32_t along = near(rng);
    // One to ten paths, each with an even count of 0 to 18 points.
    std::vector<std::vector<Pt>> paths(1 + pick(rng));
    for (auto& pts : paths)
      for (int n = pick(rng) * 2; n > 0; --n) {
        // In stepping rounds each call moves along by 1 to 3 steps. In the other rounds, every
        // third one draws from the far range.
        auto c = [&] {
          if (step) return along += step * (1 + pick(rng) % 3);
          return round % 3 == 0 ? far(rng) : near(rng);
        };
        // k of 0 to 4 makes a curve, 5 to 8 a single 'L' point, and 9 an other-class 'Z' point
        // that must neither bound the box nor move the current point.
        const int k = pick(rng);
        pts.push_back(k < 5 ? Curve(c(), c(), c(), c(), c(), c()) : k < 9 ? S('L', c(), c()) : S('Z', c(), c()));
      }
    PathRecord* list = Build(paths);
    PathBounds(list);
    // The current point is declared outside the path loop because a curve takes its start from the
    // previous path's last point.
    int64_t cx = 0, cy = 0;
    bool have = false;
    size_t i = 0;
    for (PathRecord* path = list; path; path = path->next, ++i) {
      Oracle o;
      for (PointRecord* p = path->firstPoint; p; p = p->next) {
        if (PointClassOf(p->kind) == kPointSingle) {
          cx = p->x[0], cy = p->y[0], have = true;
          o.Add(cx, cy);
        } else if (PointClassOf(p->kind) == kPointCurve) {
          // With no current point yet, the curve starts at its own pair 0, matching the case
          // tested above.
          const int64_t seg[4][2] = {{have ? cx : p->x[0], have ? cy : p->y[0]},
                                     {p->x[0], p->y[0]}, {p->x[1], p->y[1]}, {p->x[2], p->y[2]}};
          o.Split(seg, 4);
          cx = p->x[2], cy = p->y[2], have = true;
        }
      }
      EXPECT_EQ(BoxOf(path), (std::vector<int32_t>{o.left, o.top, o.right, o.bottom}))
          << "round " << round << " path " << i;
    }
    FreePaths(list);
    // Stops after the first failing round so a mismatch does not flood the output.
    if (HasFailure()) break;
  }
}

TEST_F(PathStoreTest, BoxesStartFromTheirStartValues) {
  struct Case {
    const char* name;
    std::vector<Pt> points;
    std::vector<int32_t> box;  // left top right bottom
  };
  // The start box is left 200000000, top 0, right 0, bottom 200000000. Min sides only shrink and
  // max sides only grow, so all-negative coordinates leave top or right at 0. Paths with no single
  // or curve points keep the start box exactly.
  const std::vector<Case> cases = {
      {"all negative y reports top 0", {S('M', 10, -50), S('L', 20, -30)}, {10, 0, 20, -50}},
      {"all negative x reports right 0", {S('M', -10, 5), S('L', -20, 7)}, {-20, 7, 0, 5}},
      {"no points", {}, {200000000, 0, 0, 200000000}},
      {"only other points", {{'Z', {1, 2, 3}, {4, 5, 6}}, S('a', 7, 8)}, {200000000, 0, 0, 200000000}},
      {"single points", {S('M', 5, 6), S('q', 100, 200), S('W', 50, 1)}, {5, 200, 100, 1}},
  };
  for (const Case& c : cases) {
    PathRecord* list = Build({c.points});
    PathBounds(list);
    EXPECT_EQ(BoxOf(list), c.box) << c.name;
    FreePaths(list);
  }
}

TEST_F(PathStoreTest, PlotBoundsUnitesThePathBoxes) {
  list_ = Build({{S('M', 10, 20), S('L', 30, 40)}, {S('M', -5, 35), S('L', 25, 45)}, {}});
  PathBounds(list_);
  // Left unset on purpose: PlotBounds fills every side.
  PlotBox box;
  PlotBounds(list_, &box);
  // The empty path's start values do not widen the box.
  EXPECT_EQ(BoxOf(box), (std::vector<int32_t>{-5, 45, 30, 20}));
  PlotBounds(nullptr, &box);
  // An empty list gives the start box.
  EXPECT_EQ(BoxOf(box), (std::vector<int32_t>{200000000, 0, 0, 200000000}));
}

TEST_F(PathStoreTest, MoveShiftsTheCoordinatesEachClassUses) {
  list_ = Build({{S('M', 1, 2), Curve(3, 4, 5, 6, 7, 8), {'Z', {9, 9, 9}, {9, 9, 9}}}});
  list_->left = 11;
  // Fields are in the order left, top, right, bottom. Moving by (-150, 20) shifts both x sides and
  // both y sides: 0 - 150, 10 + 20, 20 - 150, 0 + 20.
  PlotBox box{0, 10, 20, 0};
  // Returns 1 when it moved something. Single points move pair 0 only, curves move all three
  // pairs, and the 'Z' point keeps its 9s.
  EXPECT_EQ(MovePaths(list_, &box, -150, 20), 1);
  auto pts = Points(list_);
  EXPECT_EQ(pts[0]->x[0], -149);
  EXPECT_EQ(pts[0]->y[0], 22);
  EXPECT_EQ(pts[0]->x[1], -1);  // unused pairs stay
  EXPECT_EQ(std::vector<int32_t>(pts[1]->x, pts[1]->x + 3), (std::vector<int32_t>{-147, -145, -143}));
  EXPECT_EQ(std::vector<int32_t>(pts[1]->y, pts[1]->y + 3), (std::vector<int32_t>{24, 26, 28}));
  EXPECT_EQ(pts[2]->x[0], 9);
  EXPECT_EQ(list_->left, 11);  // path boxes are the caller's to recompute
  EXPECT_EQ(BoxOf(box), (std::vector<int32_t>{-150, 30, -130, 20}));

  // A zero offset, and an empty list below, both return 0 and leave the box and the points as they
  // were.
  EXPECT_EQ(MovePaths(list_, &box, 0, 0), 0);
  EXPECT_EQ(BoxOf(box), (std::vector<int32_t>{-150, 30, -130, 20}));
  EXPECT_EQ(pts[0]->x[0], -149);
  EXPECT_EQ(MovePaths(nullptr, &box, 5, 5), 0);
  EXPECT_EQ(BoxOf(box), (std::vector<int32_t>{-150, 30, -130, 20}));
}

// Counts command messages that reach CountProc, so a test can see how many the walks dispatched.
int dispatched = 0;
intptr_t CountProc(WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  if (message == kMsgCommand) ++dispatched;
  return 0;
}

TEST_F(PathStoreTest, WalksPumpOneMessagePerPath) {
  ASSERT_NE(RegisterWindowClass("PlotdataPumpTest", CountProc), 0);
  WindowHandle w = CreateHiddenWindow("PlotdataPumpTest", "");
  ASSERT_NE(w, nullptr);
  list_ = Build({{S('M', 1, 1)}, {}, {S('M', 2, 2)}});
  PlotBox box;
  struct Case {
    const char* name;
    std::function<void()> walk;
  };
  const std::vector<Case> cases = {
      {"PathBounds", [&] { PathBounds(list_); }},
      {"PlotBounds", [&] { PlotBounds(list_, &box); }},
      {"MovePaths", [&] { MovePaths(list_, &box, 1, 1); }},
  };
  for (const Case& c : cases) {
    // Ten messages are queued, more than the three paths need, so a walk that pumped more than
    // once per path would show a count above 3.
    for (int i = 0; i < 10; ++i) PostWindowMessage(w, kMsgCommand, 333, 0);
    // Reset after posting, since posting alone does not dispatch.
    dispatched = 0;
    c.walk();
    // Three paths give three dispatches. The empty middle path counts too.
    EXPECT_EQ(dispatched, 3) << c.name;
    // Drains the leftover messages so the next case starts with only its own ten.
    for (int i = 0; i < 10; ++i) PumpMessage();  // drain the rest
  }
  DestroyHiddenWindow(w);
}

TEST_F(PathStoreTest, ReplicateStacksCopiesUpward) {
  // Height 1000 from bottom 0; three copies with gap 100.
  list_ = Build({{S('M', 0, 0), S('L', 500, 1000)}, {Curve(0, 0, 0, 500, 200, 200)}});
  // The stack step is the height plus the gap: 1000 + 100 = 1100. Copy n moves up by n × 1100.
  // Only y values move, including curve pairs 1 and 2, and x stays at 500.
  ASSERT_EQ(ReplicatePaths(list_, 3, 100), 1);
  ExpectLinked(list_);
  auto paths = Paths(list_);
  ASSERT_EQ(paths.size(), 6u);
  const int32_t shift[3] = {0, 1100, 2200};
  for (int copy = 0; copy < 3; ++copy) {
    auto line = Points(paths[2 * copy]);
    auto curve = Points(paths[2 * copy + 1]);
    EXPECT_EQ(line[1]->x[0], 500);
    EXPECT_EQ(line[1]->y[0], 1000 + shift[copy]) << "copy " << copy;
    EXPECT_EQ(curve[0]->y[2], 200 + shift[copy]);
    EXPECT_EQ(curve[0]->y[1], 500 + shift[copy]);
    // Each copy keeps the numbers of the paths it was made from.
    EXPECT_EQ(paths[2 * copy]->number, 1);
  }
  // One copy leaves the list as it is.
  EXPECT_EQ(ReplicatePaths(list_, 1, 100), 1);
  EXPECT_EQ(Paths(list_).size(), 6u);
}

TEST_F(PathStoreTest, ReplicateKeepsTheCopiesMadeBeforeMemoryRunsOut) {
  list_ = Build({{S('M', 0, 0), S('L', 10, 10)}});
  // The template (3 nodes) and one copy (3 nodes) are made; the second copy fails.
  FailNodeAllocationsAfter(6);
  // Failure returns 0 but keeps the one finished copy, shifted up by height 10 plus gap 0, so its
  // second point's y goes from 10 to 20.
  EXPECT_EQ(ReplicatePaths(list_, 4, 0), 0);
  FailNodeAllocationsAfter(-1);
  ExpectLinked(list_);
  auto paths = Paths(list_);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(Points(paths[1])[1]->y[0], 20);
}

struct FrameCase {
  const char* name;
  // Pairs that hold -1 are left unshifted when the case is placed at (200, 300).
  Pt lastPoint;  // end of the plot, in the plot's own coordinates (from 0, 0)
  // The rule value passed to AddFramePath. Only 1 looks for the nearest corner, and every other
  // value starts at c3.
  int nearest;
  // Index into corners. The frame visits corners in turn from here and returns to it.
  int startCorner;
};

TEST_F(PathStoreTest, FrameStartsAtTheNearestCornerTiesGoingToTheEarlierOne) {
  // Plot 1000 x 400 at (200, 300); margin 50 gives corners c0 (0,0),
  // c1 (0,500), c2 (1100,500), c3 (1100,0).
  const int32_t W = 1100, H = 500;
  const int32_t corners[4][2] = {{0, 0}, {0, H}, {W, H}, {W, 0}};
  const std::vector<FrameCase> cases = {
      {"nearest 0 starts at c3", S('L', 0, 0), 0, 3},
      {"near c0", S('L', 10, 10), 1, 0},
      {"near c1", S('L', 10, 390), 1, 1},
      {"near c2", S('L', 990, 390), 1, 2},
      {"near c3", S('L', 990, 10), 1, 3},
      {"centre: all tie, c0 wins", S('L', 500, 200), 1, 0},
      {"c1 and c2 tie: c1", S('L', 500, 400), 1, 1},
      {"c2 and c3 tie: c2", S('L', 1000, 200), 1, 2},
      {"curve ends at pair 2", Curve(0, 0, 0, 0, 1000, 0), 1, 3},
      {"other values of the rule start at c3", S('L', 10, 10), 2, 3},
  };
  for (const FrameCase& c : cases) {
    Pt last = c.lastPoint;
    // Only used pairs move, so -1 markers stay -1 and the short and curve forms survive.
    for (int k = 0; k < 3; ++k)
      if (last.x[k] != -1) {
        last.x[k] += 200;
        last.y[k] += 300;
      }
    // The first path spans the whole plot, (200, 300) to (1200, 700). The second ends at the
    // case's point, which is the last point of the plot.
    PathRecord* list = Build({{S('M', 200, 300), S('L', 1200, 700)}, {S('M', 200, 300), last}});
    ASSERT_EQ(AddFramePath(list, 50, c.nearest), 1) << c.name;
    auto paths = Paths(list);
    ASSERT_EQ(paths.size(), 3u);
    ExpectLinked(list);
    const PathRecord* frame = paths[2];
    EXPECT_EQ(frame->kind, 'R');
    // The frame is appended with number 3, one past the two plot paths.
    EXPECT_EQ(frame->number, 3);
    EXPECT_EQ(BoxOf(frame), (std::vector<int32_t>{0, H, W, 0}));
    // The plot now starts at (margin, margin).
    EXPECT_EQ(Points(paths[0])[0]->x[0], 50);
    EXPECT_EQ(Points(paths[0])[0]->y[0], 50);
    auto pts = Points(frame);
    ASSERT_EQ(pts.size(), 5u);
    std::string kinds;
    for (int i = 0; i < 5; ++i) {
      kinds += pts[i]->kind;
      // The fifth point, i = 4, wraps to the start corner and closes the frame. Worked for "near
      // c0": the last point (10, 10) lands at (60, 60) after the move, nearest to c0 (0, 0).
      const int corner = (c.startCorner + i) % 4;
      EXPECT_EQ(pts[i]->x[0], corners[corner][0]) << c.name << " point " << i;
      EXPECT_EQ(pts[i]->y[0], corners[corner][1]) << c.name << " point " << i;
    }
    // One 'm' move to the start corner, then four 'l' lines.
    EXPECT_EQ(kinds, "mllll");
    FreePaths(list);
  }
}

TEST_F(PathStoreTest, FrameOfALargePlotStillFindsTheNearestCorner) {
  // Three metres by two: squared distances need more than 32 bits.
  PathRecord* list = Build({{S('M', 0, 0), S('L', 300000, 200000)}});
  // Margin 0 and rule 1. The last point (300000, 200000) is corner c2, and its squared distance to
  // c0 is 1.3e11, far beyond 32 bits.
  ASSERT_EQ(AddFramePath(list, 0, 1), 1);
  const PathRecord* frame = Paths(list)[1];
  EXPECT_EQ(frame->firstPoint->x[0], 300000);
  EXPECT_EQ(frame->firstPoint->y[0], 200000);
  FreePaths(list);
}

TEST_F(PathStoreTest, FrameFailsCleanly) {
  // A null list gives 0.
  EXPECT_EQ(AddFramePath(nullptr, 10, 1), 0);
  list_ = Build({{S('M', 0, 0), S('L', 10, 10)}});
  // One frame path and five points make six allocations. Failing any of them must return 0 and
  // leave the list at its single path.
  for (long ok = 0; ok < 6; ++ok) {
    FailNodeAllocationsAfter(ok);
    EXPECT_EQ(AddFramePath(list_, 0, 0), 0);
    EXPECT_EQ(Paths(list_).size(), 1u);
  }
  // A last path without points starts the frame as without the rule.
  FailNodeAllocationsAfter(-1);
  // An empty path is linked in by hand, so the last path has no points to measure.
  PathRecord* empty = NewPath();
  list_->next = empty;
  empty->prev = list_;
  ASSERT_EQ(AddFramePath(list_, 0, 1), 1);
  // The plot is 10 × 10 with margin 0, so c3 is (10, 0), the corner used when the rule does not
  // apply.
  EXPECT_EQ(Paths(list_)[2]->firstPoint->x[0], 10);
  EXPECT_EQ(Paths(list_)[2]->firstPoint->y[0], 0);
}

// A million-node list runs through copy, both box walks, the move and TearDown's FreePaths.
TEST_F(PathStoreTest, AMillionPathsDoNotExhaustTheStack) {
  PathRecord* last = nullptr;
  for (int i = 0; i < 1000000; ++i) {
    PathRecord* p = NewPath();
    ASSERT_NE(p, nullptr);
    AppendPath(list_, last, p);
  }
  // Sets the point directly rather than through AppendPoint. Its y pair stays at -1.
  last->firstPoint = last->lastPoint = NewPoint();
  last->firstPoint->kind = 'M';
  last->firstPoint->x[0] = 7;
  PathRecord* copy = CopyPaths(list_);
  ASSERT_NE(copy, nullptr);
  PathBounds(copy);
  PlotBox box;
  PlotBounds(copy, &box);
  // Only the last path holds a point, x = 7. The 999999 empty paths leave their start values out
  // of the plot box.
  EXPECT_EQ(box.left, 7);
  EXPECT_EQ(MovePaths(copy, &box, 1, 1), 1);
  FreePaths(copy);
}

}  // namespace

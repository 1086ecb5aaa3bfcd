// Vector output: the path walk and the knife features, as exact device
// strings of an HPGL-like family 0 job on a scripted serial device.
#include <cmath>
#include <string>
#include <vector>

#include "platform/api/messages.h"
#include "tests/vector_test_support.h"

using vt::Pt;

namespace {

// A closed square of side s starting at the origin.
std::vector<Pt> Square(int32_t s, int32_t first = -1) {
  if (first < 0) first = s;
  return {{'M', 0, 0}, {'L', first, 0}, {'L', first, s}, {'L', 0, s}, {'L', 0, 0}};
}

std::vector<Pt> SquareThen(int32_t s, Pt next) {
  std::vector<Pt> points = Square(s);
  points.push_back(next);
  return points;
}

// ---- moves of whole plots: knife features at path ends and corners ----

struct PlotCase {
  const char* name;
  void (*options)(JobRecord&, PcRecord&, SmRecord&);
  std::vector<vt::PathSpec> paths;
  const char* moves;        // the moves, from the first one on
  const char* notFollowed;  // the command that must not come next ("" none)
};

class VectorPlotCases : public VectorTest, public ::testing::WithParamInterface<PlotCase> {};

TEST_P(VectorPlotCases, SendsExactlyTheseMoves) {
  const PlotCase& c = GetParam();
  c.options(job(), *gRecords->pc, *gRecords->sm);
  ASSERT_EQ(Output(c.paths), 1);
  const std::string expected = c.moves;
  const std::string actual = MovesLike(expected);
  EXPECT_EQ(vt::FirstDifference(actual, expected), "") << "stream: " << Stream();
  if (*c.notFollowed) {
    EXPECT_NE(After(expected).rfind(c.notFollowed, 0), 0u)
        << "after the moves: " << After(expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, VectorPlotCases,
    ::testing::Values(
        PlotCase{"OvercutRunsAlongTheFirstSide",
                 [](JobRecord& j, PcRecord&, SmRecord&) {
                   j.settings.ocGiven = 1;
                   j.settings.ocValue = 50;
                 },
                 {{Square(1000)}},
                 "PU0,0;PD1000,0;PD1000,1000;PD0,1000;PD0,0;PD50,0;",
                 "PD"},
        PlotCase{"OvercutCoversAShortFirstSideWhole",
                 [](JobRecord& j, PcRecord&, SmRecord&) {
                   j.settings.ocGiven = 1;
                   j.settings.ocValue = 50;
                 },
                 {{Square(1000, 30)}},
                 "PU0,0;PD30,0;PD30,1000;PD0,1000;PD0,0;PD30,0;",
                 "PD"},
        PlotCase{"OvercutOnlyWhenTheFigureCloses",
                 [](JobRecord& j, PcRecord&, SmRecord&) {
                   j.settings.ocGiven = 1;
                   j.settings.ocValue = 50;
                 },
                 {{{{'M', 0, 0}, {'L', 1000, 0}, {'L', 1000, 1000}}}},
                 "PU0,0;PD1000,0;PD1000,1000;",
                 "PD"},
        PlotCase{"BladeBackStepAtThePathEnd",
                 [](JobRecord& j, PcRecord&, SmRecord&) {
                   j.settings.bsGiven = 1;
                   j.settings.bsValue = 30;
                 },
                 {{{{'M', 0, 0}, {'L', 1000, 0}}}},
                 "PU0,0;PD1000,0;PU970,0;",
                 ""},
        PlotCase{"BladeBackStepOnAPenUpMoveInsideAPath",
                 [](JobRecord& j, PcRecord&, SmRecord&) {
                   j.settings.bsGiven = 1;
                   j.settings.bsValue = 30;
                 },
                 {{{{'M', 0, 0}, {'L', 1000, 0}, {'M', 1000, 500}, {'L', 2000, 500}}}},
                 // the lift goes to the target, then back towards the cut's end
                 "PU0,0;PD1000,0;PU1000,500;PU1000,470;PD2000,500;PU1970,500;",
                 ""},
        PlotCase{"DragKnifeRightAngleCornerAndOpenEnd",
                 [](JobRecord& j, PcRecord&, SmRecord& sm) {
                   j.header->set(hdr::decimals, int16_t{2});
                   sm.smGiven = 1;
                   sm.smCount = 25;
                   sm.smValue = 0.5;
                 },
                 {{{{'M', 0, 0}, {'L', 1000, 0}, {'L', 1000, 1000}, {'M', 3000, 3000}}}},
                 "PU0.00,0.00;PD1000.00,0.00;PD1025.00,0.00;PD1017.68,17.68;PD1000.00,25.00;"
                 "PD1000.00,1000.00;PD1000.00,1025.00;PU3000.00,3000.00;",
                 ""},
        PlotCase{"DragKnifeClosedFigureTurnsIntoTheFirstSide",
                 [](JobRecord&, PcRecord&, SmRecord& sm) {
                   sm.smGiven = 1;
                   sm.smCount = 25;
                   sm.smValue = 0.5;
                 },
                 {{SquareThen(1000, {'M', 3000, 3000})}},
                 "PU0,0;PD1000,0;PD1025,0;PD1017,17;PD1000,25;PD1000,1000;"
                 "PD1000,1025;PD982,1017;PD975,1000;PD0,1000;"
                 "PD-25,1000;PD-17,982;PD0,975;PD0,0;"
                 "PD0,-25;PD17,-17;PD25,0;PD25,0;PD50,0;PU3000,3000;",
                 ""},
        PlotCase{"DashedCut500Gap200OnALineOf1600",
                 [](JobRecord&, PcRecord& pc, SmRecord&) {
                   pc.pcGiven = 1;
                   pc.pcDistance1 = 500;
                   pc.pcDistance2 = 200;
                   pc.pcAngle = 0.5;
                 },
                 {{{{'M', 0, 0}, {'L', 1600, 0}}}},
                 "PU0,0;PD500,0;PU700,0;PD1200,0;PU1400,0;PD1600,0;",
                 "PD"},
        PlotCase{"DashedPointMarks",
                 [](JobRecord&, PcRecord& pc, SmRecord&) {
                   pc.pcGiven = 1;
                   pc.pcMode = 1;
                   pc.pcDistance1 = 500;
                   pc.pcDistance2 = 200;
                 },
                 {{{{'M', 0, 0}, {'L', 500, 0}}}},
                 "PU0,0;PD0,0;PU0,0;PU200,0;PD200,0;PU200,0;PU400,0;PD400,0;PU400,0;PU500,0;",
                 "PD"},
        PlotCase{"DashedCrossMarks",
                 [](JobRecord&, PcRecord& pc, SmRecord&) {
                   pc.pcGiven = 1;
                   pc.pcMode = 2;
                   pc.pcDistance2 = 1000;
                 },
                 {{{{'M', 100, 100}, {'L', 600, 100}}}},
                 "PU100,100;PU90,110;PD110,90;PU90,90;PD110,110;PU600,100;",
                 "PD"},
        PlotCase{"DashedSquareMarks",
                 [](JobRecord&, PcRecord& pc, SmRecord&) {
                   pc.pcGiven = 1;
                   pc.pcMode = 3;
                   pc.pcDistance2 = 1000;
                 },
                 {{{{'M', 100, 100}, {'L', 600, 100}}}},
                 "PU100,100;PU90,110;PD110,110;PD110,90;PD90,90;PD90,110;PU600,100;",
                 "PD"},
        PlotCase{"DashedCornerRestartsWithACut",
                 [](JobRecord&, PcRecord& pc, SmRecord&) {
                   pc.pcGiven = 1;
                   pc.pcDistance1 = 500;
                   pc.pcDistance2 = 200;
                   pc.pcAngle = 0.5;
                 },
                 // the first line ends 100 into a gap; the corner cuts at once
                 {{{{'M', 0, 0}, {'L', 600, 0}, {'L', 600, 600}}}},
                 "PU0,0;PD500,0;PU600,0;PD600,500;PU600,600;",
                 ""},
        PlotCase{"LayoutFramePathsAreSkipped",
                 [](JobRecord&, PcRecord&, SmRecord&) {},
                 {{{{'M', 0, 0}, {'L', 5000, 0}}, 'M'}, {{{'M', 10, 10}, {'L', 20, 10}}}},
                 "PU10,10;PD20,10;",
                 ""},
        PlotCase{"AtOneSendsThePenDownWordBeforeAFirstLine",
                 [](JobRecord& j, PcRecord&, SmRecord&) { j.settings.atValue = 1; },
                 {{{{'L', 100, 0}, {'L', 200, 0}}}, {{{'L', 300, 0}}}},
                 "PD;PD100,0;PD200,0;PD300,0;",
                 ""},
        PlotCase{"TwoEqualLinePointsGiveOneCommand",
                 [](JobRecord&, PcRecord&, SmRecord&) {},
                 {{{{'M', 0, 0}, {'L', 100, 0}, {'L', 100, 0}, {'L', 100, 50}}}},
                 "PU0,0;PD100,0;PD100,50;",
                 ""}),
    [](const ::testing::TestParamInfo<PlotCase>& info) { return std::string(info.param.name); });

TEST_F(VectorTest, OriginOffsetMovesThePlot) {
  struct {
    float originX, originY;
    uint8_t centreMove;
    int32_t cutAfterPlot, opMode;
    const char* firstMoves;
  } cases[] = {
      {0, 0, 0, 0, 1, "PU10,20;PD110,20;"},
      {1.5f, 2.25f, 0, 0, 1, "PU160,245;PD260,245;"},  // mm to data units
      {0, 0, 1, 1, 1, "PU10,220;PD110,220;"},          // 200 more for the cut after the plot
      {0, 0, 1, 1, 2, "PU10,20;PD110,20;"},            // but not in sheet modes 2 and 3
      {0, 0, 1, 0, 1, "PU10,20;PD110,20;"},
      // a damaged header: NaN is no offset, a huge one stops at 1 km, which
      // the device value limit then holds
      {0, std::nanf(""), 0, 0, 1, "PU10,20;"},
      {0, 1e30f, 0, 0, 1, "PU10,9999999;"},
  };
  for (auto& c : cases) {
    dev().received.clear();
    job().penState = 'X';
    HeaderBlock& h = *job().header;
    h.set(hdr::originX, c.originX);
    h.set(hdr::originY, c.originY);
    h.set(hdr::centreMoveOn, c.centreMove);
    job().cutAfterPlot = c.cutAfterPlot;
    job().settings.opMode = c.opMode;
    FreePaths(plot_);
    ASSERT_EQ(Output({{{{'M', 10, 20}, {'L', 110, 20}}}}), 1);
    const std::string expected = c.firstMoves;
    EXPECT_EQ(vt::FirstDifference(MovesLike(expected), expected), "")
        << c.originX << " " << c.originY << ": " << Stream();
  }
}

// A plot whose only path has no point keeps its box's start values: they
// once reached the feed as a move to -9999999. It sends no move and no feed,
// on the roll and on single sheets.
TEST_F(VectorTest, AnEmptyPlotSendsNoMoveAndNoFeed) {
  for (int16_t sheetMode : {int16_t{0}, int16_t{1}}) {
    dev().received.clear();
    job().penState = 'X';
    job().header->set(hdr::sheetMode, sheetMode);
    job().settings.opMode = 1;
    FreePaths(plot_);
    ASSERT_EQ(Output({vt::PathSpec{}}), 1);
    const std::string s = Stream();
    EXPECT_EQ(s.find("PU"), std::string::npos) << sheetMode << ": " << s;
    EXPECT_EQ(s.find("PD"), std::string::npos) << sheetMode << ": " << s;
    EXPECT_EQ(s.find("9999999"), std::string::npos) << sheetMode << ": " << s;
  }
}

TEST_F(VectorTest, DashRunCarriesTheCutIntoTheNextLine) {
  PcRecord& pc = *gRecords->pc;
  pc.pcGiven = 1;
  pc.pcDistance1 = 500;
  pc.pcDistance2 = 200;
  pc.pcAngle = 0.5;
  ASSERT_EQ(EmitMove(0, 0, 'U'), 1);
  ASSERT_EQ(EmitMove(1600, 0, 'D'), 1);
  EXPECT_EQ(job().dashRun, 200.0) << "1600 ends 200 into a cut";
  EXPECT_EQ(pc.pcState, 1);
  // The straight continuation cuts the 300 left of that cut first.
  ASSERT_EQ(EmitMove(2000, 0, 'D'), 1);
  EXPECT_EQ(job().dashRun, 100.0);
  EXPECT_EQ(pc.pcState, 0);
  const std::string expected =
      "PU0,0;PD500,0;PU700,0;PD1200,0;PU1400,0;PD1600,0;PD1900,0;PU2000,0;";
  EXPECT_EQ(vt::FirstDifference(Stream(), expected), "");
  // A pen-up move starts the next line with a whole cut.
  ASSERT_EQ(EmitMove(0, 100, 'U'), 1);
  EXPECT_EQ(job().dashRun, 0.0);
  EXPECT_EQ(pc.pcState, 1);
}

TEST_F(VectorTest, DashedLengthsOfZeroDoNotLoop) {
  PcRecord& pc = *gRecords->pc;
  pc.pcGiven = 1;
  pc.pcDistance1 = 0;
  pc.pcDistance2 = 0;
  ASSERT_EQ(EmitMove(0, 0, 'U'), 1);
  ASSERT_EQ(EmitMove(1000, 0, 'D'), 1);
  const std::string s = Stream();
  EXPECT_NE(s.find("PD1000,0;"), std::string::npos) << s;
  EXPECT_LT(s.size(), 100u) << s;
}

// ---- curves ----

TEST_F(VectorTest, ModeTwoSplitsAShortCurveIntoChordsBySegmentLength) {
  job().settings.bhMode = 2;
  // control polygon 200 + 300 + 200 = 700, segment 120: trunc(700/120) x 3
  ASSERT_EQ(Output({{{{'M', 0, 0}, {'C', 0, 200, 300, 200, 300, 0}}}}), 1);
  const std::string s = Stream();
  size_t from = s.find("PU0,0;");
  ASSERT_NE(from, std::string::npos) << s;
  std::vector<std::string> cuts;
  for (size_t at = s.find("PD", from); at != std::string::npos; at = s.find("PD", at + 1)) {
    cuts.push_back(s.substr(at, s.find(';', at) - at));
  }
  ASSERT_EQ(cuts.size(), 15u) << s;
  EXPECT_EQ(cuts[0], "PD4,37") << "B(1/15) = (3.82, 37.33), rounded";
  EXPECT_EQ(cuts[14], "PD300,0") << "the last chord ends at the curve's end";
  EXPECT_EQ(job().currentX, 300.0);
}

// Option IC around a run of 15 chords (mode 2) and before a fitted curve.
// The chords end at B(i/15) of the curve (0,0) (0,200) (300,200) (300,0),
// rounded: x = 900t^2 - 600t^3, y = 600t - 600t^2.
struct CurveNameCase {
  const char* name;
  int mode;
  int icValue;
  const char* before;  // after the first move
  const char* word;    // of the first 13 chords ("" for the fitted curve)
  const char* last;    // of the last two chords
  const char* after;
};

class VectorCurveNames : public VectorTest, public ::testing::WithParamInterface<CurveNameCase> {};

TEST_P(VectorCurveNames, MarkTheCurveWithTheNamesOfOptionIc) {
  const CurveNameCase& c = GetParam();
  DeviceSettings& s = job().settings;
  s.bhMode = c.mode;
  std::strcpy(s.bhName, "AA");
  s.icGiven = 1;
  s.icValue = c.icValue;
  std::strcpy(s.icName1, "PK");
  std::strcpy(s.icName2, "PL");
  ASSERT_EQ(Output({{{{'M', 0, 0}, {'C', 0, 200, 300, 200, 300, 0}, {'L', 300, 500}}}}), 1);
  std::string expected = std::string("PU0,0;") + c.before;
  for (int i = 1; *c.word && i <= 15; ++i) {
    const double t = i / 15.0;
    const int x = static_cast<int>(900 * t * t - 600 * t * t * t + 0.5);
    const int y = static_cast<int>(600 * t - 600 * t * t + 0.5);
    expected += (i >= 14 ? c.last : c.word) + std::to_string(x) + "," + std::to_string(y) + ";";
  }
  expected += c.after;
  EXPECT_EQ(vt::FirstDifference(MovesLike(expected), expected), "") << Stream();
  EXPECT_EQ(job().useCurvePenDown, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VectorCurveNames,
    ::testing::Values(CurveNameCase{"LinesAroundTheChords", 2, 0, "PK;", "PD", "PD",
                                    "PL;PD300,500;"},
                      CurveNameCase{"ChordsWithTheirOwnWordsTheLastTwoWithTheSecond", 2, 1, "",
                                    "PK", "PL", "PD300,500;"},
                      CurveNameCase{"PenDownLineBeforeAFittedCurve", 1, 2, "PK;AA ", "", "", ""}),
    [](const ::testing::TestParamInfo<CurveNameCase>& info) {
      return std::string(info.param.name);
    });

struct ChordCountCase {
  int mode;
  std::vector<Pt> curve;  // from (0, 0)
  int chords;
};

class VectorChordCounts : public VectorTest,
                          public ::testing::WithParamInterface<ChordCountCase> {};

TEST_P(VectorChordCounts, PicksTheChordCountByPolygonLength) {
  job().settings.bhMode = GetParam().mode;
  job().header->set(hdr::segmentLength, int16_t{100});
  std::vector<Pt> points = {{'M', 0, 0}};
  points.insert(points.end(), GetParam().curve.begin(), GetParam().curve.end());
  ASSERT_EQ(EmitMove(0, 0, 'U'), 1);
  plot_ = vt::MakePlot({{points}});
  ASSERT_EQ(OutputPlot(plot_, 0), 1);
  const std::string s = Stream();
  const size_t from = s.find("PU0,0;");
  int cuts = 0;
  for (size_t at = s.find("PD", from); at != std::string::npos; at = s.find("PD", at + 1)) ++cuts;
  EXPECT_EQ(cuts, GetParam().chords) << s;
}

INSTANTIATE_TEST_SUITE_P(Modes, VectorChordCounts,
                         ::testing::Values(
                             // mode 2, polygon 600: trunc(6) x 4
                             ChordCountCase{2, {{'C', 0, 200, 200, 200, 200, 0}}, 24},
                             // mode 0, polygon 450 (< 500): trunc(4.5) x 3
                             ChordCountCase{0, {{'C', 0, 150, 150, 150, 150, 0}}, 12},
                             // mode 0, polygon 700: trunc(7) x 2
                             ChordCountCase{0, {{'C', 0, 200, 300, 200, 300, 0}}, 14},
                             // mode 0, polygon 1200: trunc(12)
                             ChordCountCase{0, {{'C', 0, 400, 400, 400, 400, 0}}, 12},
                             // mode 0, a straight curve is one line
                             ChordCountCase{0, {{'C', 100, 0, 200, 0, 300, 0}}, 1},
                             // polygon below one segment: one line to the end
                             ChordCountCase{5, {{'C', 0, 20, 20, 20, 20, 0}}, 1}));

TEST_F(VectorTest, AdaptiveChordsStayWithinTheToleranceAndEndAtTheCurveEnd) {
  job().settings.bhMode = 2;
  job().settings.bhValue = 5;
  // control polygons far above 800: adaptive
  const int32_t curves[][6] = {
      {0, 3000, 4000, 3000, 4000, 0},     // an arch
      {0, 3000, 4000, -3000, 4000, 0},    // an S: its middle lies on the chord
      {6000, 4000, -2000, 4000, 800, 0},  // a loop
  };
  for (const auto& k : curves) {
    dev().received.clear();
    FreePaths(plot_);
    ASSERT_EQ(Output({{{{'M', 0, 0}, {'C', k[0], k[1], k[2], k[3], k[4], k[5]}}}}), 1);
    const std::string s = Stream();
    vt::Polyline pts;
    for (size_t at = s.find("PU0,0;"); at != std::string::npos; at = s.find("PD", at + 1)) {
      double x, y;
      if (std::sscanf(s.c_str() + at + 2, "%lf,%lf", &x, &y) == 2) pts.push_back({x, y});
    }
    ASSERT_GE(pts.size(), 3u) << s;
    EXPECT_EQ(pts.back(), std::make_pair(double(k[4]), double(k[5]))) << "ends at the curve's end";
    // the curve, sampled densely, against the chords
    const CubicCoefficients c = BezierCoefficients(0, 0, k[0], k[1], k[2], k[3], k[4], k[5]);
    double worst = 0;
    for (int i = 0; i <= 4000; ++i) {
      const double t = i / 4000.0;
      const double x = c.ax[0] + t * (c.ax[1] + t * (c.ax[2] + t * c.ax[3]));
      const double y = c.ay[0] + t * (c.ay[1] + t * (c.ay[2] + t * c.ay[3]));
      worst = std::max(worst, vt::DistanceToPolyline(x, y, pts));
    }
    EXPECT_LE(worst, 5.0 * 1.5) << "largest deviation of the curve " << k[0] << "," << k[1] << " "
                                << k[2] << "," << k[3] << " from its chords";
  }
}

TEST_F(VectorTest, RelativeBackStepInsideAPathKeepsTheSumOfMoves) {
  job().header->set(hdr::relative, int16_t{1});
  job().settings.bsGiven = 1;
  job().settings.bsValue = 30;
  ASSERT_EQ(EmitMove(0, 0, 'U'), 1);
  ASSERT_EQ(EmitMove(1000, 0, 'D'), 1);
  ASSERT_EQ(EmitMove(1000, 500, 'U'), 1);  // lift, then step back 30 towards the cut
  ASSERT_EQ(EmitMove(2000, 500, 'D'), 1);
  const std::string s = Stream();
  double sumX = 0, sumY = 0;
  for (size_t at = s.find('P'); at != std::string::npos; at = s.find('P', at + 1)) {
    double x, y;
    if (std::sscanf(s.c_str() + at + 2, "%lf,%lf", &x, &y) == 2) sumX += x, sumY += y;
  }
  EXPECT_EQ(sumX, 2000.0) << s;
  EXPECT_EQ(sumY, 500.0) << "the device ends where the last move asked: " << s;
  EXPECT_NE(s.find("PU0,-30;"), std::string::npos) << s;
}

// A quarter circle of radius 1000 around the origin whose handles are `first`
// and 552 long: the fitter's single-arc shortcut takes it. With a longer first
// handle the arc's radius fits only its start, and the command alone would
// stop about 20 units short of (0, 1000).
struct ArcEndCase {
  int32_t first;
  bool closingMove;
};

class VectorArcEnds : public VectorTest, public ::testing::WithParamInterface<ArcEndCase> {};

TEST_P(VectorArcEnds, AnArcThatStopsShortIsFollowedByAMoveToItsEnd) {
  DeviceSettings& s = job().settings;
  s.bhMode = 1;
  std::strcpy(s.bhName, "AA");
  const int32_t k1 = GetParam().first;
  ASSERT_EQ(Output({{{{'M', 1000, 0}, {'C', 1000, k1, 552, 1000, 0, 1000}, {'L', 0, 2000}}}}), 1);
  const std::string st = Stream();
  const size_t arc = st.find("AA ");
  ASSERT_NE(arc, std::string::npos) << st;
  EXPECT_EQ(st.find("AA ", arc + 1), std::string::npos) << "one arc: " << st;
  const std::string next = st.substr(st.find(';', arc) + 1);
  const std::string expected = GetParam().closingMove ? "PD0,1000;PD0,2000;" : "PD0,2000;";
  EXPECT_EQ(next.substr(0, expected.size()), expected) << st;
}

INSTANTIATE_TEST_SUITE_P(Handles, VectorArcEnds,
                         ::testing::Values(ArcEndCase{552, false}, ArcEndCase{560, true}));

// Curves whose chord deviation never drops below a tolerance of 0.001 even at
// the half step: the refinement must still end, and at the curve's end.
TEST_F(VectorTest, AdaptiveRefinementEndsForAnyTolerance) {
  const double curves[][8] = {
      {0, 0, 30000, 30000, -30000, 30000, 900, 0},  // a loop
      {0, 0, 20000, 0, 0, 0, 20000, 0},             // a cusp on a line
      {0, 0, 0, 5000, 5000, 5000, 5000, 0},         // an arch
  };
  for (const auto& b : curves) {
    for (double tolerance : {0.0, 0.001, 1e9}) {
      dev().received.clear();
      job().settings.bhValue = tolerance;
      job().penState = 'X';
      ASSERT_EQ(EmitMove(b[0], b[1], 'U'), 1);
      EmitBezierAdaptive(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
      const std::string s = Stream();
      const std::string end = "PD" + std::to_string(static_cast<int>(b[6])) + "," +
                              std::to_string(static_cast<int>(b[7])) + ";";
      ASSERT_GE(s.size(), end.size());
      EXPECT_EQ(s.substr(s.size() - end.size()), end) << "tolerance " << tolerance;
      EXPECT_EQ(job().currentX, b[6]);
    }
  }
}

TEST(VectorGeometry, BezierCoefficientsAndChordDeviation) {
  const CubicCoefficients c = BezierCoefficients(0, 0, 0, 200, 300, 200, 300, 0);
  EXPECT_EQ(c.ax[0], 0.0);
  EXPECT_EQ(c.ax[1], 0.0);
  EXPECT_EQ(c.ax[2], 900.0);
  EXPECT_EQ(c.ax[3], -600.0);
  EXPECT_EQ(c.ay[1], 600.0);
  EXPECT_EQ(c.ay[2], -600.0);
  EXPECT_EQ(c.ay[3], 0.0);
  struct {
    double ta, tb, expected;
  } cases[] = {
      {0, 1, 150},    // B(0.5) = (150, 150) above the chord (0,0)-(300,0)
      {0.5, 0.5, 0},  // Pa = Pb
      {0, 0.5, 0},    // computed below
  };
  for (auto& k : cases) {
    const double pax = c.ax[0] + k.ta * (c.ax[1] + k.ta * (c.ax[2] + k.ta * c.ax[3]));
    const double pay = c.ay[0] + k.ta * (c.ay[1] + k.ta * (c.ay[2] + k.ta * c.ay[3]));
    const double pbx = c.ax[0] + k.tb * (c.ax[1] + k.tb * (c.ax[2] + k.tb * c.ax[3]));
    const double pby = c.ay[0] + k.tb * (c.ay[1] + k.tb * (c.ay[2] + k.tb * c.ay[3]));
    double expected = k.expected;
    if (k.ta == 0 && k.tb == 0.5) {
      // B(0.25) = (46.875, 112.5) from the line (0,0)-(150,150)
      expected = std::fabs(46.875 - 112.5) / std::sqrt(2.0);
    }
    EXPECT_NEAR(ChordDeviation(c, pax, pay, pbx, pby, k.ta, k.tb), expected, 1e-9)
        << k.ta << ".." << k.tb;
  }
}

// ---- single moves: repeat filter, emMode 1, third axis ----

TEST_F(VectorTest, RepeatFilterDropsOnlyTrueRepeats) {
  EXPECT_EQ(EmitMove(100, 0, 'U'), 1);
  EXPECT_EQ(EmitMove(100, 0, 'U'), 1);  // same pen, same place: nothing
  EXPECT_EQ(EmitMove(200, 0, 'D'), 1);
  EXPECT_EQ(EmitMove(200, 0, 'D'), 1);  // nothing
  EXPECT_EQ(EmitMove(200, 0, 'U'), 1);  // the pen changes: sent
  EXPECT_EQ(vt::FirstDifference(Stream(), "PU100,0;PD200,0;PU200,0;"), "");
}

TEST_F(VectorTest, EmModeOneLiftsAtTheOriginOncePerRun) {
  job().settings.emMode = 1;
  job().penState = 'D';
  EXPECT_EQ(EmitMove(0, 0, 'U'), 1);  // the first lift at the origin is sent
  EXPECT_EQ(job().originLiftSent, 1);
  EXPECT_EQ(EmitMove(0, 0, 'D'), 1);
  job().firstPenDown = 0;
  EXPECT_EQ(EmitMove(0, 0, 'U'), 1);  // dropped from now on
  EXPECT_EQ(job().firstPenDown, 1) << "a dropped lift asks for a new pen-down word";
  EXPECT_EQ(EmitMove(300, 0, 'D'), 1);
  EXPECT_EQ(EmitMove(300, 0, 'U'), 1);  // dropped
  EXPECT_EQ(vt::FirstDifference(Stream(), "PU0,0;PD0,0;PD300,0;"), "");
}

TEST_F(VectorTest, ThirdAxisSendsPenChangesInPlace) {
  DeviceSettings& s = job().settings;
  s.threeD = 1;
  std::strcpy(s.penUpTail3D, ",5;");
  std::strcpy(s.penDownTail3D, ",0;");
  EXPECT_EQ(EmitMove(0, 0, 'U'), 1);
  EXPECT_EQ(EmitMove(100, 0, 'D'), 1);
  EXPECT_EQ(EmitMove(200, 0, 'D'), 1);
  EXPECT_EQ(EmitMove(200, 0, 'U'), 1);  // the lift is sent in place and ends the move
  EXPECT_EQ(EmitMove(200, 0, 'U'), 1);  // nothing more
  EXPECT_EQ(EmitMove(300, 50, 'U'), 1);
  EXPECT_EQ(job().lastPen3D, 'U');
  EXPECT_EQ(
      vt::FirstDifference(Stream(), "PU0,0,5;PD0,0,0;PD100,0,0;PD200,0,0;PU200,0,5;PU300,50,5;"),
      "");
}

TEST_F(VectorTest, DragKnifeCornerOnAnExactReversalGoesRoundTheSide) {
  SmRecord& sm = *gRecords->sm;
  sm.smGiven = 1;
  sm.smCount = 100;
  sm.smValue = 0.5;
  job().header->set(hdr::decimals, int16_t{2});
  struct {
    double angle;
    const char* expected;
  } cases[] = {
      {3.14159265358979, "PD1100.00,500.00;PD1000.00,400.00;PD900.00,500.00;"},
      {-3.14159265358979, "PD1100.00,500.00;PD1000.00,600.00;PD900.00,500.00;"},
  };
  for (auto& c : cases) {
    dev().received.clear();
    ASSERT_EQ(DragKnifeCorner(1000, 500, 1, 0, -1, 0, c.angle), 1);
    EXPECT_EQ(vt::FirstDifference(Stream(), c.expected), "") << "angle " << c.angle;
  }
}

TEST_F(VectorTest, DragKnifeReversalInAPathStaysFinite) {
  SmRecord& sm = *gRecords->sm;
  sm.smGiven = 1;
  sm.smCount = 25;
  sm.smValue = 0.5;
  ASSERT_EQ(Output({{{{'M', 0, 0}, {'L', 1000, 0}, {'L', 0, 0}}}}), 1);
  const std::string s = Stream();
  EXPECT_EQ(s.find("nan"), std::string::npos) << s;
  EXPECT_NE(s.find("PD1025,0;"), std::string::npos) << s;
  EXPECT_NE(s.find("PD975,0;"), std::string::npos) << s;
}

// ---- the walk: busy ticks, cancel, failures ----

TEST_F(VectorTest, EveryPointTicksAndACancelEndsThePlotAfterThePath) {
  static int ticks;
  ticks = 0;
  // The cancel comes with the tick of the last point, a repeat that sends
  // nothing: only the check after the path can see it.
  RegisterWindowClass("VectorCancelOwner",
                      [](WindowHandle, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
                        if (msg == kMsgCommand && w == 333 && ++ticks == 4) {
                          gRecords->app->cancelJob = 1;
                        }
                        return 0;
                      });
  app().ownerWindow = CreateHiddenWindow("VectorCancelOwner", "owner");
  EXPECT_EQ(Output({{{{'M', 0, 0}, {'L', 100, 0}, {'L', 100, 100}, {'L', 100, 100}}},
                    {{{'M', 500, 500}, {'L', 600, 500}}}}),
            0);
  EXPECT_EQ(ticks, 4) << "one tick per point of the first path, none after the cancel";
  app().cancelJob = 0;  // lets the test flush what was sent
  const std::string s = Stream();
  EXPECT_NE(s.find("PU0,0;PD100,0;PD100,100;"), std::string::npos) << s;
  EXPECT_EQ(s.find("500,500"), std::string::npos) << "the next path is not started: " << s;
}

TEST_F(VectorTest, BusyTickBeforeEveryPointOfEveryPath) {
  int* ticks = WatchBusyTicks();
  ASSERT_EQ(Output({{{{'M', 0, 0}, {'L', 100, 0}, {'C', 100, 50, 50, 100, 0, 100}}},
                    {{{'M', 0, 0}, {'L', 5000, 0}}, 'M'},
                    {{{'M', 500, 500}, {'L', 600, 500}}}}),
            1);
  EXPECT_EQ(*ticks, 5) << "3 + 2 points; the layout frame's points are skipped";
}

TEST_F(VectorTest, AFailedMoveEndsThePlot) {
  port().bufferSize = 1;  // every line goes out at once
  MakeSerialBuffer();
  ASSERT_EQ(EmitMove(0, 0, 'U'), 1);
  dev().refuseWrites = -1;
  app().cancelJob = 1;  // the refused write is not retried for ever
  EXPECT_EQ(EmitMove(100, 0, 'D'), 0);
}

}  // namespace

// Arc commands of every curve mode, chords beyond the arc limit and straight
// pieces, as the bytes that reach a scripted serial device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/arc_emit.h"
#include "tests/output_test_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// EmitMove stands in for the vector output here: the pen-down moves of
// straight pieces, chords and mode 7 are checked as points.
struct Move {
  double x, y;
  char pen;
};
// Every EmitMove call is recorded here; SetUp and the cases clear it.
std::vector<Move> gMoves;
// What EmitMove returns, so a test can see that result passed back from EmitArcs.
int gMoveResult = 1;

}  // namespace

// Replaces the vector output for this binary: besides recording the point, it sets the job's
// current position, which the position checks after chords and mode 7 rely on.
int EmitMove(double x, double y, char pen) {
  gMoves.push_back({x, y, pen});
  gRecords->job->currentX = x;
  gRecords->job->currentY = y;
  return gMoveResult;
}

namespace {

std::string Text(const fake::Bytes& b) { return std::string(b.begin(), b.end()); }

ArcRecord Arc(double cx, double cy, double r, double ex, double ey, double sweep) {
  // The last field is the clockwise flag, 1 exactly when the sweep is negative.
  return {cx, cy, r, ex, ey, sweep, sweep < 0 ? 1 : 0};
}

class ArcEmitTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_EQ(OpenFamily(0), 1);
    gMoves.clear();
    gMoveResult = 1;
    SetHeaderText(hdr::separator, ",");
    SetHeaderText(hdr::terminator, ";");
    job().deviceScale = 1.0;
    // Modes 8 and 9 write bhName1 for counter-clockwise arcs and bhName2 for clockwise ones.
    SetName(job().settings.bhName, "AA");
    SetName(job().settings.bhName1, "G3");
    SetName(job().settings.bhName2, "G2");
    // The arc limit starts off, so each arc is written as a command unless a test turns it on.
    job().settings.alGiven = 0;
  }
  void TearDown() override {
    CloseOutput();
    OutputTest::TearDown();
  }
  void SetHeaderText(hdr::Text field, const char* s) {
    std::memset(job().header->text(field), 0, field.size);
    std::strncpy(job().header->text(field), s, field.size - 1);
  }
  // Zero-fills all ten bytes and copies at most nine, so the name is always terminated.
  static void SetName(char (&field)[10], const char* s) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, s, sizeof field - 1);
  }
  void At(double x, double y) {
    // Only the current position is set here; the engine fixture also sets the previous one.
    job().currentX = x;
    job().currentY = y;
  }
  // What the device received so far, the buffered rest sent first.
  std::string Sent() {
    EXPECT_EQ(WriteCommByte(nullptr, 0, 1), 1);
    return Text(dev().received);
  }
  ArcBuffer arcs_{};
};

// beforeX is the text written before the end point in modes 8 and 9, relative 1 turns on the
// header's relative flag, and scale goes into deviceScale.
struct LineCase {
  const char* name;
  int32_t mode;
  double startX, startY;
  ArcRecord arc;
  const char* beforeX;
  int16_t decimals;
  int16_t relative;
  double scale;
  const char* expected;
};

TEST_F(ArcEmitTest, EveryModeWritesItsLine) {
  const ArcRecord ccwQuarter = Arc(0, 0, 1000, 0, 1000, kPi / 2);
  const ArcRecord cwQuarter = Arc(0, 0, 1000, 0, -1000, -kPi / 2);
  const ArcRecord fromSouth = Arc(0, 0, 1000, 1000, 0, kPi / 2);
  const LineCase cases[] = {
      {"1 centre, angle, flag", 1, 1000, 0, ccwQuarter, "", 0, 0, 1, "AA 0,0,90.000,1;"},
      {"1 clockwise", 1, 1000, 0, cwQuarter, "", 0, 0, 1, "AA 0,0,-90.000,1;"},
      {"1 relative centre", 1, 1000, 0, ccwQuarter, "", 0, 1, 1, "AA -1000,0,90.000,1;"},
      {"6 centre and angle", 6, 1000, 0, ccwQuarter, "", 0, 0, 1, "AA 0,0,90.000;"},
      {"6 clockwise", 6, 1000, 0, cwQuarter, "", 0, 0, 1, "AA 0,0,-90.000;"},
      {"6 scaled, two decimals", 6, 1000, 0, Arc(333, -12.5, 1000, 0, 1000, kPi / 2), "", 2, 0,
       0.254, "AA 84.58,-3.18,90.000;"},
      {"3 radius and angles", 3, 1000, 0, ccwQuarter, "", 0, 0, 1, "AA 1000,0.000,90.000;"},
      {"3 start below: angle never negative", 3, 0, -1000, fromSouth, "", 0, 0, 1,
       "AA 1000,270.000,90.000;"},
      {"3 clockwise", 3, 1000, 0, cwQuarter, "", 0, 0, 1, "AA 1000,0.000,-90.000;"},
      {"3 one decimal", 3, 1000, 0, ccwQuarter, "", 1, 0, 0.4, "AA 400.0,0.000,90.000;"},
      {"7 as 3", 7, 1000, 0, ccwQuarter, "", 0, 0, 1, "AA 1000,0.000,90.000;"},
      {"4 fixed line", 4, 1000, 0, ccwQuarter, "", 0, 0, 1,
       "O 0.000 0.000 1000.000 0.000 1000.000 +\r\n"},
      {"4 clockwise, scaled", 4, 1000, 0, cwQuarter, "", 2, 1, 0.5,
       "O 0.000 0.000 500.000 0.000 -500.000 -\r\n"},
      {"8 absolute centre", 8, 1000, 0, ccwQuarter, "X", 0, 0, 1, "G3X0,1000I0J0;"},
      {"8 clockwise takes the second name", 8, 1000, 0, cwQuarter, "X", 0, 0, 1,
       "G2X0,-1000I0J0;"},
      {"9 centre from the start", 9, 1000, 0, ccwQuarter, "X", 0, 0, 1, "G3X0,1000I-1000J0;"},
      {"9 off-origin centre", 9, 700, 300, Arc(200, 300, 500, 200, 800, kPi / 2), " ", 0, 0, 1,
       "G3 200,800I-500J0;"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    dev().received.clear();
    job().settings.bhMode = c.mode;
    job().header->set(hdr::decimals, c.decimals);
    job().header->set(hdr::relative, c.relative);
    SetHeaderText(hdr::beforeX, c.beforeX);
    job().deviceScale = c.scale;
    At(c.startX, c.startY);
    gMoves.clear();
    arcs_.slot[2] = c.arc;
    EXPECT_EQ(EmitArcs(2, 1, kPieceArcs, arcs_, nullptr), 1);
    EXPECT_EQ(Sent(), c.expected);
    // Every mode leaves the position at the arc's end.
    EXPECT_EQ(job().currentX, c.arc.endX);
    EXPECT_EQ(job().currentY, c.arc.endY);
    // Only mode 7 calls EmitMove, once, pen down to the arc's end; the other modes must not move
    // through it.
    if (c.mode == 7) {
      ASSERT_EQ(gMoves.size(), 1u) << "mode 7 follows its command with a move to the end";
      EXPECT_EQ(gMoves[0].x, c.arc.endX);
      EXPECT_EQ(gMoves[0].y, c.arc.endY);
      EXPECT_EQ(gMoves[0].pen, 'D');
    } else {
      EXPECT_TRUE(gMoves.empty());
    }
  }
}

// The compact form (option CF, second field 1): the sweep with the decimals
// that keep the end within half a unit, no trailing zeros, and mode 1's chord
// angle only where the device's default 5 degree chords would sag by more
// than a device step (or half the tolerance).
struct CompactCase {
  const char* name;
  int32_t mode;
  double radius, sweep;
  double scale, tolerance;
  const char* expected;
};

// Default 5° chords sag r(1 - cos 2.5°): 0.95 at radius 1000, under half of tolerance 2, so no
// chord angle; 9.5 at 10000, so ",1" follows; at tolerance 1 half is 0.5, so radius 1000 needs it
// too; at scale 0.4, radius 2000 sags 1.9, under half of 4.
TEST_F(ArcEmitTest, CompactFormWritesOnlyWhatTheToleranceNeeds) {
  const CompactCase cases[] = {
      {"small radius: no decimals, default chords", 1, 50, kPi / 2, 1, 2, "AA0,0,90;"},
      {"10 mm: two decimals, default chords sag 0.95", 1, 1000, 0.6, 1, 2, "AA0,0,34.38;"},
      {"trailing zeros go", 1, 1000, kPi / 2, 1, 2, "AA0,0,90;"},
      {"100 mm: three decimals, chord angle named", 1, 10000, 0.6, 1, 2, "AA0,0,34.377,1;"},
      {"coarse device step lets the default chords do", 1, 2000, kPi / 2, 0.4, 4,
       "AA0,0,90;"},
      {"a tight tolerance asks for the chord angle", 1, 1000, kPi / 2, 1, 1, "AA0,0,90,1;"},
      {"clockwise", 1, 50, -kPi / 2, 1, 2, "AA0,0,-90;"},
      {"mode 6 has no chord angle", 6, 10000, 0.6, 1, 2, "AA0,0,34.377;"},
  };
  job().header->set(hdr::decimals, int16_t{0});
  job().header->set(hdr::relative, int16_t{0});
  job().settings.cfArcForm = 1;
  for (const CompactCase& c : cases) {
    SCOPED_TRACE(c.name);
    dev().received.clear();
    job().settings.bhMode = c.mode;
    job().settings.bhValue = c.tolerance;
    job().deviceScale = c.scale;
    // Each arc starts at angle 0 on the x axis and ends at its sweep.
    At(c.radius, 0);
    arcs_.slot[2] = Arc(0, 0, c.radius, c.radius * std::cos(c.sweep), c.radius * std::sin(c.sweep),
                        c.sweep);
    EXPECT_EQ(EmitArcs(2, 1, kPieceArcs, arcs_, nullptr), 1);
    EXPECT_EQ(Sent(), c.expected);
    // What the command says is what the engine reckons the device draws.
    const double written = WrittenSweep(arcs_.slot[2], c.radius, 0);
    // The angle error in radians times the radius is how far the end moves; it must stay within
    // half a unit.
    EXPECT_LE(std::fabs(written - c.sweep) * c.radius, 0.5);
  }
}

TEST_F(ArcEmitTest, WithoutTheCompactChoiceTheFullFormStays) {
  job().settings.cfArcForm = 0;
  job().settings.bhMode = 1;
  At(50, 0);
  arcs_.slot[2] = Arc(0, 0, 50, 0, 50, kPi / 2);
  EXPECT_EQ(EmitArcs(2, 1, kPieceArcs, arcs_, nullptr), 1);
  EXPECT_EQ(Sent(), "AA 0,0,90.000,1;");
  // The full form keeps three decimals, and WrittenSweep then gives the exact stored sweep.
  EXPECT_DOUBLE_EQ(WrittenSweep(arcs_.slot[2], 50, 0), kPi / 2);
}

TEST_F(ArcEmitTest, TwoSlotsGoOutInOrderEachFromTheEndOfTheLast) {
  job().settings.bhMode = 9;
  SetHeaderText(hdr::beforeX, "X");
  // Y as separator makes the pairs read X0Y1000; the second arc starts at (0,1000) with centre
  // (0,2000), giving I0J1000, and is clockwise, so G2.
  SetHeaderText(hdr::separator, "Y");
  At(1000, 0);
  arcs_.slot[0] = Arc(0, 0, 1000, 0, 1000, kPi / 2);
  arcs_.slot[1] = Arc(0, 2000, 1000, 0, 3000, -kPi);
  EXPECT_EQ(EmitArcs(0, 2, kPieceArcs, arcs_, nullptr), 1);
  EXPECT_EQ(Sent(), "G3X0Y1000I-1000J0;G2X0Y3000I0J1000;");
  EXPECT_EQ(job().currentX, 0);
  EXPECT_EQ(job().currentY, 3000);
}

TEST_F(ArcEmitTest, AnUnknownModeSendsNothingButMovesOn) {
  // Mode 2 has no command form here: nothing is sent, yet the position still moves to the arc end.
  job().settings.bhMode = 2;
  At(1000, 0);
  arcs_.slot[2] = Arc(0, 0, 1000, 0, 1000, kPi / 2);
  EXPECT_EQ(EmitArcs(2, 1, kPieceArcs, arcs_, nullptr), 1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(job().currentY, 1000);
}

TEST_F(ArcEmitTest, AStraightPieceIsOnePenDownMove) {
  job().settings.bhMode = 1;
  At(5, 5);
  arcs_.slot[0] = Arc(1, 2, 3, 77, 88, 1);  // only the second slot's end counts
  arcs_.slot[1] = Arc(9, 9, 9, 400, -250, 1);
  // EmitArcs returns whatever the one pen-down move returned, for success and failure alike.
  for (int result : {1, 0}) {
    gMoves.clear();
    gMoveResult = result;
    EXPECT_EQ(EmitArcs(0, 2, kPieceStraight, arcs_, nullptr), result);
    ASSERT_EQ(gMoves.size(), 1u);
    EXPECT_EQ(gMoves[0].x, 400);
    EXPECT_EQ(gMoves[0].y, -250);
    EXPECT_EQ(gMoves[0].pen, 'D');
  }
  // Straight pieces go only through EmitMove, so no device bytes appear.
  EXPECT_EQ(Sent(), "");
}

// ---- the arc limit ----

TEST_F(ArcEmitTest, AnArcBeyondTheLimitIsDrawnAsChordsAlongIt) {
  struct Case {
    const char* name;
    double sweep;
    int16_t segment;
    int chords;  // arc length over segment length, truncated
  } cases[] = {
      {"quarter", kPi / 2, 1000, 31},                // 31415.9 long
      {"nearly closed", 1.9 * kPi, 1000, 119},       // 119380.5 long, ends 6257 from its start
      {"clockwise half", -kPi, 5000, 12},            // 62831.9 long
      {"shorter than one segment", 0.01, 1000, 1},  // 200 long
  };
  // With the limit on at 10000 and radius 20000, each case goes out as chords and no command; even
  // a 200 long arc, under one segment, gets one chord.
  job().settings.bhMode = 1;
  job().settings.alGiven = 1;
  job().settings.alLimit = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gMoves.clear();
    dev().received.clear();
    job().header->set(hdr::segmentLength, c.segment);
    const double r = 20000;
    At(r, 0);
    arcs_.slot[2] = Arc(0, 0, r, r * std::cos(c.sweep), r * std::sin(c.sweep), c.sweep);
    EXPECT_EQ(EmitArcs(2, 1, kPieceArcs, arcs_, nullptr), 1);
    EXPECT_EQ(Sent(), "") << "no arc command";
    ASSERT_EQ(static_cast<int>(gMoves.size()), c.chords);
    for (size_t k = 0; k < gMoves.size(); ++k) {
      // Chord k ends at the fraction (k+1)/n of the sweep, so the last lands exactly on the arc
      // end.
      const double a = c.sweep * static_cast<double>(k + 1) / c.chords;
      EXPECT_NEAR(gMoves[k].x, r * std::cos(a), 1e-6) << "chord " << k;
      EXPECT_NEAR(gMoves[k].y, r * std::sin(a), 1e-6) << "chord " << k;
      EXPECT_EQ(gMoves[k].pen, 'D');
    }
    EXPECT_EQ(job().currentX, arcs_.slot[2].endX);
    EXPECT_EQ(job().currentY, arcs_.slot[2].endY);
  }
}

TEST_F(ArcEmitTest, WithoutTheLimitEveryArcIsACommand) {
  job().settings.bhMode = 6;
  job().settings.alGiven = 0;
  job().settings.alLimit = 10000;
  At(20000, 0);
  arcs_.slot[2] = Arc(0, 0, 20000, 0, 20000, kPi / 2);
  EXPECT_EQ(EmitArcs(2, 1, kPieceArcs, arcs_, nullptr), 1);
  EXPECT_EQ(Sent(), "AA 0,0,90.000;");
  EXPECT_TRUE(gMoves.empty());
}

TEST_F(ArcEmitTest, ArcExceedsLimitMeasuresFromTheGivenPoint) {
  struct Case {
    double x, y, limit;
    int expected;
  } cases[] = {
      {1000, 0, 999.9, 1}, {1000, 0, 1000, 0}, {0, 0, 0, 0}, {-3000, 4000, 4999, 1}, {-3000, 4000, 5000, 0},
  };
  // Slot 1 has its centre and end at the origin; the call returns 1 only when the given point lies
  // strictly farther than the limit from it: (-3000,4000) is 5000 away, beyond 4999 but not 5000,
  // and (0,0) against limit 0 gives 0.
  arcs_.slot[1] = Arc(0, 0, 1, 0, 0, 1);
  for (const Case& c : cases) {
    job().settings.alLimit = c.limit;
    EXPECT_EQ(ArcExceedsLimit(c.x, c.y, 1, arcs_), c.expected) << c.x << "," << c.y << " limit " << c.limit;
  }
  // A device scale of 0 is replaced by 1.0 by the call.
  job().deviceScale = 0;
  ArcExceedsLimit(0, 0, 1, arcs_);
  EXPECT_EQ(job().deviceScale, 1.0);
}

// ---- a failed send ----

TEST_F(ArcEmitTest, AFailedSendStopsAtThatArc) {
  struct Case {
    const char* name;
    int32_t mode;
    double expectedX, expectedY;  // position afterwards
  } cases[] = {
      {"centre modes keep the start", 1, 1000, 0},
      {"end point modes moved already", 8, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job().settings.bhMode = c.mode;
    // Cleared per case so the flag seen afterwards comes from this call.
    job().arcWriteFailed = 0;
    app().cancelJob = 1;  // the channel refuses everything
    At(1000, 0);
    arcs_.slot[2] = Arc(0, 0, 1000, 0, 1000, kPi / 2);
    arcs_.slot[3] = Arc(0, 2000, 1000, 0, 3000, -kPi);
    // The first arc's send fails, EmitArcs returns 0 and sets arcWriteFailed; centre modes are
    // still at the start (1000,0), while end point modes already stand at the first arc's end
    // (0,1000).
    EXPECT_EQ(EmitArcs(2, 2, kPieceArcs, arcs_, nullptr), 0);
    EXPECT_EQ(job().arcWriteFailed, 1);
    EXPECT_EQ(job().currentX, c.expectedX);
    EXPECT_EQ(job().currentY, c.expectedY);
    // Cancel is lifted so Sent's flush can run and show that nothing of either slot was buffered.
    app().cancelJob = 0;
    EXPECT_EQ(Sent(), "") << "the second slot is not written";
  }
}

// ---- the fitter and the emitter together ----

TEST_F(ArcEmitTest, AFittedCurveBecomesCommandsEndingAtItsEnd) {
  job().settings.bhMode = 9;
  SetHeaderText(hdr::beforeX, "X");
  SetHeaderText(hdr::separator, "Y");
  job().header->set(hdr::decimals, int16_t{2});
  FitInit(job().fit);
  FitSetTolerances(job().fit, 2.0, 0.0001);
  BezierSegment s = {0, 3000, 7000, 10000, 0, 4000, -3000, 500};
  At(0, 0);
  // FitCurve hands each run of fitted arcs to EmitArcs itself; the curve runs from (0,0) to P3
  // (10000,500).
  ASSERT_EQ(FitCurve(job().fit, s, arcs_, EmitArcs), 1);
  EXPECT_NEAR(job().currentX, 10000, 1e-6);
  EXPECT_NEAR(job().currentY, 500, 1e-6);
  const std::string sent = Sent();
  // Every line is a G2 or G3 command; the last one ends at P3.
  size_t lines = 0, pos = 0;
  while (pos < sent.size()) {
    const size_t end = sent.find(';', pos);
    ASSERT_NE(end, std::string::npos) << "unterminated line at offset " << pos;
    const std::string line = sent.substr(pos, end - pos);
    // rfind with position 0 is a starts-with test.
    EXPECT_TRUE(line.rfind("G2X", 0) == 0 || line.rfind("G3X", 0) == 0) << line;
    pos = end + 1;
    ++lines;
  }
  // Straight pieces go to gMoves rather than the device, so lines and moves are counted together.
  EXPECT_GE(lines + gMoves.size(), 2u) << "a curve this long is more than one arc";
}

}  // namespace

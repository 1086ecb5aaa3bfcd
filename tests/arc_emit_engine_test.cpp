// The arc emitter with the engine's own pen moves: straight pieces, chords
// beyond the arc limit and the move after a mode 7 arc, as device bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/arc_emit.h"
#include "tests/output_test_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string Text(const fake::Bytes& b) { return std::string(b.begin(), b.end()); }

// First differing offset, for streams of many moves.
::testing::AssertionResult SameStream(const std::string& got, const std::string& want) {
  // i stops at the first unequal byte, or at the end of the shorter string when one is a prefix of
  // the other.
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  // Success needs both strings used up, so a stream with extra trailing moves still fails.
  if (i == got.size() && i == want.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "first difference at offset " << i << "\n got: " << got.substr(i, 60)
         << "\nwant: " << want.substr(i, 60);
}

class ArcEmitEngineTest : public OutputTest {
 protected:
  // With zero decimals and a scale of 1, coordinates print as whole data units, and the PD word,
  // comma and semicolon build every expected move, such as PD400,-250;.
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_EQ(OpenFamily(0), 1);
    SetHeaderText(hdr::penUp, "PU");
    SetHeaderText(hdr::penDown, "PD");
    SetHeaderText(hdr::separator, ",");
    SetHeaderText(hdr::terminator, ";");
    job().header->set(hdr::decimals, int16_t{0});
    job().header->set(hdr::segmentLength, int16_t{1000});
    job().deviceScale = 1.0;
    std::strcpy(job().settings.bhName, "AA");
    job().penState = 'D';
  }
  void TearDown() override {
    CloseOutput();
    OutputTest::TearDown();
  }
  void SetHeaderText(hdr::Text field, const char* s) {
    std::memset(job().header->text(field), 0, field.size);
    std::strncpy(job().header->text(field), s, field.size - 1);
  }
  void At(double x, double y) {
    // Current and previous position are both set so the emitter starts from one point.
    job().currentX = job().previousX = x;
    job().currentY = job().previousY = y;
  }
  std::string Sent() {
    // Flushes the buffered output first; the flush must report 1.
    EXPECT_EQ(WriteCommByte(nullptr, 0, 1), 1);
    return Text(dev().received);
  }
  ArcBuffer arcs_{};
};

TEST_F(ArcEmitEngineTest, AStraightPieceIsOnePenDownMove) {
  job().settings.bhMode = 1;
  At(0, 0);
  // A record holds centre x and y, radius, end x and y, sweep and a clockwise flag; a straight
  // piece uses only the end.
  arcs_.slot[3] = {0, 0, 0, 400, -250, 0, 0};
  EXPECT_EQ(EmitArcs(2, 2, kPieceStraight, arcs_, nullptr), 1);
  EXPECT_EQ(Sent(), "PD400,-250;");
}

TEST_F(ArcEmitEngineTest, ChordsBeyondTheLimitAreCountedAlongTheArc) {
  struct Case {
    const char* name;
    double sweep;
    int16_t segment;
    const char* expected;
  } cases[] = {
      {"quarter, 31416 long: 3 chords", kPi / 2, 10000,
       "PD17320.5,10000.0;PD10000.0,17320.5;PD0.0,20000.0;"},
      {"clockwise half, 62832 long: 3 chords", -kPi, 20000,
       "PD10000.0,-17320.5;PD-10000.0,-17320.5;PD-20000.0,-0.0;"},
      {"nearly closed, 119381 long: 11 chords, not 1", 1.9 * kPi, 10000,
       "PD17127.0,10327.9;PD9333.3,17688.7;PD-1141.8,19967.4;PD-11288.9,16509.4;"
       "PD-18192.6,8308.3;PD-19869.6,-2279.8;PD-15838.0,-12213.0;PD-7256.2,-18637.3;"
       "PD3410.4,-19707.1;PD13097.2,-15115.0;PD19021.1,-6180.3;"},
  };
  job().settings.bhMode = 1;
  job().settings.alGiven = 1;
  // The limit is on at 10000 with arcs of radius 20000, so every case goes out as chords; one
  // decimal shows the fraction of each chord end.
  job().settings.alLimit = 10000;
  job().header->set(hdr::decimals, int16_t{1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev().received.clear();
    job().penDownSent = 0;
    job().header->set(hdr::segmentLength, c.segment);
    At(20000, 0);
    // Quarter: a length of 20000·π/2 ≈ 31416 over segment 10000 truncates to 3 chords of 30°, the
    // first ending at 20000·cos 30° = 17320.5, 10000.0; the clockwise half, 62832 over 20000,
    // gives 3 chords of -60°.
    arcs_.slot[2] = {0, 0, 20000, 20000 * std::cos(c.sweep), 20000 * std::sin(c.sweep), c.sweep,
                     c.sweep < 0 ? 1 : 0};
    EXPECT_EQ(EmitArcs(2, 1, kPieceArcs, arcs_, nullptr), 1);
    EXPECT_TRUE(SameStream(Sent(), c.expected));
  }
}

TEST_F(ArcEmitEngineTest, Mode7FollowsEachArcWithAMoveToItsEnd) {
  job().settings.bhMode = 7;
  At(20000, 0);
  arcs_.slot[2] = {0, 0, 20000, 0, 20000, kPi / 2, 0};
  arcs_.slot[3] = {0, 40000, 20000, 0, 60000, -kPi, 1};
  EXPECT_EQ(EmitArcs(2, 2, kPieceArcs, arcs_, nullptr), 1);
  // The second arc starts at (0,20000), straight below its centre (0,40000), hence start angle 270
  // and sweep -180; each command is followed by a pen-down move to its end.
  EXPECT_EQ(Sent(), "AA 20000,0.000,90.000;PD0,20000;AA 20000,270.000,-180.000;PD0,60000;");
  // The position ends at the last arc's end.
  EXPECT_EQ(job().currentX, 0);
  EXPECT_EQ(job().currentY, 60000);
}

}  // namespace

// The device streams read back: each family's encoders against its decoder,
// the real engine's stream of a small job of every family decoded into the
// job's geometry, and damaged streams reported, not crashed on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dialects/block_wire.h"
#include "dialects/decode.h"
#include "dialects/frame_wire.h"
#include "dialects/rotary_wire.h"
#include "dialects/scrambled_wire.h"
#include "dialects/tangential_wire.h"
#include "dialects/text_wire.h"

namespace {

using dialects::DecodedMove;
using dialects::DecodedStream;
using dialects::DecodeStream;
using dialects::StreamDialect;

// Both overloads hand the raw bytes to DecodeStream; the string form reinterprets its characters
// as unsigned bytes.
DecodedStream Decode(const StreamDialect& d, const std::string& s) {
  return DecodeStream(d, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
DecodedStream Decode(const StreamDialect& d, const std::vector<uint8_t>& s) {
  return DecodeStream(d, s.data(), s.size());
}

// Joins each fault's text and byte offset into one string, appended to failing checks so the
// reason shows in the test output.
std::string Faults(const DecodedStream& s) {
  std::string text;
  for (const auto& f : s.faults) text += f.what + " at " + std::to_string(f.offset) + "; ";
  return text;
}

// The plain device of most cases: PU/PD, comma, semicolon.
StreamDialect PlainText() {
  // Fields not set here keep the defaults of StreamDialect; other cases start from this dialect
  // and change single fields.
  StreamDialect d;
  d.penUp = "PU";
  d.penDown = "PD";
  d.separator = ",";
  d.terminator = ";";
  d.plotStart = {"IN;"};
  d.knownTexts = {"END;"};
  return d;
}

// One expected move from (x0, y0) to (x1, y1), either with the pen down (a cut) or up (a travel).
struct Segment {
  bool down;
  double x0, y0, x1, y1;
};

// A count mismatch stops at once with the faults shown, so the index loop below never reads past
// the decoded moves; step is the allowed error of each coordinate.
void ExpectMoves(const DecodedStream& s, const std::vector<Segment>& want, double step) {
  ASSERT_EQ(s.moves.size(), want.size()) << Faults(s);
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("move " + std::to_string(i));
    const DecodedMove& m = s.moves[i];
    EXPECT_EQ(m.down, want[i].down);
    EXPECT_NEAR(m.x0, want[i].x0, step);
    EXPECT_NEAR(m.y0, want[i].y0, step);
    EXPECT_NEAR(m.x1, want[i].x1, step);
    EXPECT_NEAR(m.y1, want[i].y1, step);
  }
}

// ---- encoders against decoders ----

TEST(TextWire, LinesReadBackAsMoves) {
  struct Case {
    const char* name;
    StreamDialect dialect;
    std::string stream;
    std::vector<Segment> moves;
    int plots;
  };
  // Each variant changes one thing from the plain dialect: relative numbers, family 1, an
  // absolute-move word, G-code words, 3D tails, family 4, an end text that is also a move, and
  // knife family 6.
  StreamDialect relative = PlainText();
  relative.relative = true;
  StreamDialect once = PlainText();
  once.family = 1;
  StreamDialect absolute = PlainText();
  absolute.absoluteMove = "PA";
  StreamDialect gcode;
  // Pen words that contain the newline terminator, so the reader cannot split commands at the
  // terminator alone.
  gcode.penUp = "G0 Z5\nG0";
  gcode.penDown = "G1 Z0\nG1";
  gcode.beforeX = " X";
  gcode.separator = " Y";
  gcode.terminator = "\n";
  gcode.plotStart = {"G21 G90 G94 F600\n"};
  gcode.knownTexts = {"G0 Z5\nG0 X0 Y0\n"};
  StreamDialect threeD = PlainText();
  threeD.threeD = true;
  threeD.upTail3D = ",250;";
  threeD.downTail3D = ";";
  StreamDialect pageFeed = PlainText();
  pageFeed.family = 4;
  StreamDialect endIsMove = PlainText();
  // The known end text "PU0,0;" has the form of a move, and the case below expects it to be read
  // as a travel to (0, 0).
  endIsMove.knownTexts = {"VS10;", "PU0,0;"};
  StreamDialect knife = PlainText();
  knife.family = 6;
  knife.penUp = "U";
  knife.penDown = "D";
  knife.beforeX = ";";
  knife.separator = ";";
  knife.plotStart = {"H"};
  // In the relative case the steps (10,20), (100,0), (0,-40) add up to (10,20), (110,20),
  // (110,-20); the plots field counts plot starts that are followed by moves.
  const std::vector<Case> cases = {
      {"absolute lines", PlainText(),
       "IN;" + textwire::MoveLine("PU", "", "10", ",", "20", ";") +
           textwire::MoveLine("PD", "", "110", ",", "20", ";") + "PD110.5,-20.25;END;",
       {{false, 0, 0, 10, 20}, {true, 10, 20, 110, 20}, {true, 110, 20, 110.5, -20.25}},
       1},
      {"relative steps add up", relative, "PU10,20;PD100,0;PD0,-40;",
       {{false, 0, 0, 10, 20}, {true, 10, 20, 110, 20}, {true, 110, 20, 110, -20}},
       1},
      {"family 1 leaves the word out", once, "PU0,0;PD5,0;5,5;0,5;PU9,9;PD1,1;",
       {{true, 0, 0, 5, 0}, {true, 5, 0, 5, 5}, {true, 5, 5, 0, 5},
        {false, 0, 5, 9, 9}, {true, 9, 9, 1, 1}},
       1},
      {"option AT: pen lines of their own", absolute, "PU;PA10,10;PD;PA20,10;PA20,20;PU;PA0,0;",
       {{false, 0, 0, 10, 10}, {true, 10, 10, 20, 10}, {true, 20, 10, 20, 20},
        {false, 20, 20, 0, 0}},
       1},
      {"words holding the terminator", gcode,
       "G21 G90 G94 F600\nG0 Z5\nG0 X1.500 Y2.000\nG1 Z0\nG1 X3.000 Y2.000\nG0 Z5\nG0 X0 Y0\n",
       {{false, 0, 0, 1.5, 2}, {true, 1.5, 2, 3, 2}, {false, 3, 2, 0, 0}},
       1},
      {"3D tails", threeD, "PU5,5,250;PD6,5;",
       {{false, 0, 0, 5, 5}, {true, 5, 5, 6, 5}},
       1},
      {"page feed ends a plot", pageFeed, "IN;PU0,0;PD1,0;!PG 12;PU0,0;PD0,1;!PG 3;",
       {{true, 0, 0, 1, 0}, {false, 1, 0, 0, 0}, {true, 0, 0, 0, 1}},
       2},
      {"an end of job that is a move is read as one", endIsMove, "IN;PD5,5;VS10;PU0,0;",
       {{true, 0, 0, 5, 5}, {false, 5, 5, 0, 0}},
       1},
      {"a plot start without moves is no plot", PlainText(), "IN;IN;PD1,1;IN;PD2,2;IN;",
       {{true, 0, 0, 1, 1}, {true, 1, 1, 2, 2}},
       2},
      {"knife turn before the numbers", knife,
       "H" + textwire::KnifeTurnLine("U", ";", 0, ";", "100", "0", ";") +
           textwire::KnifeTurnLine("D", ";", 100, ";", "100", "100", ";"),
       {{false, 0, 0, 100, 0}, {true, 100, 0, 100, 100}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedStream s = Decode(c.dialect, c.stream);
    EXPECT_TRUE(s.faults.empty()) << Faults(s);
    ExpectMoves(s, c.moves, 1e-9);
    EXPECT_EQ(s.plots, c.plots);
    // The reader must account for every byte, so the byte count equals the stream length even when
    // the stream ends in a known text.
    EXPECT_EQ(s.bytes, static_cast<long>(c.stream.size()));
  }
}

TEST(TextWire, ArcLinesFlattenOntoTheirCircle) {
  // A counter-clockwise quarter arc around (0, 0) from (1000, 0) to (0, 1000)
  // in every arc form; the cut starts with a move to (1000, 0).
  struct Case {
    const char* name;
    int mode;
    std::string line;
    bool relative;
  };
  const Case cases[] = {
      {"centre and angle with flag", 1, textwire::CentreAngleLine("AA", "0", ",", "0", "90.000", true, ";"),
       false},
      {"centre and angle", 6, textwire::CentreAngleLine("AA", "0", ",", "0", "90.000", false, ";"), false},
      {"centre relative to the start", 6, "AA -1000,0,90.000;", true},
      {"compact: no blank after the word", 1,
       textwire::CentreAngleLine("AA", "0", ",", "0", "90", false, ";", false), false},
      {"compact, relative", 1, "AA-1000,0,90;", true},
      {"radius and angles", 3, textwire::RadiusAnglesLine("AA", "1000", ",", "0.000", "90.000", ";"), false},
      {"fixed line", 4, textwire::FixedArcLine(0, 0, 1000, 0, 1000, false), false},
      {"end and centre", 8, textwire::EndCentreLine("G3", "X", "0", "Y", "1000", "0", "0", ";"), false},
      {"end and centre relative to the start", 9, "G3X0Y1000I-1000J0;", false},
  };
  // The lines as the devices read them.
  EXPECT_EQ(cases[0].line, "AA 0,0,90.000,1;");
  EXPECT_EQ(cases[1].line, "AA 0,0,90.000;");
  EXPECT_EQ(cases[3].line, "AA0,0,90;");
  EXPECT_EQ(cases[5].line, "AA 1000,0.000,90.000;");
  EXPECT_EQ(cases[6].line, "O 0.000 0.000 1000.000 0.000 1000.000 +\r\n");
  EXPECT_EQ(cases[7].line, "G3X0Y1000I0J0;");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamDialect d = PlainText();
    d.penUp = "G0";
    d.penDown = "G1";
    d.beforeX = "X";
    // The end-and-centre modes write Y before the second number, the others a comma.
    d.separator = c.mode >= 8 ? "Y" : ",";
    d.arcMode = c.mode;
    d.arcWord = "AA";
    d.arcWordCcw = "G3";
    d.arcWordCw = "G2";
    d.relative = c.relative;
    // The last line cuts back to where the arc ended: (0, 1000), or a step
    // of nothing in relative numbers.
    const std::string start = "G0X1000" + d.separator + "0;";
    // In relative numbers a step of (0, 0) is where the arc ended; in absolute numbers that point
    // is (0, 1000).
    const std::string back = c.relative ? "G1X0" + d.separator + "0;" : "G1X0" + d.separator + "1000;";
    const DecodedStream s = Decode(d, start + c.line + back);
    ASSERT_TRUE(s.faults.empty()) << Faults(s);
    // More than ten moves shows the arc was cut into chords rather than read as one straight line.
    ASSERT_GT(s.moves.size(), 10u);
    // Every chord end lies on the circle, the arc ends at (0, 1000) and the
    // chords turn the short way.
    for (size_t i = 1; i + 1 < s.moves.size(); ++i) {
      EXPECT_TRUE(s.moves[i].down);
      EXPECT_NEAR(std::hypot(s.moves[i].x1, s.moves[i].y1), 1000, 1e-6);
      EXPECT_GE(s.moves[i].x1, -1e-6);
      EXPECT_GE(s.moves[i].y1, -1e-6);
    }
    const DecodedMove& last = s.moves[s.moves.size() - 2];
    EXPECT_NEAR(last.x1, 0, 1e-6);
    EXPECT_NEAR(last.y1, 1000, 1e-6);
    // The following line move continues from the arc's end.
    EXPECT_NEAR(s.moves.back().x0, 0, 1e-6);
    EXPECT_NEAR(s.moves.back().y0, 1000, 1e-6);
    // The travel, the arc and the line back count as three commands, however many chords the arc
    // became.
    EXPECT_EQ(s.commands, 3);
  }
  // Clockwise words turn the other way: from (1000, 0) down to (0, -1000).
  StreamDialect d = PlainText();
  d.penUp = "G0";
  d.beforeX = "X";
  d.separator = "Y";
  d.arcMode = 9;
  d.arcWordCcw = "G3";
  d.arcWordCw = "G2";
  const DecodedStream s = Decode(d, "G0X1000Y0;G2X0Y-1000I-1000J0;");
  ASSERT_TRUE(s.faults.empty()) << Faults(s);
  for (size_t i = 1; i < s.moves.size(); ++i) EXPECT_LE(s.moves[i].y1, 1e-6);
}

TEST(TextWire, AnArcWordRunOnWithoutANumberIsAnotherCommand) {
  // Without the blank of the full form, "AA" followed by letters is not an
  // arc whose numbers are damaged but a command the reader does not know.
  StreamDialect d = PlainText();
  d.arcMode = 1;
  d.arcWord = "AA";
  // "AAX" has no blank and no number after the word, so it is a fault, and the reader resumes at
  // the next command.
  const DecodedStream s = Decode(d, "PU0,0;AAX;PD3,4;");
  ASSERT_FALSE(s.faults.empty());
  EXPECT_EQ(s.faults.front().what, "unknown command");
  // The reader goes on after it: the cut to (3, 4) is read.
  ASSERT_FALSE(s.moves.empty());
  EXPECT_TRUE(s.moves.back().down);
  EXPECT_EQ(s.moves.back().x1, 3);
  EXPECT_EQ(s.moves.back().y1, 4);
}

TEST(BinaryWire, FamilyFiveFramesRoundTrip) {
  // Coordinates beyond ±32767 are clamped: 40000 becomes 32767 and -40000 becomes -32767.
  const struct {
    int32_t x, y;
    int32_t wantX, wantY;
  } cases[] = {
      {0, 0, 0, 0}, {1234, -56, 1234, -56}, {-32767, 32767, -32767, 32767}, {40000, -40000, 32767, -32767},
  };
  for (const auto& c : cases) {
    uint8_t frame[textwire::kFrameSize];
    textwire::EncodeBinaryFrame('D', c.x, c.y, frame);
    int32_t x = 0, y = 0;
    textwire::DecodeBinaryFrame(frame, &x, &y);
    EXPECT_EQ(frame[0], 'D');
    EXPECT_EQ(x, c.wantX);
    EXPECT_EQ(y, c.wantY);
  }
  uint8_t frame[textwire::kFrameSize];
  textwire::EncodeBinaryFrame('U', -1, 2, frame);
  // The expected bytes show -1 as 0x80 0x01 and 2 as 0x00 0x02: a sign bit above a 15-bit
  // magnitude, high byte first.
  const uint8_t want[] = {'U', 0x80, 0x01, 0x00, 0x02};
  EXPECT_EQ(0, std::memcmp(frame, want, sizeof want));
}

TEST(BinaryWire, EveryBinaryFamilyRoundTrips) {
  // The same little drawing through each binary family's encoders: a travel
  // to (100, 200), cuts to (-300, 200) and (-300, -5), a travel home.
  struct Step {
    bool down;
    int32_t x, y;
  };
  const Step steps[] = {{false, 100, 200}, {true, -300, 200}, {true, -300, -5}, {false, 0, 0}};
  // The expected segments chain from the origin, each starting where the previous step ended:
  // (0,0)→(100,200), then (100,200)→(-300,200), and so on.
  auto want = [&] {
    std::vector<Segment> w;
    double x = 0, y = 0;
    for (const Step& s : steps) {
      w.push_back({s.down, x, y, double(s.x), double(s.y)});
      x = s.x;
      y = s.y;
    }
    return w;
  };

  {
    SCOPED_TRACE("family 2");
    StreamDialect d;
    d.family = 2;
    // A substitution that is not the identity: every byte reversed in bits.
    for (int i = 0; i < 256; ++i) {
      uint8_t r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= static_cast<uint8_t>(0x80 >> b);
      d.scramble[static_cast<size_t>(i)] = r;
    }
    std::vector<uint8_t> s(std::begin(scrambled::kDeviceStart), std::end(scrambled::kDeviceStart));
    for (const Step& st : steps) {
      uint8_t f[scrambled::kMaxFrameSize];
      // EncodeMove returns how many bytes of the frame it filled, at most kMaxFrameSize, and only
      // those are appended.
      const size_t n = scrambled::EncodeMove(st.x, st.y, st.down ? 'D' : 'U', d.scramble.data(), f);
      s.insert(s.end(), f, f + n);
    }
    s.insert(s.end(), std::begin(scrambled::kEndOfJob), std::end(scrambled::kEndOfJob));
    const DecodedStream r = Decode(d, s);
    EXPECT_TRUE(r.faults.empty()) << Faults(r);
    ExpectMoves(r, want(), 0);
    EXPECT_EQ(r.commands, 6);
  }
  {
    SCOPED_TRACE("family 7");
    StreamDialect d;
    d.family = 7;
    std::vector<blockwire::Point> points;
    for (const Step& st : steps)
      points.push_back({st.down ? blockwire::kPenDown : blockwire::kPenUp, st.x, st.y});
    uint8_t block[blockwire::kMaxBlockSize], params[blockwire::kParamSize];
    uint8_t command[blockwire::kHeaderSize], data[blockwire::kHeaderSize];
    const size_t length = blockwire::EncodeDataBlock(points.data(), 4, 1, block);
    blockwire::EncodeParameters(1, 50, 0, params);
    blockwire::EncodeCommandHeader(params, command);
    blockwire::EncodeDataHeader(block, length, data);
    std::vector<uint8_t> s;
    // The stream is sent in this order: command header, parameters, data header, then the data
    // block of the given length.
    for (auto [p, n] : {std::pair{command, sizeof command}, {params, sizeof params}, {data, sizeof data},
                        {block, length}})
      s.insert(s.end(), p, p + n);
    const DecodedStream r = Decode(d, s);
    EXPECT_TRUE(r.faults.empty()) << Faults(r);
    ExpectMoves(r, want(), 0);
    EXPECT_EQ(r.commands, 4);
  }
  {
    SCOPED_TRACE("family 8");
    StreamDialect d;
    d.family = 8;
    // The stream opens with a status request and a set-up frame written back to back into one
    // buffer.
    std::vector<uint8_t> s(framewire::kStatusSize + framewire::kSetUpSize);
    framewire::EncodeStatusRequest(0x01, s.data());
    framewire::EncodeSetUp(0x81, 1, 50, s.data() + framewire::kStatusSize);
    uint8_t frame[framewire::kFrameBufferSize];
    size_t length = framewire::kHeadSize;
    int32_t lastX = 0, lastY = 0;
    for (const Step& st : steps) {
      // The previous point is passed so the encoder can write each command relative to it; lastX
      // and lastY must follow every step.
      length = framewire::AppendCommand(frame, length, st.down ? 'D' : 'C', st.x, st.y, lastX, lastY);
      lastX = st.x;
      lastY = st.y;
    }
    // A far cut goes as an absolute command.
    length = framewire::AppendCommand(frame, length, 'D', 40000, 0, lastX, lastY);
    const size_t total = framewire::SealDataFrame(frame, length, 0x01);
    s.insert(s.end(), frame, frame + total);
    uint8_t end[framewire::kEndSize];
    framewire::EncodeEnd(0x81, end);
    s.insert(s.end(), end, end + sizeof end);
    s.push_back(framewire::kAck);
    const DecodedStream r = Decode(d, s);
    EXPECT_TRUE(r.faults.empty()) << Faults(r);
    std::vector<Segment> w = want();
    // The far cut starts at (0, 0), where the last step left the pen.
    w.push_back({true, 0, 0, 40000, 0});
    ExpectMoves(r, w, 0);
    EXPECT_EQ(r.commands, 5);
    EXPECT_EQ(r.plots, 1);
  }
  {
    SCOPED_TRACE("family 9");
    StreamDialect d;
    d.family = 9;
    d.rgA = 720;  // one degree of turn per 2 data units along the roll
    d.rgOffset = -5000;
    d.rgUp = 7;
    d.rgDown = 9;
    std::vector<uint8_t> s = {rotary::kStatusPoll, rotary::kQuery};
    for (const Step& st : steps) {
      uint8_t rec[rotary::kRecordSize];
      // Each record stores x halved and y times 10 less 5000, with pen codes 9 and 7 matching
      // rgDown and rgUp; the step (100, 200) becomes (50, -3000), and the decoder must undo this
      // with rgA and rgOffset.
      rotary::EncodeRecord({st.down ? 9 : 7, st.x / 2, st.y * 10 - 5000}, rec);
      s.insert(s.end(), rec, rec + sizeof rec);
    }
    s.insert(s.end(), std::begin(rotary::kEndOfJob), std::end(rotary::kEndOfJob));
    s.insert(s.end(), std::begin(rotary::kEndMark), std::end(rotary::kEndMark));
    const DecodedStream r = Decode(d, s);
    EXPECT_TRUE(r.faults.empty()) << Faults(r);
    ExpectMoves(r, want(), 0);
    EXPECT_EQ(r.unitsPerMm, 100);
  }
}

TEST(TangentialWire, TheKnifeTurnsTheShortWay) {
  // A quarter turn is 100 knife steps, so the knife position must stay in -199..200, one full turn
  // of 400.
  const double pi = std::numbers::pi;
  const struct {
    double from;  // radians, where the knife stands
    double to;
    int32_t turn;
  } cases[] = {
      {0, pi / 2, 100}, {0, -pi / 2, -100}, {pi / 2, -pi / 2, -200},
      {3 * pi / 4, -3 * pi / 4, 100},  // across the back: +100, not -300
      {-3 * pi / 4, 3 * pi / 4, -100},
  };
  for (const auto& c : cases) {
    // The first call sets the knife to the starting angle; only the second call's turn is checked.
    int32_t knife = 0;
    tangential::TurnSteps(c.from, &knife);
    EXPECT_EQ(tangential::TurnSteps(c.to, &knife), c.turn) << c.from << " -> " << c.to;
    EXPECT_GE(knife, -199);
    EXPECT_LE(knife, 200);
  }
  EXPECT_EQ(tangential::MoveDirection(0, 0, 0, 5), pi / 2);
  // A move of zero length has no direction and gives 0 rather than a value from atan2 of two
  // zeros.
  EXPECT_EQ(tangential::MoveDirection(0, 0, 0, 0), 0);
}

// ---- damaged streams ----

TEST(DecodeFaults, DamagedStreamsAreToldNotCrashedOn) {
  // One good family-8 frame holding a cut to (10, 10), from which the damaged copies below are
  // made.
  std::vector<uint8_t> frame8(framewire::kFrameBufferSize);
  size_t length = framewire::AppendCommand(frame8.data(), framewire::kHeadSize, 'D', 10, 10, 0, 0);
  frame8.resize(framewire::SealDataFrame(frame8.data(), length, 0x01));
  std::vector<uint8_t> badSum8 = frame8;
  // Flipping the lowest bit of the last byte spoils the checksum, and dropping the last two bytes
  // cuts the frame short.
  badSum8.back() ^= 0x01;
  std::vector<uint8_t> cut8(frame8.begin(), frame8.end() - 2);
  // Frames 0x01, 0x81, 0x01 with the middle one lost: two alike in a row.
  std::vector<uint8_t> lost8(framewire::kStatusSize);
  framewire::EncodeStatusRequest(0x01, lost8.data());
  lost8.insert(lost8.end(), frame8.begin(), frame8.end());

  blockwire::Point p{blockwire::kPenDown, 5, 5};
  uint8_t block[blockwire::kMaxBlockSize], header[blockwire::kHeaderSize];
  const size_t blockLength = blockwire::EncodeDataBlock(&p, 1, 1, block);
  blockwire::EncodeDataHeader(block, blockLength, header);
  std::vector<uint8_t> block7(header, header + sizeof header);
  block7.insert(block7.end(), block, block + blockLength);
  std::vector<uint8_t> badSum7 = block7;
  badSum7.back() ^= 0x10;
  // Flipping one bit of the last byte and dropping three bytes give the bad-sum and truncated
  // forms of the family-7 block.
  std::vector<uint8_t> cut7(block7.begin(), block7.end() - 3);

  uint8_t record[rotary::kRecordSize];
  rotary::EncodeRecord({1, 2, 3}, record);
  // Nine bytes of a record, while kRecordSize bytes are needed for it to be read.
  std::vector<uint8_t> cut9(record, record + 9);

  std::vector<uint8_t> cut2 = {'p', 0x01, 0x02};

  const struct {
    const char* name;
    int family;
    std::vector<uint8_t> stream;
    const char* fault;
    // moves is how many moves are still decoded despite the fault; the family-7 bad sum keeps its
    // point, while the truncated frames give none.
    size_t moves;
  } cases[] = {
      {"family 8 bad sum", 8, badSum8, "bad checksum", 0},
      {"family 8 truncated", 8, cut8, "truncated frame", 0},
      {"family 8 stray byte", 8, {0x55}, "unknown command", 0},
      {"family 8 frame lost between two", 8, lost8, "repeated sequence", 1},
      {"family 7 bad sum", 7, badSum7, "bad checksum", 1},
      {"family 7 truncated", 7, cut7, "truncated frame", 0},
      {"family 9 truncated record", 9, cut9, "truncated frame", 0},
      {"family 9 unknown byte", 9, {0xEE, 0xEE}, "unknown command", 0},
      {"family 2 truncated", 2, cut2, "truncated frame", 0},
      {"text bad number", 0, {'P', 'D', '1', 'x', ',', '2', ';', 'P', 'D', '3', ',', '4', ';'}, "bad number", 1},
      {"text unknown command", 0, {'Z', 'Z', ';', 'P', 'D', '3', ',', '4', ';'}, "unknown command", 1},
      {"family 5 truncated frame", 5, {'D', 0x00, 0x01}, "truncated frame", 0},
      {"family 5 pen words that begin alike", 5, {'P', 0x00, 0x01, 0x00, 0x02}, "pen words alike", 1},
      {"family 6 turn of more than half a turn", 6, {'P', 'D', '3', '0', '0', ',', '1', ',', '2', ';'},
       "bad knife turn", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamDialect d = PlainText();
    d.family = c.family;
    // Family-5 cases use single-letter pen words U and D, except the case starting with 'P', which
    // keeps PU and PD so that both begin with the same letter and the pen-words fault is raised.
    if (c.family == 5 && c.stream[0] != 'P') {
      d.penUp = "U";
      d.penDown = "D";
    }
    const DecodedStream s = Decode(d, c.stream);
    // Only the first fault's text is compared; later faults may follow it.
    ASSERT_FALSE(s.faults.empty());
    EXPECT_EQ(s.faults.front().what, c.fault);
    EXPECT_EQ(s.moves.size(), c.moves);
  }
}

TEST(DecodeFaults, RandomBytesNeverUpsetAnyReader) {
  // A fixed seed makes each run feed the same bytes, so a failure can be reproduced.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int family = 0; family <= 9; ++family) {
    StreamDialect d = PlainText();
    d.family = family;
    // Setting arcMode and arc words means the arc readers of the text families also get random
    // input.
    d.arcMode = 8;
    d.arcWordCcw = "G3";
    d.arcWordCw = "G2";
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> s(next() % 300);
      // Bits 16 to 23 of the state are used, as the low bits of such a linear congruential
      // generator repeat with short periods.
      for (uint8_t& b : s) b = static_cast<uint8_t>(next() >> 16);
      const DecodedStream r = Decode(d, s);
      // Whatever the bytes, the reader must account for every one and give only finite move ends;
      // streams run from 0 to 299 bytes.
      EXPECT_EQ(r.bytes, static_cast<long>(s.size()));
      for (const DecodedMove& m : r.moves) EXPECT_TRUE(std::isfinite(m.x1) && std::isfinite(m.y1));
    }
  }
}

}  // namespace

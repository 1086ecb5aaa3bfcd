// The real engine's streams read back: a small job of every family through
// ProcessJob to a file (families 7 and 8 to a scripted device on COM1:),
// decoded into the job's geometry; the wire encoders give the engine's very
// bytes; the devices' answers of bladerun-devsim come from the same decoders.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/device.h"
#include "dialects/block_wire.h"
#include "dialects/decode.h"
#include "dialects/frame_wire.h"
#include "dialects/rotary_wire.h"
#include "dialects/scrambled_wire.h"
#include "dialects/tangential_wire.h"
#include "dialects/text_wire.h"
#include "engine/engine.h"
#include "plotdata/plot_text.h"
#include "plotdata/plotdata.h"
#include "tests/output_test_fixture.h"
#include "tests/support/job_text.h"

namespace {

using dialects::DecodedMove;
using dialects::DecodedStream;
using dialects::StreamDialect;

// Every job: two copies of a 10 mm square, at 40 device units per mm (PP 40
// with the divisor 1: 0.4 units per data unit), whole numbers.
constexpr char kBase[] =
    "header.penUp = PU\n"
    "header.penDown = PD\n"
    "header.separator = ,\n"
    "header.terminator = ;\n"
    "header.endOfJob = END;\n"
    "header.scaleDivisor = 1\n"
    "header.copies = 2\n";
constexpr char kSquare[] = "path 0\nM 0 0\nL 1000 0\nL 1000 1000\nL 0 1000\nL 0 0\n";
constexpr double kScale = 0.4;

// Family 7: every step answered good at once.
fake::Bytes Good7(const fake::Bytes&) { return {blockwire::kGoodReply, blockwire::kGoodReply + 5}; }
// Family 8: each frame answered as the device does.
fake::Bytes Device8(const fake::Bytes& w) {
  if (w.size() == 1 && w[0] == framewire::kAck) return {0x25};
  if (w.size() == framewire::kStatusSize && w[1] == framewire::kStatus)
    return {0x23, 0x15, 0x10, 0x00, 0x00};
  if (w.size() == framewire::kParameterSize) return {0x24, 0x00, 0x00, 0x00, 0x00};
  return {0x24};
}

class EngineStreamTest : public OutputTest {
 protected:
  void TearDown() override {
    FreePaths(job().paths);
    job().paths = nullptr;
    FreeDeviceText();
    OutputTest::TearDown();
  }

  // Reads a job from its text form; where a header field is given more than
  // once, the last one wins.
  void LoadJob(const std::string& text) { jobtext::Load(text, job()); }

  // Runs the job to a file, or for families 7 and 8 to COM1:; the bytes sent.
  std::string RunJob(const std::string& fields, fake::Bytes (*device)(const fake::Bytes&) = nullptr) {
    LoadJob(std::string(kBase) + fields + kSquare);
    const std::string out = fake::WindowsDir() + "/out.plt";
    if (device) {
      dev().onWrite = device;
    } else {
      port().portMode = kPortModeFile;
      fake::AnswerSaveDialog(true, out);
    }
    EXPECT_EQ(ProcessJob(job().paths), kJobDone);
    if (device) return std::string(dev().received.begin(), dev().received.end());
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

struct Point {
  double x, y;
};
// The square's cuts in the order cut, scaled.
std::vector<std::pair<Point, Point>> SquareCuts(double scale) {
  const Point c[] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};
  std::vector<std::pair<Point, Point>> cuts;
  for (int i = 0; i < 4; ++i)
    cuts.push_back({{c[i].x * scale, c[i].y * scale}, {c[i + 1].x * scale, c[i + 1].y * scale}});
  return cuts;
}

TEST_F(EngineStreamTest, EveryFamilyDecodesToTheJobsGeometry) {
  const struct {
    const char* name;
    std::string fields;
    fake::Bytes (*device)(const fake::Bytes&);
    double unitsPerData;  // device units per data unit of the decoded moves
    int plots = 2;        // plots the stream tells apart
    // Where each further copy lies along x: with relative numbers a plot
    // starts where the feed of the one before left the knife.
    double copyShift = 0;
  } cases[] = {
      {"0 text", "header.description = (PP:40)IN;\n", nullptr, kScale},
      {"1 pen-down word once", "header.description = (PP:40)IN;\nheader.family1 = 1\n", nullptr, kScale},
      {"0 text, a third axis", "header.description = (PP:40)(3D:a;bc250)IN;\n", nullptr, kScale},
      {"0 text, relative numbers with decimals",
       "header.description = (PP:40)IN;\nheader.relative = 1\nheader.decimals = 2\n", nullptr, kScale, 2,
       1000 * kScale},
      {"0 text, initialisation commands and a width check",
       "header.description = (PP:40)(FF:FF)IN;\nheader.init1a = VS\nheader.init1b = 10\nheader.sendInit1 = 1\n"
       "header.init2a = SP1\nheader.sendInit2 = 1\n",
       nullptr, kScale},
      {"2 scrambled frames", "header.description = (PP:40)\nheader.family2 = 1\n", nullptr, kScale},
      {"3 feed template",
       "header.description = (PP:40)IN;\nheader.family3 = 1\nheader.feedWithTemplate = 1\n"
       "header.feedTemplate = pg%LEN+500%\nheader.feedSuffix = ;\n",
       nullptr, kScale},
      {"4 page feed", "header.description = (PP:40)IN;\nheader.family4 = 1\n", nullptr, kScale},
      {"5 five-byte frames",
       "header.description = (PP:40)IN;\nheader.family5 = 1\nheader.penUp = U\nheader.penDown = D\n",
       nullptr, kScale},
      {"6 knife turn", "header.description = (PP:40)IN;\nheader.family6 = 1\n", nullptr, kScale},
      {"6 knife turn, decimals and relative numbers",
       "header.description = (PP:40)IN;\nheader.family6 = 1\nheader.decimals = 2\nheader.relative = 1\n",
       nullptr, kScale, 2, 1000 * kScale},
      {"7 blocks", "header.description = (PP:40)@S\nheader.family6 = 1\nheader.init1b = 50\n", Good7,
       kScale},
      {"8 frames", "header.description = (PP:40)@H\nheader.family6 = 1\n", Device8, kScale},
      // RG 360,1,1000: one degree of turn per data unit along the roll, and
      // the work (1000 high) scaled by 1 x 1000 / 1000.
      // Into a file nothing marks the plots apart: no device start is asked
      // for, and the roll feeds by itself.
      {"9 rotary", "header.description = (RG:360,1,1000,0,0,0)\n", nullptr, 1.0, 1},
      // Last: the option stays with the run once given.
      {"0 text, moves by the word of option AT",
       "header.description = (AT:PA,0)(PP:40)IN;\n", nullptr, kScale},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev().received.clear();
    dev().writes.clear();
    port().portMode = kPortModeCom;
    MakeSerialBuffer();
    const std::string stream = RunJob(c.fields, c.device);
    ASSERT_FALSE(stream.empty());
    const StreamDialect d = dialects::StreamDialectOfJob();
    const DecodedStream s =
        dialects::DecodeStream(d, reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    std::string faults;
    for (const auto& f : s.faults) faults += f.what + " at " + std::to_string(f.offset) + "; ";
    EXPECT_TRUE(s.faults.empty()) << faults;
    EXPECT_EQ(s.bytes, static_cast<long>(stream.size()));
    EXPECT_GE(s.commands, 8);
    EXPECT_EQ(s.plots, c.plots);
    EXPECT_NEAR(s.unitsPerMm, c.unitsPerData * 100, 1e-9);

    // The cuts: the square once per copy, within one device step.
    std::vector<DecodedMove> cuts;
    for (const DecodedMove& m : s.moves)
      if (m.down && (m.x0 != m.x1 || m.y0 != m.y1)) cuts.push_back(m);
    const auto want = SquareCuts(c.unitsPerData);
    ASSERT_EQ(cuts.size(), 2 * want.size());
    for (size_t i = 0; i < cuts.size(); ++i) {
      SCOPED_TRACE("cut " + std::to_string(i));
      const auto& w = want[i % want.size()];
      const int copy = static_cast<int>(i / want.size());
      EXPECT_EQ(cuts[i].plot, c.plots == 1 ? 0 : copy);
      EXPECT_NEAR(cuts[i].x0, w.first.x + copy * c.copyShift, 1.0);
      EXPECT_NEAR(cuts[i].y0, w.first.y, 1.0);
      EXPECT_NEAR(cuts[i].x1, w.second.x + copy * c.copyShift, 1.0);
      EXPECT_NEAR(cuts[i].y1, w.second.y, 1.0);
    }
  }
}

// The square's moves of one plot in data units, as the engine walks them:
// to the start, four cuts, and (on the roll) the feed past the work.
struct Move {
  char pen;
  double x, y;
};
std::vector<Move> PlotMoves(bool feed) {
  std::vector<Move> m = {{'U', 0, 0}, {'D', 1000, 0}, {'D', 1000, 1000}, {'D', 0, 1000}, {'D', 0, 0}};
  if (feed) m.push_back({'U', 1000, 0});
  return m;
}
std::string Whole(double dataValue) {
  return std::to_string(static_cast<long>(dataValue * kScale));
}

TEST_F(EngineStreamTest, TheEncodersWriteTheEnginesBytes) {
  auto bytes = [](const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); };
  const struct {
    const char* name;
    std::string fields;
    std::string (*plot)(int index);  // the bytes of one plot
    std::string end;
  } cases[] = {
      {"6 knife turn", "header.description = (PP:40)IN;\nheader.family6 = 1\n",
       [](int index) {
         // The knife starts each plot facing along x; the turns count from
         // where the last plot's feed left the engine (this job runs first: the
         // engine keeps its position from job to job).
         std::string s = "IN;";
         int32_t knife = 0;
         double x = index == 0 ? 0 : 1000, y = 0;
         for (const Move& m : PlotMoves(true)) {
           const int32_t turn = tangential::TurnSteps(tangential::MoveDirection(x, y, m.x, m.y), &knife);
           s += textwire::KnifeTurnLine(m.pen == 'U' ? "PU" : "PD", "", turn, ",", Whole(m.x), Whole(m.y), ";");
           x = m.x;
           y = m.y;
         }
         return s;
       },
       "END;"},
      {"0 text", "header.description = (PP:40)IN;\n",
       [](int) {
         std::string s = "IN;";
         for (const Move& m : PlotMoves(true))
           s += textwire::MoveLine(m.pen == 'U' ? "PU" : "PD", "", Whole(m.x), ",", Whole(m.y), ";");
         return s;
       },
       "END;"},
      {"1 pen-down word once", "header.description = (PP:40)IN;\nheader.family1 = 1\n",
       [](int) {
         std::string s = "IN;";
         char last = 'U';
         for (const Move& m : PlotMoves(true)) {
           const char* word = m.pen == 'U' ? "PU" : last == 'D' ? "" : "PD";
           s += textwire::MoveLine(word, "", Whole(m.x), ",", Whole(m.y), ";");
           last = m.pen;
         }
         return s;
       },
       "END;"},
      {"4 page feed", "header.description = (PP:40)IN;\nheader.family4 = 1\n",
       [](int) {
         std::string s = "IN;";
         for (const Move& m : PlotMoves(false))
           s += textwire::MoveLine(m.pen == 'U' ? "PU" : "PD", "", Whole(m.x), ",", Whole(m.y), ";");
         return s + textwire::PageFeedLine(1000);
       },
       "END;"},
      {"5 five-byte frames",
       "header.description = (PP:40)IN;\nheader.family5 = 1\nheader.penUp = U\nheader.penDown = D\n",
       [](int) {
         std::string s = "IN;";
         for (const Move& m : PlotMoves(true)) {
           uint8_t f[textwire::kFrameSize];
           textwire::EncodeBinaryFrame(m.pen, static_cast<int32_t>(m.x * kScale),
                                       static_cast<int32_t>(m.y * kScale), f);
           s += std::string(reinterpret_cast<const char*>(f), sizeof f);
         }
         return s;
       },
       "END;"},
      {"2 scrambled frames", "header.description = (PP:40)\nheader.family2 = 1\n",
       [](int) {
         std::string s(std::begin(scrambled::kDeviceStart), std::end(scrambled::kDeviceStart));
         const auto table = StreamDialect::IdentityTable();
         for (const Move& m : PlotMoves(true)) {
           uint8_t f[scrambled::kMaxFrameSize];
           const size_t n = scrambled::EncodeMove(static_cast<int32_t>(m.x * kScale),
                                                  static_cast<int32_t>(m.y * kScale), m.pen, table.data(), f);
           s += std::string(reinterpret_cast<const char*>(f), n);
         }
         return s;
       },
       std::string(std::begin(scrambled::kEndOfJob), std::end(scrambled::kEndOfJob))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = RunJob(c.fields);
    const std::string want = c.plot(0) + c.plot(1) + c.end;
    EXPECT_EQ(stream, want);
  }

  // Family 9 into a file: the records of both plots, the end of the job, and
  // the end mark the close adds.
  const std::string stream = RunJob("header.description = (RG:360,1,1000,0,0,0)\n");
  std::string want;
  for (int plot = 0; plot < 2; ++plot)
    for (const Move& m : PlotMoves(false)) {
      uint8_t r[rotary::kRecordSize];
      rotary::EncodeRecord({m.pen == 'U' ? rg().rgUp : rg().rgDown, static_cast<int32_t>(m.x),
                            static_cast<int32_t>(m.y * 10 + rg().rgOffset)},
                           r);
      want += bytes(r, sizeof r);
    }
  want += bytes(rotary::kEndOfJob, sizeof rotary::kEndOfJob) + bytes(rotary::kEndMark, sizeof rotary::kEndMark);
  EXPECT_EQ(stream, want);
}

TEST_F(EngineStreamTest, TheHandshakeEncodersWriteTheEnginesFrames) {
  // Every frame the engine wrote, read and written again by the encoders,
  // comes out byte for byte.
  RunJob("header.description = (PP:40)@H\nheader.family6 = 1\n", Device8);
  int32_t lastX = 0, lastY = 0;
  int kinds[6] = {};
  for (const fake::Bytes& w : dev().writes) {
    SCOPED_TRACE(::testing::PrintToString(w));
    ASSERT_FALSE(w.empty());
    std::vector<uint8_t> again(w.size() + framewire::kLongCommand);
    if (w.size() == 1) {
      EXPECT_EQ(w[0], framewire::kAck);
      ++kinds[0];
      continue;
    }
    ASSERT_GE(w.size(), framewire::kStatusSize);
    if (w[1] == framewire::kStatus) {
      framewire::EncodeStatusRequest(w[0], again.data());
      again.resize(framewire::kStatusSize);
      ++kinds[1];
    } else if (w.size() == framewire::kSetUpSize) {
      framewire::EncodeSetUp(w[0], w[7], w[9], again.data());
      again.resize(framewire::kSetUpSize);
      ++kinds[2];
    } else if (w.size() == framewire::kParameterSize) {
      const int32_t value = static_cast<int32_t>(uint32_t{w[5]} << 24 | uint32_t{w[6]} << 16 |
                                                 uint32_t{w[7]} << 8 | w[8]);
      framewire::EncodeParameter(w[0], value, again.data());
      again.resize(framewire::kParameterSize);
      ++kinds[3];
    } else if (w.size() == framewire::kEndSize) {
      framewire::EncodeEnd(w[0], again.data());
      again.resize(framewire::kEndSize);
      lastX = 0;  // the sender's steps count from x 0 after a plot's end
      ++kinds[4];
    } else {
      size_t length = framewire::kHeadSize;
      int32_t readX = lastX, readY = lastY;
      EXPECT_TRUE(framewire::ReadCommands(w.data(), w.size(), &readX, &readY, [&](char c, int32_t x, int32_t y) {
        length = framewire::AppendCommand(again.data(), length, c == framewire::kDrawStep ? framewire::kDraw : c,
                                          x, y, lastX, lastY);
        lastX = x;
        lastY = y;
      }));
      again.resize(framewire::SealDataFrame(again.data(), length, w[0]));
      ++kinds[5];
    }
    EXPECT_EQ(again, w);
  }
  // Two plots: status, set-up, data and end frames of each, and the feed.
  EXPECT_GE(kinds[1], 2);
  EXPECT_EQ(kinds[2], 2);
  EXPECT_EQ(kinds[3], 2);
  EXPECT_EQ(kinds[4], 2);
  EXPECT_EQ(kinds[5], 2);

  // Family 7: the parameter block, the data block and their headers.
  dev().writes.clear();
  RunJob("header.description = (PP:40)@S\nheader.family6 = 1\nheader.init1b = 50\n", Good7);
  int blocks = 0;
  const auto& writes = dev().writes;
  for (size_t i = 0; i + 3 < writes.size(); i += 4) {
    const fake::Bytes &command = writes[i], &params = writes[i + 1], &header = writes[i + 2],
                      &block = writes[i + 3];
    ASSERT_EQ(params.size(), blockwire::kParamSize);
    blockwire::Parameters p;
    ASSERT_TRUE(blockwire::ReadParameters(params.data(), &p));
    fake::Bytes again(blockwire::kParamSize);
    blockwire::EncodeParameters(p.statusMode, p.speed, p.endX, again.data());
    EXPECT_EQ(again, params);
    again.resize(blockwire::kHeaderSize);
    blockwire::EncodeCommandHeader(params.data(), again.data());
    EXPECT_EQ(again, command);
    std::vector<blockwire::Point> points;
    uint8_t finalByte = 0;
    ASSERT_TRUE(blockwire::ReadDataBlock(block.data(), block.size(), &points, &finalByte));
    again.resize(blockwire::kMaxBlockSize);
    again.resize(blockwire::EncodeDataBlock(points.data(), static_cast<int>(points.size()), finalByte, again.data()));
    EXPECT_EQ(again, block);
    again.resize(blockwire::kHeaderSize);
    blockwire::EncodeDataHeader(block.data(), block.size(), again.data());
    EXPECT_EQ(again, header);
    EXPECT_EQ(p.speed, 50);
    ++blocks;
  }
  EXPECT_EQ(blocks, 2);
}

TEST_F(EngineStreamTest, FamilyTwoIsReadThroughTheUsersSubstitution) {
  // The user's table in cutter.ini beside the program: every byte's bits
  // reversed. The job's dialect carries it, so the frames read back right.
  std::string table;
  char hex[9];
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    std::snprintf(hex, sizeof hex, "%02X", r);
    table += hex;
  }
  std::ofstream(fake::WindowsDir() + "/program/cutter.ini") << "[CUTTING]\nSCRAMBLE=" << table << "\n";
  const std::string stream = RunJob("header.description = (PP:40)\nheader.family2 = 1\nheader.copies = 1\n");
  const StreamDialect d = dialects::StreamDialectOfJob();
  EXPECT_EQ(d.scramble[1], 0x80);
  const DecodedStream s =
      dialects::DecodeStream(d, reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  ASSERT_TRUE(s.faults.empty());
  ASSERT_EQ(s.moves.size(), 5u);  // four cuts and the feed
  EXPECT_EQ(s.moves[1].x1, 400);
  EXPECT_EQ(s.moves[1].y1, 400);
  // Read through the plain table, the same bytes are another drawing.
  StreamDialect plain = d;
  plain.scramble = StreamDialect::IdentityTable();
  const DecodedStream wrong =
      dialects::DecodeStream(plain, reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  ASSERT_EQ(wrong.moves.size(), 5u);
  EXPECT_NE(wrong.moves[1].x1, 400);
}

TEST_F(EngineStreamTest, ASwappedAxisShowsAsSent) {
  // The same square with the axes swapped: the cuts run along -y and x, which
  // the decoded moves show as they are.
  const std::string stream = RunJob("header.description = (PP:40)(AW:1)IN;\nheader.copies = 1\n");
  const DecodedStream s = dialects::DecodeStream(
      dialects::StreamDialectOfJob(), reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  ASSERT_TRUE(s.faults.empty());
  ASSERT_GE(s.moves.size(), 2u) << stream;
  // The first cut, x from 0 to 1000, runs along v; the second, y from 0 to
  // 1000, along -u. (The travel to the origin goes nowhere and is left out.)
  const DecodedMove& first = s.moves[0];
  EXPECT_TRUE(first.down);
  EXPECT_NEAR(first.x1, 0, 1e-9) << stream;
  EXPECT_NEAR(first.y1, 400, 1e-9);
  EXPECT_NEAR(s.moves[1].x1, -400, 1e-9);
  EXPECT_NEAR(s.moves[1].y1, 400, 1e-9);
  EXPECT_NEAR(s.unitsPerMm, 40, 1e-9);
}

TEST_F(EngineStreamTest, CurvesAsArcLinesStayOnTheCurve) {
  // A G-code device in millimetres with three decimals; curves as G2/G3 arcs
  // with the centre relative to the start, within 2 data units.
  const struct {
    const char* name;
    const char* description;
    const char* separator;
  } cases[] = {
      {"end and relative centre", "(BH:G3|G2,9,2)G21\n", " Y"},
      {"end and centre", "(BH:G3|G2,8,2)G21\n", " Y"},
      {"centre and angle", "(BH:AA,6,2)G21\n", ","},
      {"radius and angles", "(BH:AA,3,2)G21\n", ","},
      {"fixed line", "(BH:AA,4,2)G21\n", ","},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadJob(std::string("header.description = ") + c.description +
            "header.penUp = G0\nheader.penDown = G1\nheader.beforeX = \\x20X\n"
            "header.separator = " + c.separator + "\nheader.terminator = \\n\nheader.scaleDivisor = 1\n"
            "header.decimals = 3\nheader.copies = 1\n"
            "path 0\nM 0 0\nC 0 3000 3000 3000 3000 0\n");
    port().portMode = kPortModeFile;
    const std::string out = fake::WindowsDir() + "/out.nc";
    fake::AnswerSaveDialog(true, out);
    ASSERT_EQ(ProcessJob(job().paths), kJobDone);
    std::ifstream in(out, std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(in)), {});
    const DecodedStream s = dialects::DecodeStream(
        dialects::StreamDialectOfJob(), reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    ASSERT_TRUE(s.faults.empty()) << s.faults.front().what << " at " << s.faults.front().offset << "\n"
                                  << stream;
    // The curve, densely, in mm.
    std::vector<Point> curve;
    for (int i = 0; i <= 4000; ++i) {
      const double t = i / 4000.0, u = 1 - t;
      curve.push_back({(3 * u * t * t * 3000 + t * t * t * 3000) / 100,
                       (3 * u * u * t * 3000 + 3 * u * t * t * 3000) / 100});
    }
    int cuts = 0;
    for (const DecodedMove& m : s.moves) {
      if (!m.down) continue;
      ++cuts;
      double best = 1e9;
      for (const Point& p : curve) best = std::min(best, std::hypot(p.x - m.x1, p.y - m.y1));
      // The fit's tolerance (0.02 mm), the numbers' last decimal and the
      // sampling of the curve.
      EXPECT_LT(best, 0.03) << m.x1 << " " << m.y1;
    }
    EXPECT_GT(cuts, 10);
    EXPECT_NEAR(s.moves.back().x1, 30, 0.01);
    FreeDeviceText();
  }
}

}  // namespace

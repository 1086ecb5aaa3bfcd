// Reading device streams back: a job of 100,000 pieces (travel, cut, and an
// arc line of the end-and-centre form for every fourth piece) in a G-code
// text dialect, and the same number of moves in family 8 frames. Counters:
// stream bytes and decoded moves per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dialects/decode.h"
#include "dialects/frame_wire.h"

namespace {

constexpr int kPieces = 100000;

dialects::StreamDialect GCode() {
  dialects::StreamDialect d;
  d.penUp = "G0 Z5\nG0";
  d.penDown = "G1 Z0\nG1";
  d.beforeX = " X";
  d.separator = " Y";
  d.terminator = "\n";
  d.arcMode = 9;
  d.arcWordCcw = "G3";
  d.arcWordCw = "G2";
  d.plotStart = {"G21 G90 G94 F600\n"};
  // plotStart and knownTexts are the exact opening and closing texts that GCodeStream writes.
  d.knownTexts = {"G0 Z5\nG0 X0 Y0\n"};
  d.unitsPerMm = 1;
  return d;
}

std::string GCodeStream() {
  std::string s = "G21 G90 G94 F600\n";
  char line[128];
  for (int i = 0; i < kPieces; ++i) {
    // x runs over 300 columns 2.0 apart and y steps 2.0 every 300 pieces; i % 4 picks the line: 0
    // travels, 3 writes a G3 arc, 1 and 2 cut. For example, i = 301 gives x = 2, y = 2 and a cut
    // to (2.5, 2.5).
    const double x = (i % 300) * 2.0, y = (i / 300) * 2.0;
    switch (i % 4) {
      case 0:
        std::snprintf(line, sizeof line, "G0 Z5\nG0 X%.3f Y%.3f\n", x, y);
        break;
      case 3:
        std::snprintf(line, sizeof line, "G3 X%.3f Y%.3fI-0.500J0.500\n", x + 0.5, y + 1.5);
        break;
      default:
        std::snprintf(line, sizeof line, "G1 Z0\nG1 X%.3f Y%.3f\n", x + 0.5, y + (i % 4) * 0.5);
        break;
    }
    s += line;
  }
  return s + "G0 Z5\nG0 X0 Y0\n";
}

// Commands are packed into one frame buffer until its length reaches kFrameFull or the last piece
// is added. The frame is then sealed with the next sequence number and copied out, followed by a
// kAck byte.
std::vector<uint8_t> FrameStream() {
  std::vector<uint8_t> s;
  uint8_t frame[framewire::kFrameBufferSize];
  // The length starts at kHeadSize so that the head is left free for SealDataFrame, and it returns
  // there after each seal.
  size_t length = framewire::kHeadSize;
  int32_t lastX = 0, lastY = 0;
  uint8_t sequence = 0x81;
  for (int i = 0; i < kPieces; ++i) {
    // Every fifth piece is a move, and y alternates by 40 between odd and even pieces.
    const int32_t x = (i % 300) * 80, y = (i / 300) * 80 + (i % 2) * 40;
    length = framewire::AppendCommand(frame, length, i % 5 == 0 ? framewire::kMove : framewire::kDraw, x, y,
                                      lastX, lastY);
    // lastX and lastY carry across frame boundaries; they are not reset when a frame is sealed.
    lastX = x;
    lastY = y;
    if (length >= framewire::kFrameFull || i + 1 == kPieces) {
      sequence = framewire::NextSequence(sequence);
      const size_t total = framewire::SealDataFrame(frame, length, sequence);
      s.insert(s.end(), frame, frame + total);
      s.push_back(framewire::kAck);
      length = framewire::kHeadSize;
    }
  }
  return s;
}

void Run(benchmark::State& state, const dialects::StreamDialect& d, const uint8_t* p, size_t n) {
  size_t moves = 0;
  for (auto _ : state) {
    // The whole stream is decoded in every iteration, so the time covers a full read-back.
    const dialects::DecodedStream s = dialects::DecodeStream(d, p, n);
    // Any fault marks the run as skipped, but the loop still runs to its end.
    if (!s.faults.empty()) state.SkipWithError("the stream has faults");
    moves = s.moves.size();
    benchmark::DoNotOptimize(s.moves.data());
  }
  // kIsIterationInvariantRate multiplies n by the iteration count and divides by the elapsed time,
  // which gives bytes per second.
  state.counters["bytes/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["moves"] = double(moves);
}

void BM_DecodeGCodeWithArcs(benchmark::State& state) {
  // The static stream is built once, on the first call, and outside the timed loop.
  static const std::string stream = GCodeStream();
  Run(state, GCode(), reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
}
BENCHMARK(BM_DecodeGCodeWithArcs)->Unit(benchmark::kMillisecond);

void BM_DecodeFrames(benchmark::State& state) {
  static const std::vector<uint8_t> stream = FrameStream();
  // The frames are read with a default dialect in which only the family is set.
  dialects::StreamDialect d;
  d.family = 8;
  Run(state, d, stream.data(), stream.size());
}
BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond);

}  // namespace

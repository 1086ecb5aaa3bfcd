// The stream decoder's entry: the family's reader, the moves and plots it
// finds, the flattening of arcs.
#include "dialects/decode.h"

#include <algorithm>
#include <cmath>

#include "dialects/decode_sink.h"

namespace dialects {

namespace {
// Arcs are flattened into chords that stray at most this far (device units)
// from the arc, and turn at most kMaxChordAngle each.
constexpr double kChordTolerance = 0.05;
constexpr double kMaxChordAngle = 2.0 * 3.14159265358979323846 / 180.0;
constexpr int kMaxChordsPerArc = 20000;
}  // namespace

void MoveSink::Add(double x, double y, bool down) {
  if (ended_ && movesInPlot_) {
    ++plot_;
    movesInPlot_ = false;
  }
  ended_ = false;
  out_->moves.push_back({down, x_, y_, x, y, plot_});
  movesInPlot_ = true;
}

void MoveSink::MoveTo(double x, double y, bool down) {
  if (down || x != x_ || y != y_) Add(x, y, down);
  x_ = x;
  y_ = y;
}

void MoveSink::ArcBy(double cx, double cy, double sweep) {
  const double vx = x_ - cx, vy = y_ - cy;
  const double r = std::hypot(vx, vy);
  if (!std::isfinite(sweep) || !std::isfinite(r) || sweep == 0 || r == 0) return;
  double step = kMaxChordAngle;
  if (r > kChordTolerance) step = std::min(step, 2 * std::acos(1 - kChordTolerance / r));
  const int chords =
      static_cast<int>(std::clamp(std::ceil(std::fabs(sweep) / step), 1.0, double{kMaxChordsPerArc}));
  const double start = std::atan2(vy, vx);
  for (int k = 1; k <= chords; ++k) {
    const double a = start + sweep * k / chords;
    const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    Add(x, y, true);
    x_ = x;
    y_ = y;
  }
}

void MoveSink::PlotStart() {
  if (movesInPlot_) {
    ++plot_;
    movesInPlot_ = false;
  }
  ended_ = false;
}

void MoveSink::PlotEnd() { ended_ = true; }

void MoveSink::Finish() {
  out_->plots = out_->moves.empty() ? 0 : out_->moves.back().plot + 1;
}

DecodedStream DecodeStream(const StreamDialect& d, const uint8_t* data, size_t size) {
  DecodedStream out;
  out.bytes = static_cast<long>(size);
  out.unitsPerMm = d.unitsPerMm;
  MoveSink sink(&out);
  if (!data) size = 0;
  switch (d.family) {
    case 2:
      DecodeScrambledStream(d, data, size, sink);
      break;
    case 7:
      DecodeBlockStream(data, size, sink);
      break;
    case 8:
      DecodeFrameStream(data, size, sink);
      break;
    case 9:
      DecodeRotaryStream(d, data, size, sink);
      out.unitsPerMm = 100;  // its moves come back in data units
      break;
    default:
      DecodeTextStream(d, data, size, sink);
      break;
  }
  sink.Finish();
  return out;
}

}  // namespace dialects

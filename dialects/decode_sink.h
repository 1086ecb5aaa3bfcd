// What every family's decoder writes into: the tool's position, the moves,
// arcs flattened, the plot count and the faults. Private to dialects/.
#pragma once

#include <cstddef>
#include <string>

#include "dialects/decode.h"

namespace dialects {

class MoveSink {
 public:
  explicit MoveSink(DecodedStream* out) : out_(out) {}

  // A straight move from the current position. A travel that goes nowhere
  // is dropped; a cut that goes nowhere is kept (a mark).
  void MoveTo(double x, double y, bool down);
  // An arc from the current position around (cx, cy) through sweep radians
  // (positive counter-clockwise), as short cuts.
  void ArcBy(double cx, double cy, double sweep);
  // Where the tool is known to be without a move (a device's own reset).
  void SetPosition(double x, double y) {
    x_ = x;
    y_ = y;
  }
  double x() const { return x_; }
  double y() const { return y_; }

  // The stream shows a plot's start (a device start) or its end (a feed, an
  // end frame): the next move belongs to a new plot.
  void PlotStart();
  void PlotEnd();

  void Command() { ++out_->commands; }
  void Fault(size_t offset, const char* what) { out_->faults.push_back({offset, what}); }

  // Sets the plot count at the end.
  void Finish();

 private:
  void Add(double x, double y, bool down);
  DecodedStream* out_;
  double x_ = 0, y_ = 0;
  int plot_ = 0;
  bool movesInPlot_ = false;
  bool ended_ = false;
};

// The decoders of each group, writing into the sink.
void DecodeTextStream(const StreamDialect& d, const uint8_t* p, size_t n, MoveSink& sink);
void DecodeScrambledStream(const StreamDialect& d, const uint8_t* p, size_t n, MoveSink& sink);
void DecodeBlockStream(const uint8_t* p, size_t n, MoveSink& sink);
void DecodeFrameStream(const uint8_t* p, size_t n, MoveSink& sink);
void DecodeRotaryStream(const StreamDialect& d, const uint8_t* p, size_t n, MoveSink& sink);

}  // namespace dialects

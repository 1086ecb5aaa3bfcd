// Line building for the dialect units: a command line in the port's
// lineBuffer, sent with lineFeed.
#pragma once

#include <cstddef>

// Builds a line in lineBuffer from texts taken up to their field widths; the
// line is cut at the buffer's end, never written past it.
class LineBuilder {
 public:
  LineBuilder();
  LineBuilder& Add(const char* text, size_t fieldSize);
  LineBuilder& Add(const char* text);
  // Terminates the line and sends it with lineFeed. True when it was sent.
  bool Send();

 private:
  char* p_;
  char* end_;
};

// The end of a move line: the terminator, or in 3D mode the tail of the pen.
const char* MoveLineEnd(char pen, size_t* fieldSize);

// Mixed writing directions: the embedding level of every character of a
// paragraph (the Unicode bidirectional algorithm, through FriBidi), the
// visual order of runs of one level, and a line of lettering shaped run by
// run and laid out left to right. Private to the importer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace svgimport {

class FontLibrary;
struct LoadedFont;

enum class BaseDirection {
  kLeftToRight,
  kRightToLeft,
  kFirstStrong,  // the direction of the first letter that has one (left to right when none)
};

// One level per character; odd levels read right to left. A text the
// algorithm cannot resolve is read left to right (all levels 0).
std::vector<uint8_t> BidiLevels(const std::u32string& text, BaseDirection base);

// The order in which runs of the given levels (in reading order) lie on
// the line, leftmost first: the highest levels turned first, down to the
// lowest odd one.
std::vector<size_t> VisualOrder(const std::vector<uint8_t>& levels);

// A glyph of a lettering line, in font units (y up).
struct LineGlyph {
  const LoadedFont* font;
  uint32_t glyph;
  uint32_t cluster;  // index of its first character in the line
  double x, y;       // origin
};

// Shapes a line in runs of one level (each in its own direction, the whole
// line as context) and lays the runs out left to right from x = 0 on the
// baseline y. Appends the glyphs in visual order; returns the advance width.
double SetLine(FontLibrary* fonts, const LoadedFont* font, const std::u32string& line, double y,
               std::vector<LineGlyph>* out);

}  // namespace svgimport

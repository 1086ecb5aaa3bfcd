// Bidirectional text: levels from FriBidi, the runs reordered by the
// algorithm's rule L2, each run shaped by HarfBuzz in its own direction
// (which also mirrors brackets in right-to-left runs).
#include "import/lettering_bidi.h"

#include <algorithm>
#include <numeric>

#include "import/fonts.h"
#include "import/lettering_libs.h"

namespace svgimport {

// Every early return leaves all levels at 0, read left to right: an empty text, a text longer than
// INT32_MAX (FriBidi's index is a signed 32-bit count), or lettering libraries that did not load.
std::vector<uint8_t> BidiLevels(const std::u32string& text, BaseDirection base) {
  const size_t n = text.size();
  std::vector<uint8_t> levels(n, 0);
  if (n == 0 || n > static_cast<size_t>(INT32_MAX) || !Lettering().error.empty()) return levels;
  // FriBidiChar is a 32-bit code point, so the UTF-32 text is handed over in place.
  const FriBidiChar* chars = reinterpret_cast<const FriBidiChar*>(text.data());
  const FriBidiStrIndex length = static_cast<FriBidiStrIndex>(n);
  std::vector<FriBidiCharType> types(n);
  std::vector<FriBidiBracketType> brackets(n);
  std::vector<FriBidiLevel> resolved(n);
  Lettering().fribidi_get_bidi_types(chars, length, types.data());
  // Bracket types are looked up from the bidi types, so this call has to follow the one above.
  Lettering().fribidi_get_bracket_types(chars, length, types.data(), brackets.data());
  // kFirstStrong maps to FRIBIDI_PAR_ON, which leaves the paragraph direction for the library to
  // choose from the text.
  FriBidiParType direction = base == BaseDirection::kLeftToRight   ? FRIBIDI_PAR_LTR
                             : base == BaseDirection::kRightToLeft ? FRIBIDI_PAR_RTL
                                                                   : FRIBIDI_PAR_ON;
  if (Lettering().fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                          resolved.data()) == 0)
    return levels;  // out of memory inside the library: read as written
  for (size_t i = 0; i < n; ++i) levels[i] = static_cast<uint8_t>(resolved[i]);
  return levels;
}

// Rule L2: from the highest level down to the lowest odd one, each maximal stretch at or above the
// current level is reversed. For levels {0,1,1,2}, pass 2 reverses only position 3, and pass 1
// reverses positions 1 to 3, giving {0,3,2,1}.
std::vector<size_t> VisualOrder(const std::vector<uint8_t>& levels) {
  std::vector<size_t> order(levels.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // With no odd level, lowestOdd stays UINT8_MAX, the loop below never runs, and the order stays
  // as read.
  uint8_t highest = 0, lowestOdd = UINT8_MAX;
  for (uint8_t level : levels) {
    highest = std::max(highest, level);
    if (level % 2 == 1) lowestOdd = std::min(lowestOdd, level);
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (size_t i = 0; i < order.size();) {
      // Levels are read through order[i] because earlier passes have already moved the entries.
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return order;
}

// Runs are maximal stretches of one level in reading order. They are shaped in visual order, so
// one pen carries across the whole line.
double SetLine(FontLibrary* fonts, const LoadedFont* font, const std::u32string& line, double y,
               std::vector<LineGlyph>* out) {
  const std::vector<uint8_t> levels = BidiLevels(line, BaseDirection::kFirstStrong);
  struct Run {
    size_t start, end;
  };
  std::vector<Run> runs;
  std::vector<uint8_t> runLevels;
  // An empty line makes no runs, and the returned width is 0.
  for (size_t i = 0; i < line.size();) {
    size_t j = i + 1;
    while (j < line.size() && levels[j] == levels[i]) ++j;
    runs.push_back({i, j});
    runLevels.push_back(levels[i]);
    i = j;
  }
  double pen = 0;
  std::vector<ShapedGlyph> shaped;
  for (size_t r : VisualOrder(runLevels)) {
    // An odd level shapes the run right to left; the full line goes along with the run's start and
    // length.
    fonts->Shape(font, line, runs[r].start, runs[r].end - runs[r].start, runLevels[r] % 2 == 1, false, &shaped);
    for (const ShapedGlyph& g : shaped) {
      // Each origin is the pen plus the shaper's offset, and the advance moves the pen only after
      // the glyph is placed.
      out->push_back(LineGlyph{font, g.glyph, g.cluster, pen + g.offsetX, y + g.offsetY});
      pen += g.advance;
    }
  }
  return pen;
}

}  // namespace svgimport

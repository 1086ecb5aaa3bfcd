// Lettering: glyph outlines against the font's own quadratics, shaping,
// SVG text against the outlines Inkscape makes of the same drawings with the
// same fonts, the text features one by one, lettering sized from the
// command line, and the tools that make and queue it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "import/fonts.h"
#include "import/import.h"
#include "import/lettering.h"
#include "import/lettering_bidi.h"
#include "plotdata/plot_text.h"
#include "tests/support/process.h"

namespace {

using svgimport::FontLibrary;
using svgimport::LoadedFont;
using svgimport::Segment;

// Root of the lettering fixtures, set at build time; the Inkscape test reads its drawings/ and
// references/ subdirectories.
const std::string kFixtures = BLADERUN_LETTERING_FIXTURES;

// ---- outlines as point sets ----

struct Point {
  // Coordinates in the data units of the imported paths (0.01 mm, by the tolerance comment further
  // down).
  double x, y;
};

// Points along every path, no two more than `step` data units apart.
std::vector<Point> Sample(const std::vector<plottext::PathImage>& paths, double step) {
  // Each 'M' point is taken as it is. Each 'L' and 'C' piece is cut into n equal steps, and the
  // end of every step is pushed. The piece's start is not pushed again, because the previous piece
  // already pushed it. Kinds other than M, L and C add no points and leave the current point where
  // it was.
  std::vector<Point> out;
  for (const plottext::PathImage& path : paths) {
    // The current point starts at the origin for each path, so a path that does not open with 'M'
    // is sampled from 0,0.
    double cx = 0, cy = 0;
    for (const plottext::PointImage& p : path.points) {
      if (p.kind == 'M') {
        cx = p.x[0];
        cy = p.y[0];
        out.push_back({cx, cy});
      } else if (p.kind == 'L') {
        // A line of length 3 with step 0.5 gives n = ceil(6) = 6, so six points are pushed, 0.5
        // apart. The max(1, …) means even a zero-length line pushes its end once.
        const double len = std::hypot(p.x[0] - cx, p.y[0] - cy);
        const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
        // The loop starts at i = 1 so the start point is not repeated, and at i = n it lands
        // exactly on the end point.
        for (int i = 1; i <= n; ++i)
          out.push_back({cx + (p.x[0] - cx) * i / n, cy + (p.y[0] - cy) * i / n});
        cx = p.x[0];
        cy = p.y[0];
      } else if (p.kind == 'C') {
        // The step count comes from the length of the control polygon, which is never shorter than
        // the curve itself. Long or strongly bent curves therefore get more samples.
        const double len = std::hypot(p.x[0] - cx, p.y[0] - cy) + std::hypot(p.x[1] - p.x[0], p.y[1] - p.y[0]) +
                           std::hypot(p.x[2] - p.x[1], p.y[2] - p.y[1]);
        const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
        for (int i = 1; i <= n; ++i) {
          const double t = static_cast<double>(i) / n, u = 1 - t;
          // The cubic Bézier in Bernstein form at t: the current point is the first control point,
          // then x[0], x[1] and the end point x[2].
          out.push_back({u * u * u * cx + 3 * u * u * t * p.x[0] + 3 * u * t * t * p.x[1] + t * t * t * p.x[2],
                         u * u * u * cy + 3 * u * u * t * p.y[0] + 3 * u * t * t * p.y[1] + t * t * t * p.y[2]});
        }
        // A 'C' ends at its third stored point, so the next piece starts from x[2] and y[2], not
        // from x[0].
        cx = p.x[2];
        cy = p.y[2];
      }
    }
  }
  return out;
}

// The largest distance from a point of `from` to the nearest point of `to`
// (a grid of buckets keeps it fast); capped at `cap` ("50": 0.5 mm or more).
double Deviation(const std::vector<Point>& from, const std::vector<Point>& to, double cap) {
  // If nothing is measured, the deviation is 0. If there is nothing to measure against, it is the
  // cap, the worst value this can return.
  if (from.empty()) return 0;
  if (to.empty()) return cap;
  // The buckets are 5 units wide. The key uses floor before rounding, so negative coordinates fall
  // into the cell below: x = -0.1 goes to cell -1, where truncation would have given cell 0 and
  // merged it with the positive side.
  const double cell = 5;
  std::map<std::pair<long, long>, std::vector<Point>> grid;
  for (const Point& p : to) grid[{std::lround(std::floor(p.x / cell)), std::lround(std::floor(p.y / cell))}].push_back(p);
  // This is the number of rings worth visiting. With cap 50 and cell 5 it is 10, because a point
  // more than ten cells away is farther than the cap, and the cap is returned anyway.
  const long reach = static_cast<long>(std::ceil(cap / cell));
  double worst = 0;
  for (const Point& p : from) {
    const long gx = std::lround(std::floor(p.x / cell)), gy = std::lround(std::floor(p.y / cell));
    // Starting at the cap means no point is ever reported farther than the cap, even when no
    // bucket within reach holds anything.
    double best = cap;
    for (long r = 0; r <= reach; ++r) {
      // Rings outward; a ring further than the best so far cannot help.
      if ((r - 1) * cell > best) break;
      for (long ix = gx - r; ix <= gx + r; ++ix)
        for (long iy = gy - r; iy <= gy + r; ++iy) {
          // Only the border cells of the square, at Chebyshev distance exactly r, are visited; the
          // inner ones were covered by smaller rings.
          if (std::max(std::labs(ix - gx), std::labs(iy - gy)) != r) continue;
          auto it = grid.find({ix, iy});
          if (it == grid.end()) continue;
          for (const Point& q : it->second) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
        }
    }
    // The result is the worst, over all points of `from`, of their nearest distance: a one-way
    // distance between the point sets, limited by the cap.
    worst = std::max(worst, best);
  }
  return worst;
}

// The importer's result code, the outline paths it made, and its report. The tests read the
// report's notes, lost characters and error.
struct Imported {
  int result = 0;
  std::vector<plottext::PathImage> paths;
  svgimport::ImportReport report;
};

Imported ImportFile(const std::string& file) {
  Imported got;
  // Imported with default options ({}), as a file on disk.
  got.result = svgimport::ImportSvgFile(file, {}, &got.paths, &got.report);
  return got;
}

// The body is wrapped in an svg root. By default that root is 200 × 100 mm with a 200 × 100
// viewBox, so one user unit is 1 mm, or 100 data units: x='100' lands at 10000. The body begins on
// the document's second line, which is why the notes quote "t.svg:2".
Imported ImportText(const std::string& body, const std::string& size = "width='200mm' height='100mm' viewBox='0 0 200 100'") {
  Imported got;
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " +
                          size + ">\n" + body + "\n</svg>\n";
  // "t.svg" is the name the report uses in its notes for this in-memory document.
  got.result = svgimport::ImportSvgText(svg, "t.svg", {}, &got.paths, &got.report);
  return got;
}

// Every note is followed by a newline, and no notes give "". Comparing this with "" therefore
// checks that nothing was noted at all.
std::string Notes(const svgimport::ImportReport& report) {
  std::string all;
  for (const std::string& n : report.notes) all += n + "\n";
  return all;
}

struct Box {
  // The box starts inverted so that the first path's bounds replace it outright. An empty list
  // keeps these extremes.
  int32_t left = INT32_MAX, bottom = INT32_MAX, right = INT32_MIN, top = INT32_MIN;
};
// The box is built from each path's stored left, right, bottom and top fields, not from its
// points.
Box BoxOf(const std::vector<plottext::PathImage>& paths) {
  Box b;
  for (const plottext::PathImage& p : paths) {
    b.left = std::min(b.left, p.left);
    b.right = std::max(b.right, p.right);
    b.bottom = std::min(b.bottom, p.bottom);
    b.top = std::max(b.top, p.top);
  }
  return b;
}

// ---- glyphs ----

const LoadedFont* Font(FontLibrary* fonts, const std::string& name) {
  // EXPECT_NE records a failure when no font matches but still returns null, so callers must
  // ASSERT on the result before using it.
  std::string error;
  const LoadedFont* font = fonts->MatchName(name, &error);
  EXPECT_NE(font, nullptr) << name << ": " << error;
  return font;
}

// One character is shaped with both flags off. If shaping produced no glyph, a failure is recorded
// and glyph 0 is returned.
uint32_t GlyphOf(FontLibrary* fonts, const LoadedFont* font, char32_t c) {
  std::vector<svgimport::ShapedGlyph> glyphs;
  fonts->Shape(font, std::u32string(1, c), 0, 1, false, false, &glyphs);
  EXPECT_EQ(glyphs.size(), 1u);
  return glyphs.empty() ? 0 : glyphs[0].glyph;
}

// The glyph's segments are walked, contours are counted at each 'M', and each contour's end must
// equal its start exactly.
TEST(LetteringGlyphs, ContoursAreClosedAndCountersAreTheirOwn) {
  struct Case {
    const char* font;
    char32_t letter;
    size_t contours;
  };
  const Case cases[] = {
      {"DejaVu Sans", U'O', 2}, {"DejaVu Sans", U'i', 2}, {"DejaVu Sans", U'B', 3},
      {"DejaVu Sans", U'8', 3}, {"DejaVu Sans", U'l', 1}, {"DejaVu Sans", U'%', 5},
      {"DejaVu Serif:bold", U'A', 2}, {"Liberation Sans:bold", U'O', 2}, {"Liberation Sans", U'B', 3},
      {"Liberation Serif:italic", U'i', 2}, {"Liberation Mono", U'0', 3}, {"DejaVu Sans", U'ש', 1},
      // CFF outlines, and faces made up where the family lacks them.
      {"FreeSerif", U'O', 2}, {"FreeSerif", U'B', 3}, {"FreeSerif", U'i', 2}, {"FreeSerif", U'R', 2},
      {"FreeSerif:bold", U'A', 2}, {"FreeSerif:bold", U'B', 3}, {"FreeSerif:italic", U'O', 2},
      {"FreeSerif:bold:italic", U'8', 3}, {"DejaVu Sans:italic", U'B', 3}, {"DejaVu Sans Mono:italic", U'0', 3},
  };
  FontLibrary fonts;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " U+" + std::to_string(static_cast<unsigned>(c.letter)));
    const LoadedFont* font = Font(&fonts, c.font);
    ASSERT_NE(font, nullptr);
    // Outline takes the glyph id from shaping, not the character, so the glyph the font maps the
    // letter to is what gets checked.
    const svgimport::GlyphOutline& outline = fonts.Outline(font, GlyphOf(&fonts, font, c.letter));
    size_t contours = 0;
    double startX = 0, startY = 0, endX = 0, endY = 0;
    // The loop runs to i == size as a sentinel step, which checks the last contour's closure. At
    // that step outline[i] is never read, because the size test comes first in the ||.
    for (size_t i = 0; i <= outline.size(); ++i) {
      if (i == outline.size() || outline[i].kind == 'M') {
        // The first 'M' has no contour before it to check.
        if (contours > 0) {
          EXPECT_EQ(endX, startX) << "contour " << contours << " is open";
          EXPECT_EQ(endY, startY) << "contour " << contours << " is open";
        }
        if (i == outline.size()) break;
        ++contours;
        startX = endX = outline[i].x[0];
        startY = endY = outline[i].y[0];
        continue;
      }
      // A 'C' holds two control points and then its end in index 2. Any other kind keeps its end
      // point in index 0.
      const int last = outline[i].kind == 'C' ? 2 : 0;
      endX = outline[i].x[last];
      endY = outline[i].y[last];
    }
    EXPECT_EQ(contours, c.contours);
  }
}

// Shapes the whole text and returns the sum of the glyph advances in font units. It overwrites
// *glyphs, so callers read glyph counts right after the call.
double Advance(FontLibrary* fonts, const LoadedFont* font, const std::u32string& text, bool noLigatures,
               std::vector<svgimport::ShapedGlyph>* glyphs) {
  fonts->Shape(font, text, 0, text.size(), false, noLigatures, glyphs);
  double sum = 0;
  for (const auto& g : *glyphs) sum += g.advance;
  return sum;
}

// FreeType's own walk of the outline gives the quadratics; the cubics the
// library made of them must trace the very same curves.
struct RawPiece {
  // Each kind fills as many points as it has: one for M and L, control and end for Q, and two
  // controls and end for C. Unused entries are left at zero by the braced initialisers.
  char kind;  // 'M', 'L', 'Q', 'C'
  double x[3], y[3];
};
// FreeType calls these while decomposing an outline. The user pointer is the vector being filled,
// and returning 0 lets the decomposition go on.
int RawMove(const FT_Vector* to, void* u) {
  static_cast<std::vector<RawPiece>*>(u)->push_back({'M', {double(to->x)}, {double(to->y)}});
  return 0;
}
int RawLine(const FT_Vector* to, void* u) {
  static_cast<std::vector<RawPiece>*>(u)->push_back({'L', {double(to->x)}, {double(to->y)}});
  return 0;
}
int RawConic(const FT_Vector* c, const FT_Vector* to, void* u) {
  static_cast<std::vector<RawPiece>*>(u)->push_back(
      {'Q', {double(c->x), double(to->x)}, {double(c->y), double(to->y)}});
  return 0;
}
int RawCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
  static_cast<std::vector<RawPiece>*>(u)->push_back(
      {'C', {double(c1->x), double(c2->x), double(to->x)}, {double(c1->y), double(c2->y), double(to->y)}});
  return 0;
}

// A CFF font's cubics come through as they are.
TEST(LetteringGlyphs, CubicsRaisedFromQuadraticsTraceThemExactly) {
  FontLibrary fonts;
  FT_Library library;
  // FT_Init_FreeType returns 0 on success. The library handle is freed at the end with
  // FT_Done_FreeType.
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  size_t quadratics = 0, cubics = 0;
  for (const char* name : {"DejaVu Sans", "Liberation Serif:italic", "FreeSerif"}) {
    const LoadedFont* font = Font(&fonts, name);
    ASSERT_NE(font, nullptr);
    FT_Face face;
    // The raw face is opened from the very file the font library matched, face index 0, so both
    // sides read the same outlines.
    ASSERT_EQ(FT_New_Face(library, font->file.c_str(), 0, &face), 0);
    for (char32_t letter : std::u32string(U"OSage&")) {
      const uint32_t glyph = GlyphOf(&fonts, font, letter);
      // FT_LOAD_NO_SCALE keeps coordinates in font units and no hinting leaves points unmoved, so
      // the raw points can be compared for exact equality with the library's unscaled outline.
      ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
      std::vector<RawPiece> raw;
      // Shift and delta of 0 pass the points through unchanged.
      FT_Outline_Funcs funcs = {RawMove, RawLine, RawConic, RawCubic, 0, 0};
      ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &raw), 0);
      const svgimport::GlyphOutline& outline = fonts.Outline(font, glyph);
      // Pair the pieces in order; zero-length lines carry nothing.
      size_t k = 0;
      double cx = 0, cy = 0;
      for (const RawPiece& piece : raw) {
        // This indexes the end point of each raw piece: 1 for Q, 2 for C, and 0 otherwise.
        const int last = piece.kind == 'Q' ? 1 : piece.kind == 'C' ? 2 : 0;
        // cx and cy follow the raw pieces' ends, so a line that ends where it began is skipped
        // without using up a library segment.
        if (piece.kind == 'L' && piece.x[0] == cx && piece.y[0] == cy) continue;
        ASSERT_LT(k, outline.size());
        const Segment& s = outline[k++];
        if (piece.kind == 'Q') {
          ASSERT_EQ(s.kind, 'C');
          ++quadratics;
          // The cubic must agree with the quadratic at 33 values of t within 1e-9. This holds only
          // when each cubic control lies two thirds of the way from its end point toward the
          // quadratic's control.
          for (int i = 0; i <= 32; ++i) {
            const double t = i / 32.0, u = 1 - t;
            const double qx = u * u * cx + 2 * u * t * piece.x[0] + t * t * piece.x[1];
            const double qy = u * u * cy + 2 * u * t * piece.y[0] + t * t * piece.y[1];
            const double bx = u * u * u * cx + 3 * u * u * t * s.x[0] + 3 * u * t * t * s.x[1] + t * t * t * s.x[2];
            const double by = u * u * u * cy + 3 * u * u * t * s.y[0] + 3 * u * t * t * s.y[1] + t * t * t * s.y[2];
            EXPECT_NEAR(bx, qx, 1e-9);
            EXPECT_NEAR(by, qy, 1e-9);
          }
        } else {
          // Lines, moves and native cubics must come through with bit-for-bit the same
          // coordinates.
          EXPECT_EQ(s.kind, piece.kind);
          for (int i = 0; i <= last; ++i) {
            EXPECT_EQ(s.x[i], piece.x[i]);
            EXPECT_EQ(s.y[i], piece.y[i]);
          }
          if (piece.kind == 'C') ++cubics;
        }
        cx = piece.x[last];
        cy = piece.y[last];
      }
      // All segments must have been paired, so the library added nothing beyond FreeType's pieces.
      EXPECT_EQ(k, outline.size());
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  // The minimums make sure both branches were really exercised: quadratic fonts for the first and
  // FreeSerif for the second.
  EXPECT_GT(quadratics, 50u);
  EXPECT_GT(cubics, 20u) << "FreeSerif is read as CFF";
}

struct GlyphBox {
  // The box starts inverted, the same as Box, but in doubles because glyph outlines keep
  // fractional coordinates.
  double left = 1e300, bottom = 1e300, right = -1e300, top = -1e300;
};
// The box of a glyph's points, control points included (exact for
// letters of straight strokes such as H).
GlyphBox BoxOfGlyph(const svgimport::GlyphOutline& outline) {
  GlyphBox b;
  for (const Segment& s : outline)
    for (int i = 0; i < (s.kind == 'C' ? 3 : 1); ++i) {
      b.left = std::min(b.left, s.x[i]);
      b.right = std::max(b.right, s.x[i]);
      b.bottom = std::min(b.bottom, s.y[i]);
      b.top = std::max(b.top, s.y[i]);
    }
  return b;
}

// A bold or italic asked of a family that has only its upright face is made
// of that face: bold letters widen by the stroke they gain and still stand
// on the baseline at their left edge, and step on by as much more; italic
// ones lean by a fifth of their height about the baseline.
TEST(LetteringGlyphs, MadeUpBoldAndItalicKeepTheLettersPlaceAndSize) {
  struct Case {
    const char* upright;
    const char* asked;
    bool bold, italic;
  };
  const Case cases[] = {
      {"FreeSerif", "FreeSerif:bold", true, false},
      {"FreeSerif", "FreeSerif:italic", false, true},
      {"FreeSerif", "FreeSerif:bold:italic", true, true},
      {"DejaVu Sans", "DejaVu Sans:italic", false, true},
      {"DejaVu Sans Mono", "DejaVu Sans Mono:oblique", false, true},
  };
  FontLibrary fonts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const LoadedFont* upright = Font(&fonts, c.upright);
    const LoadedFont* made = Font(&fonts, c.asked);
    ASSERT_NE(upright, nullptr);
    ASSERT_NE(made, nullptr);
    // A made-up face has to share the upright face's file; only the embolden and shear flags set
    // it apart.
    EXPECT_EQ(made->file, upright->file) << "the family has no such face: its upright one is used";
    EXPECT_EQ(made->embolden, c.bold);
    EXPECT_EQ(made->shear, c.italic ? 0.2 : 0.0);
    const uint32_t h = GlyphOf(&fonts, upright, U'H');
    GlyphBox plain = BoxOfGlyph(fonts.Outline(upright, h));
    const GlyphBox got = BoxOfGlyph(fonts.Outline(made, h));
    // The expected stroke gain is one twenty-fourth of the em, roughly 85 units for a 2048-unit
    // em. An upright case expects none.
    const double stroke = c.bold ? upright->unitsPerEm / 24 : 0;
    EXPECT_NEAR(got.bottom, plain.bottom, 1);
    // Emboldening here raises the top by the stroke while the bottom stays on its line, within a
    // unit or so for rounding.
    EXPECT_NEAR(got.top, plain.top + stroke, 1.5);
    const double lean = c.italic ? 0.2 : 0;
    // The shear moves x by 0.2 times y about the baseline. For H the bottom is near 0, so the left
    // edge barely moves, while the right moves by 0.2 × (top + stroke): about 300 units for a
    // 1500-unit capital.
    EXPECT_NEAR(got.left, plain.left + lean * plain.bottom, 1e-6 + (c.bold ? 1 : 0));
    EXPECT_NEAR(got.right, plain.right + stroke + lean * (plain.top + stroke), 1.5 + lean * 1.5);
    std::vector<svgimport::ShapedGlyph> shaped;
    const double step = Advance(&fonts, upright, U"H", false, &shaped);
    const double madeStep = Advance(&fonts, made, U"H", false, &shaped);
    // The bold advance grows by the same amount as the glyph's height gain, which is the stroke
    // measured above.
    EXPECT_NEAR(madeStep - step, got.top - plain.top, 1.5) << "steps on by the stroke it gained";
  }
}

// ---- shaping ----

TEST(LetteringShaping, KerningLigaturesAndRightToLeftOrder) {
  FontLibrary fonts;
  std::vector<svgimport::ShapedGlyph> glyphs;
  for (const char* name : {"DejaVu Sans", "Liberation Sans"}) {
    SCOPED_TRACE(name);
    const LoadedFont* font = Font(&fonts, name);
    ASSERT_NE(font, nullptr);
    for (const std::u32string& pair : {std::u32string(U"AV"), std::u32string(U"To")}) {
      const double together = Advance(&fonts, font, pair, false, &glyphs);
      const double apart = Advance(&fonts, font, pair.substr(0, 1), false, &glyphs) +
                           Advance(&fonts, font, pair.substr(1), false, &glyphs);
      // Kerning has to take off more than a fiftieth of an em, about 41 units on a 2048-unit em,
      // so rounding alone cannot pass the test.
      EXPECT_LT(together, apart - font->unitsPerEm / 50) << "the pair is kerned";
    }
  }
  const LoadedFont* serif = Font(&fonts, "DejaVu Serif");
  // The same text is shaped twice. The second call sets noLigatures, which is what letter spacing
  // asks for.
  Advance(&fonts, serif, U"fi", false, &glyphs);
  EXPECT_EQ(glyphs.size(), 1u) << "fi is one ligature glyph";
  Advance(&fonts, serif, U"fi", true, &glyphs);
  EXPECT_EQ(glyphs.size(), 2u) << "spaced letters are not joined";

  const LoadedFont* sans = Font(&fonts, "DejaVu Sans");
  const std::u32string hebrew = U"שלום";
  // With the fifth argument true, the glyphs come back in visual order, so the cluster indices of
  // the four source characters run 3, 2, 1, 0.
  fonts.Shape(sans, hebrew, 0, hebrew.size(), true, false, &glyphs);
  ASSERT_EQ(glyphs.size(), 4u);
  for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(glyphs[i].cluster, 3 - i) << "visual order";
}

// Lines of mixed directions are laid out in visual order: a right-to-left
// stretch reads from the right, the numbers in it from the left, brackets
// in it are mirrored, and each glyph starts where the one before it ends.
TEST(LetteringShaping, MixedDirectionsInVisualOrder) {
  struct Case {
    const char* what;
    std::u32string text;
    // Each entry is the index in `text` of the character that glyph came from, listed left to
    // right as placed.
    std::vector<uint32_t> clusters;  // of the glyphs from left to right
  };
  const Case cases[] = {
      {"Hebrew in a left-to-right line, a number inside", U"ab אבג 12 דה cd",
       {0, 1, 2, 11, 10, 9, 7, 8, 6, 5, 4, 3, 12, 13, 14}},
      {"a Hebrew line, Latin and a number inside, brackets", U"שלום (HIH) 123",
       {11, 12, 13, 10, 9, 6, 7, 8, 5, 4, 3, 2, 1, 0}},
      {"an Arabic line with a number", U"مرحبا 42", {6, 7, 5, 4, 3, 2, 1, 0}},
      {"Hebrew alone", U"שלום", {3, 2, 1, 0}},
      {"Latin alone", U"Hi 5", {0, 1, 2, 3}},
  };
  FontLibrary fonts;
  const LoadedFont* font = Font(&fonts, "DejaVu Sans");
  ASSERT_NE(font, nullptr);
  std::vector<svgimport::ShapedGlyph> alone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<svgimport::LineGlyph> glyphs;
    // SetLine returns the line's total advance and places each glyph at an x position along the
    // line.
    const double width = svgimport::SetLine(&fonts, font, c.text, 0, &glyphs);
    std::vector<uint32_t> clusters;
    for (const auto& g : glyphs) clusters.push_back(g.cluster);
    EXPECT_EQ(clusters, c.clusters);
    // Arabic letters take their joined forms: only their order is compared.
    if (clusters != c.clusters || c.text[0] == U'م') continue;
    double x = 0;
    for (const svgimport::LineGlyph& g : glyphs) {
      char32_t shown = c.text[g.cluster];
      // An odd embedding level marks a right-to-left character. Those are the only ones whose
      // brackets show mirrored.
      const bool rightToLeft = svgimport::BidiLevels(c.text, svgimport::BaseDirection::kFirstStrong)[g.cluster] % 2;
      if (rightToLeft && (shown == U'(' || shown == U')')) shown = shown == U'(' ? U')' : U'(';
      // The expected x is the sum of the advances of the characters shaped one at a time, so this
      // also checks that SetLine adds no kerning between them.
      EXPECT_NEAR(g.x, x, 1e-9) << "glyph of character " << g.cluster;
      EXPECT_EQ(g.glyph, GlyphOf(&fonts, font, shown)) << g.cluster;
      x += Advance(&fonts, font, std::u32string(1, shown), false, &alone);
    }
    // The returned width must equal the end of the last glyph.
    EXPECT_NEAR(width, x, 1e-9);
  }
}

// ---- SVG text against Inkscape ----

// Inkscape's text-to-path outlines of each drawing (references/, made by
// make-references.sh) and the importer's must lie within 0.05 mm of each
// other, both ways.
TEST(LetteringSvg, OutlinesMatchInkscapeWithTheSameFonts) {
  constexpr double kTolerance = 5;  // data units: 0.05 mm
  // The outlines are sampled at half a unit, ten times finer than the tolerance, so gaps between
  // samples cannot hide a deviation.
  constexpr double kStep = 0.5;
  const char* drawings[] = {"plain", "tspans", "anchors", "spacing", "styles", "transform",
                            "textpath", "kerning", "ligature", "rtl", "direction", "fallback", "sheet"};
  std::string table;
  for (const char* name : drawings) {
    SCOPED_TRACE(name);
    const Imported ours = ImportFile(kFixtures + "/drawings/" + name + ".svg");
    const Imported theirs = ImportFile(kFixtures + "/references/" + name + ".svg");
    ASSERT_EQ(ours.result, svgimport::kImportDone) << ours.report.error;
    ASSERT_EQ(theirs.result, svgimport::kImportDone) << theirs.report.error;
    // Only the fallback drawing may leave a note. It names the characters taken from the other
    // face, once each.
    if (std::string(name) == "fallback")  // Arabic in fonts without it: the face that has it stands in, named
      EXPECT_NE(Notes(ours.report).find("fallback.svg:2: characters that \"Liberation Sans\" does not have are cut in "
                                        "\"DejaVu Sans\": \"س\", \"ل\", \"ا\", \"م\""),
                std::string::npos)
          << Notes(ours.report);
    else
      EXPECT_EQ(Notes(ours.report), "");
    EXPECT_TRUE(ours.report.lost.empty());
    const std::vector<Point> a = Sample(ours.paths, kStep), b = Sample(theirs.paths, kStep);
    // Both directions are measured: a shape present on one side only would go unseen if only one
    // side's points were checked against the other's.
    const double oursToTheirs = Deviation(a, b, 50), theirsToOurs = Deviation(b, a, 50);
    char line[160];
    std::snprintf(line, sizeof line, "%-10s ours->inkscape %7.2f  inkscape->ours %7.2f (units of 0.01 mm)\n",
                  name, oursToTheirs, theirsToOurs);
    table += line;
    EXPECT_LE(oursToTheirs, kTolerance);
    EXPECT_LE(theirsToOurs, kTolerance);
  }
  // The table is printed even when the test passes, so the margins can be read off the log.
  std::printf("%s", table.c_str());
}

// ---- SVG text features ----

TEST(LetteringSvg, EachContourIsAPathOfItsOwn) {
  const Imported got = ImportText("<text x='10' y='50' font-family='DejaVu Sans' font-size='20'>Bo</text>");
  ASSERT_EQ(got.result, svgimport::kImportDone) << got.report.error;
  // An import of B and o gives five paths, one per closed contour, which shows contours of one
  // glyph are not merged.
  EXPECT_EQ(got.paths.size(), 5u);  // B: 3, o: 2
  for (const plottext::PathImage& p : got.paths) {
    ASSERT_FALSE(p.points.empty());
    EXPECT_EQ(p.points.front().kind, 'M');
    // Exactly one 'M' per path: no path carries a second contour.
    EXPECT_EQ(std::count_if(p.points.begin(), p.points.end(), [](const plottext::PointImage& q) { return q.kind == 'M'; }),
              1);
  }
}

// Drawings that must cut alike: the same text said two ways.
TEST(LetteringSvg, EquivalentTextsCutAlike) {
  struct Case {
    const char* what;
    std::string a, b;
  };
  const std::string font = "font-family='DejaVu Sans' ";
  // Each case imports two texts and requires their sampled outlines to agree within 1.5 units
  // (0.015 mm) both ways. In the first, 10 mm at 96 px per inch is 37.795276 px.
  const Case cases[] = {
      {"size in mm and px", "<text x='10' y='50' " + font + "font-size='10mm'>Size</text>",
       "<text x='10' y='50' " + font + "font-size='37.795276'>Size</text>"},
      {"whitespace collapsed", "<text x='10' y='50' " + font + "font-size='10'>\n   A   B\tC  \n</text>",
       "<text x='10' y='50' " + font + "font-size='10'>A B C</text>"},
      {"style attribute and presentation attributes",
       "<text x='10' y='50' style=\"font-family:'Liberation Sans';font-size:12px;font-weight:bold\">Bold</text>",
       "<text x='10' y='50' font-family='Liberation Sans' font-size='12' font-weight='700'>Bold</text>"},
      {"inherited from a group", "<g font-family='Liberation Serif' font-size='9'><text x='10' y='50'>Kin</text></g>",
       "<text x='10' y='50' font-family='Liberation Serif' font-size='9'>Kin</text>"},
      {"em against the parent", "<g font-size='10'><text x='10' y='50' " + font + "font-size='1.5em'>Em</text></g>",
       "<text x='10' y='50' " + font + "font-size='15'>Em</text>"},
      {"dx moves the rest", "<text x='10' y='50' " + font + "font-size='10'>A<tspan dx='5'>B</tspan>C</text>",
       "<text x='10' y='50' " + font + "font-size='10'>A<tspan dx='5'>BC</tspan></text>"},
      {"a hidden tspan keeps its place",
       "<text x='10' y='50' " + font + "font-size='10'>A<tspan visibility='hidden'>W</tspan>C</text>",
       "<text x='10' y='50' " + font + "font-size='10'>A</text>"
       "<text x='10' y='50' " + font + "font-size='10'><tspan visibility='hidden'>AW</tspan>C</text>"},
      {"a tspan without display is not there",
       "<text x='10' y='50' " + font + "font-size='10'>A<tspan display='none'>W</tspan>C</text>",
       "<text x='10' y='50' " + font + "font-size='10'>AC</text>"},
      {"transform on the text", "<text x='0' y='0' transform='translate(10,50)' " + font + "font-size='10'>T</text>",
       "<text x='10' y='50' " + font + "font-size='10'>T</text>"},
      {"font shorthand", "<text x='10' y='50' style=\"font: italic bold 12px 'Liberation Sans'\">Short</text>",
       "<text x='10' y='50' font-family='Liberation Sans' font-size='12' font-weight='bold' font-style='italic'>Short</text>"},
      // Mixed directions against the same line written in visual order and
      // forced left to right (U+202D ... U+202C): a number inside Hebrew
      // stays in place and reads left to right, and brackets are mirrored.
      {"a number inside Hebrew", "<text x='10' y='50' " + font + "font-size='10'>שלום 123 עולם</text>",
       "<text x='10' y='50' " + font + "font-size='10'>&#x202D;םלוע 123 םולש&#x202C;</text>"},
      {"Hebrew with brackets in a Latin line",
       "<text x='10' y='50' " + font + "font-size='10'>Sale: מבצע (50%) היום!</text>",
       "<text x='10' y='50' " + font + "font-size='10'>&#x202D;Sale: םויה (50%) עצבמ!&#x202C;</text>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported a = ImportText(c.a), b = ImportText(c.b);
    ASSERT_EQ(a.result, svgimport::kImportDone) << a.report.error;
    ASSERT_EQ(b.result, svgimport::kImportDone) << b.report.error;
    const std::vector<Point> pa = Sample(a.paths, 0.5), pb = Sample(b.paths, 0.5);
    EXPECT_LE(Deviation(pa, pb, 50), 1.5);
    EXPECT_LE(Deviation(pb, pa, 50), 1.5);
  }
}

TEST(LetteringSvg, AnchorsPlaceTheChunkAroundItsPosition) {
  // The shared tail of the three texts, which differ only in their anchor.
  const std::string text = "y='50' font-family='DejaVu Sans' font-size='10'>Anchor</text>";
  const Box start = BoxOf(ImportText("<text x='100' text-anchor='start' " + text).paths);
  const Box middle = BoxOf(ImportText("<text x='100' text-anchor='middle' " + text).paths);
  const Box end = BoxOf(ImportText("<text x='100' text-anchor='end' " + text).paths);
  const int32_t width = start.right - start.left;
  // Anchoring moves the text but must not change its width.
  EXPECT_EQ(middle.right - middle.left, width);
  // A middle anchor moves the text by half as much as an end anchor.
  EXPECT_NEAR(start.left - middle.left, (start.left - end.left) / 2.0, 1.0);
  // The ink of "Anchor" ends short of its advance: the end lies left of 100 mm.
  EXPECT_LE(end.right, 10000);
  EXPECT_GT(end.right, 10000 - 150);
  // A start anchor never places ink before the 100 mm position, which is 10000 units.
  EXPECT_GE(start.left, 10000);
}

TEST(LetteringSvg, StandInFontsAreNamedAndMissingPathsAreNotCut) {
  const Imported stand = ImportText("<text x='10' y='50' font-family='No Such Face' font-size='10'>Hi</text>");
  ASSERT_EQ(stand.result, svgimport::kImportDone);
  EXPECT_EQ(Notes(stand.report),
            "t.svg:2: font \"No Such Face\" is not installed; the text is cut in \"DejaVu Sans\"\n");
  const Imported generic = ImportText("<text x='10' y='50' font-family='sans-serif' font-size='10'>Hi</text>");
  EXPECT_EQ(Notes(generic.report), "");
  const Imported listed = ImportText(
      "<text x='10' y='50' font-family=\"'No Such Face', 'Liberation Serif', serif\" font-size='10'>Hi</text>");
  EXPECT_EQ(Notes(listed.report), "");

  const Imported nowhere = ImportText(
      "<rect width='1' height='1'/><text font-size='10'><textPath href='#gone'>Lost</textPath></text>");
  ASSERT_EQ(nowhere.result, svgimport::kImportDone);
  EXPECT_NE(Notes(nowhere.report).find("t.svg:2: text on a path that the drawing does not hold (\"#gone\") is not cut"),
            std::string::npos)
      << Notes(nowhere.report);
  // The rect is still cut, so one path remains; the text on the missing path gives none.
  EXPECT_EQ(nowhere.paths.size(), 1u);

  const Imported empty = ImportText("<text x='1' y='1'>  \n </text><text/>");
  // Whitespace-only and empty text elements import to nothing and add no notes.
  EXPECT_EQ(empty.result, svgimport::kImportNothing);
  EXPECT_EQ(Notes(empty.report), "");
  // Characters the font lacks: the font's box for them is not cut, they are
  // named as lost, and what follows keeps its place.
  const Imported missing =
      ImportText("<text x='10' y='50' font-family='DejaVu Sans' font-size='10'>Hi 你好你 X</text>");
  ASSERT_EQ(missing.result, svgimport::kImportDone);
  // "H" gives one contour, "i" two and "X" one. The three CJK characters give none, and the
  // repeated one is named only once in the lost list.
  EXPECT_EQ(missing.paths.size(), 4u) << "H, i (two) and X";
  ASSERT_EQ(missing.report.lost.size(), 1u);
  EXPECT_NE(missing.report.lost[0].find(
                "t.svg:2: characters that no installed font has are not cut: \"你\", \"好\""),
            std::string::npos)
      << missing.report.lost[0];
  const Imported placed = ImportText(
      "<text x='10' y='50' font-family='DejaVu Sans' font-size='10'>Hi <tspan visibility='hidden'>你好你</tspan> X</text>");
  // The text with missing characters must match the same text with those characters hidden, within
  // half a unit, which shows their advances were kept.
  EXPECT_LE(Deviation(Sample(missing.paths, 0.5), Sample(placed.paths, 0.5), 50), 0.5);

  const Imported flowed = ImportText("<flowRoot><flowPara>Flow</flowPara></flowRoot>");
  EXPECT_EQ(flowed.result, svgimport::kImportNothing);
  EXPECT_NE(Notes(flowed.report).find("flowed text is not cut"), std::string::npos);
}

// ---- lettering ----

Imported Letter(const svgimport::LetteringOptions& options) {
  // Runs the lettering setter directly, without the command-line tools, and fills the same result
  // structure as the imports.
  Imported got;
  got.result = svgimport::SetLettering(options, &got.paths, &got.report);
  return got;
}

TEST(Lettering, SizedByCapHeightOrWidth) {
  svgimport::LetteringOptions o;
  o.font = "DejaVu Sans:bold";
  o.text = "HELL";
  // A 50 mm cap height gives H's top at 5000 units, with the lettering placed so its box starts at
  // 0,0.
  o.heightMm = 50;
  Imported got = Letter(o);
  ASSERT_EQ(got.result, svgimport::kImportDone) << got.report.error;
  Box box = BoxOf(got.paths);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.bottom, 0);
  EXPECT_NEAR(box.top, 5000, 1);

  o.heightMm = 0;
  // A height of 0 with a width set sizes the lettering by width instead: 300 mm is 30000 units
  // across the whole box.
  o.widthMm = 300;
  got = Letter(o);
  ASSERT_EQ(got.result, svgimport::kImportDone) << got.report.error;
  box = BoxOf(got.paths);
  EXPECT_NEAR(box.right - box.left, 30000, 1);

  // Two lines of flat letters, 20 mm apart, the first centred over the second.
  o.widthMm = 0;
  o.heightMm = 50;
  o.lineGapMm = 20;
  // Two lines of flat capitals: 50 mm, a 20 mm gap, and 50 mm again give 120 mm, or 12000 units,
  // from bottom to top.
  o.text = "H\nHEH";
  o.align = svgimport::kAlignCenter;
  got = Letter(o);
  ASSERT_EQ(got.result, svgimport::kImportDone) << got.report.error;
  box = BoxOf(got.paths);
  EXPECT_NEAR(box.top - box.bottom, 12000, 2);
  // The path reaching highest is the first line's lone H. Its centre must sit over the box's
  // centre, which the wider second line sets.
  const plottext::PathImage& top = *std::max_element(
      got.paths.begin(), got.paths.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
  EXPECT_NEAR((top.left + top.right) / 2.0, (box.left + box.right) / 2.0, 2);
}

// A CFF font and a bold made of its upright face are sized by their
// capitals like any other.
TEST(Lettering, CffAndMadeUpBoldFacesAreSizedByTheirCapitals) {
  const std::pair<const char*, const char*> fonts[] = {
      {"FreeSerif", ""},
      {"FreeSerif:bold", "\"FreeSerif\" has no bold face installed; the lettering is cut in its Regular face made bolder\n"},
      {"DejaVu Sans:italic", "\"DejaVu Sans\" has no italic face installed; the lettering is cut in its Book face made slanted\n"},
  };
  for (const auto& [font, note] : fonts) {
    SCOPED_TRACE(font);
    svgimport::LetteringOptions o;
    o.font = font;
    o.text = "HELL";
    o.heightMm = 50;
    const Imported got = Letter(o);
    ASSERT_EQ(got.result, svgimport::kImportDone) << got.report.error;
    EXPECT_EQ(Notes(got.report), note);
    const Box box = BoxOf(got.paths);
    EXPECT_EQ(box.bottom, 0);
    EXPECT_NEAR(box.top, 5000, 3);
    // Each path must end on its start point exactly: the same closure rule as the glyph test, now
    // after scaling.
    for (const plottext::PathImage& p : got.paths) {
      ASSERT_GE(p.points.size(), 3u);
      const plottext::PointImage& last = p.points.back();
      const int end = last.kind == 'C' ? 2 : 0;
      EXPECT_EQ(last.x[end], p.points.front().x[0]) << "closed";
      EXPECT_EQ(last.y[end], p.points.front().y[0]) << "closed";
    }
  }
}

TEST(Lettering, KernedLikeTheDrawingsAndErrorsSaid) {
  svgimport::LetteringOptions o;
  o.font = "DejaVu Sans";
  o.heightMm = 10;
  o.text = "AV";
  const Box kerned = BoxOf(Letter(o).paths);
  o.text = "A";
  const Box a = BoxOf(Letter(o).paths);
  o.text = "V";
  const Box v = BoxOf(Letter(o).paths);
  // Kerning pulls V under A, so the two-letter box is narrower than the two boxes laid side by
  // side.
  EXPECT_LT(kerned.right - kerned.left, (a.right - a.left) + (v.right - v.left));

  o.text = "   ";
  // Text of spaces only gives nothing to cut, which is not an error.
  EXPECT_EQ(Letter(o).result, svgimport::kImportNothing);
  // A sign with letters the font lacks is refused, naming them.
  o.text = "Hi\n你好你 שלום";
  o.font = "Liberation Mono";
  const Imported missing = Letter(o);
  // The error names each missing character once, in text order. None is named from the second
  // line's second word, so that word is not reported.
  EXPECT_EQ(missing.result, svgimport::kImportBroken);
  EXPECT_EQ(missing.report.error,
            "the font \"Liberation Mono Regular\" has no \"你\", \"好\": choose a font that has them");
  o.text = "Hi\nمرحبا";
  EXPECT_EQ(Letter(o).report.error, "the font \"Liberation Mono Regular\" has no \"م\", \"ر\", \"ح\", \"ب\", \"ا\": "
                                    "choose a font that has them")
      << "named in reading order";
  o.font = "DejaVu Sans";
  o.text = "X";
  // heightMm is still 10 from above. Adding a width gives both sizes at once, and that is refused.
  o.widthMm = 10;
  EXPECT_EQ(Letter(o).result, svgimport::kImportBroken);
  o.widthMm = 0;
  o.font = "No Such Face:bold";
  const Imported stand = Letter(o);
  EXPECT_EQ(stand.result, svgimport::kImportDone);
  EXPECT_EQ(Notes(stand.report),
            "font \"No Such Face\" is not installed; the lettering is cut in \"DejaVu Sans Bold\"\n");

  double mm = 0;
  // cm and in are turned into millimetres. Negative lengths and unknown units return false. With
  // the third argument true, a bare 0 is accepted.
  EXPECT_TRUE(svgimport::ParseLengthMm("5cm", &mm));
  EXPECT_DOUBLE_EQ(mm, 50);
  EXPECT_TRUE(svgimport::ParseLengthMm("2in", &mm));
  EXPECT_DOUBLE_EQ(mm, 50.8);
  EXPECT_FALSE(svgimport::ParseLengthMm("-3mm", &mm));
  EXPECT_FALSE(svgimport::ParseLengthMm("3 furlongs", &mm));
  EXPECT_TRUE(svgimport::ParseLengthMm("0", &mm, true));
}

// ---- the tools ----

class LetteringTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test gets a profile beside its files, with pen-up and pen-down commands and a 0.025
    // scale divisor. Tests that need another profile write their own.
    build_ = proc::BuildDir();
    std::ofstream(dir_.path() + "/cutter.profile")
        << "header.description = (BH:AA,1,2)IN;\nheader.penUp = PU\nheader.penDown = PD\n"
           "header.scaleDivisor = 0.025\nheader.copies = 1\n";
  }
  // Runs a built tool with a 120 s limit. Its stdout and stderr are kept in out_ and err_ for the
  // assertions that follow. Returns -1 if the process could not be started.
  int Run(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> command = {build_ + "/" + tool};
    command.insert(command.end(), args.begin(), args.end());
    proc::Process p;
    if (!p.Start(command, runs_.path() + "/run")) return -1;
    const int code = p.Wait(120000);
    err_ = p.Err();
    out_ = p.Out();
    return code;
  }
  // Parses a written job file into its header and paths. A parse error is recorded as a failure,
  // and whatever image was filled is still returned.
  plottext::PlotImage Decode(const std::string& file) {
    const std::string bytes = proc::ReadWhole(file);
    plottext::PlotImage image;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(plottext::DecodePlotBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image,
                                          &warnings, &error))
        << error;
    return image;
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  std::string build_, err_, out_;
  // Two temporary directories: dir_ for profiles and job files, runs_ for the tools' captured
  // output.
  proc::TempDir dir_{"bladerun-lettering"};
  proc::TempDir runs_{"bladerun-lettering-runs"};
};

TEST_F(LetteringTools, PlotLetteringWritesTheJob) {
  // The C++ "\\n" passes a literal backslash-n to the tool. The tool makes a line break of it, so
  // the job has two lines.
  ASSERT_EQ(Run("bladerun-plot", {"lettering", "--text", "OPEN\\n7 DAYS", "--font", "DejaVu Sans:bold", "--height",
                                  "50mm", "--line-gap", "20mm", "-o", Path("sign.plt"), "--profile",
                                  Path("cutter.profile")}),
            0)
      << err_;
  const plottext::PlotImage image = Decode(Path("sign.plt"));
  EXPECT_STREQ(image.header.penDown(), "PD");
  const Box box = BoxOf(image.paths);
  // Two lines of capitals 50 mm high, 20 mm apart (O and S reach about 1 mm
  // beyond the flat capitals).
  EXPECT_NEAR(box.top - box.bottom, 12000, 250);
  EXPECT_EQ(box.left, 0);

  struct FailCase {
    const char* what;
    std::vector<std::string> args;
  };
  const FailCase fails[] = {
      {"no size", {"--text", "A"}},
      {"both sizes", {"--text", "A", "--height", "5mm", "--width", "50mm"}},
      {"not a length", {"--text", "A", "--height", "tall"}},
      {"only spaces", {"--text", "  ", "--height", "5mm"}},
  };
  for (const FailCase& f : fails) {
    SCOPED_TRACE(f.what);
    std::vector<std::string> args = {"lettering", "-o", Path("bad.plt"), "--profile", Path("cutter.profile")};
    args.insert(args.end(), f.args.begin(), f.args.end());
    EXPECT_NE(Run("bladerun-plot", args), 0);
    // A refused run must not leave a partly written job file behind, and must say why on stderr.
    EXPECT_FALSE(std::filesystem::exists(Path("bad.plt")));
    EXPECT_FALSE(err_.empty());
  }
}

// A profile that keeps its device description in a file beside it: the job
// names that file by its full path, so that bladerun finds it from
// wherever it runs (as for drawings).
TEST_F(LetteringTools, AnIncludedDescriptionIsNamedByItsFullPath) {
  std::ofstream(Path("cutter.dev")) << "(BH:AA,1,2)IN;";
  // The profile names its description file relatively, with (FI:…).
  std::ofstream(Path("include.profile")) << "header.description = (FI:cutter.dev)\nheader.penDown = PD\n";
  ASSERT_EQ(Run("bladerun-plot", {"lettering", "--text", "A", "--height", "5mm", "-o", Path("a.plt"), "--profile",
                                  Path("include.profile")}),
            0)
      << err_;
  // The relative name is written into the job as the canonical absolute path of the file.
  EXPECT_EQ(std::string(Decode(Path("a.plt")).header.description()),
            "(FI:" + std::filesystem::canonical(Path("cutter.dev")).string() + ")");
  std::filesystem::remove(Path("cutter.dev"));
  // Once the included file is gone, the tool exits with 1 and writes no job.
  EXPECT_EQ(Run("bladerun-plot", {"lettering", "--text", "A", "--height", "5mm", "-o", Path("b.plt"), "--profile",
                                  Path("include.profile")}),
            1);
  EXPECT_NE(err_.find("keep the file beside the profile"), std::string::npos) << err_;
  EXPECT_FALSE(std::filesystem::exists(Path("b.plt")));
}

TEST_F(LetteringTools, QueueAddTextQueuesTheJob) {
  const std::string windir = Path("win");
  std::filesystem::create_directories(windir);
  ASSERT_EQ(Run("bladerun-queue", {"--windir", windir, "add", "--port", "FILE", "--name", "door sign", "--text",
                                   "OPEN 7 DAYS", "--font", "Liberation Sans:bold", "--width", "400mm",
                                   "--profile", Path("cutter.profile")}),
            0)
      << err_;
  ASSERT_EQ(Run("bladerun-queue", {"--windir", windir, "list"}), 0) << err_;
  ASSERT_NE(out_.find("\tFILE\tdoor sign\t"), std::string::npos) << out_;
  // With one job listed, the job file's path is the text after the line's last tab, up to the
  // first newline.
  const std::string file = out_.substr(out_.rfind('\t') + 1, out_.find('\n') - out_.rfind('\t') - 1);
  const Box box = BoxOf(Decode(file).paths);
  // The width option sizes the whole lettering: 400 mm is 40000 units.
  EXPECT_NEAR(box.right - box.left, 40000, 1);

  // --text without --profile is a usage error (exit 2), and the queue still holds only the one
  // job.
  EXPECT_EQ(Run("bladerun-queue", {"--windir", windir, "add", "--port", "FILE", "--name", "x", "--text", "A",
                                   "--height", "5mm"}),
            2)
      << "--text needs --profile";
  EXPECT_EQ(Run("bladerun-queue", {"--windir", windir, "count"}), 0);
  EXPECT_EQ(out_, "1\n");
}

// The per-job options of drawings through --text, as bladerun-plot lettering
// and bladerun-queue add write them: the header field each sets and what it
// does to the lettering, against the same lettering without it.
TEST_F(LetteringTools, JobOptionsWorkOnLetteringAsOnDrawings) {
  // Two letters with room for a weeding line between them.
  const std::vector<std::string> lettering = {"--text", "L I", "--font", "DejaVu Sans", "--height", "20mm"};
  // Plots the shared two-letter lettering with the given options added at the end. Returns the
  // tool's exit code.
  auto plotted = [&](const std::vector<std::string>& options, const std::string& out) {
    std::vector<std::string> args = {"lettering", "-o", out, "--profile", Path("cutter.profile")};
    args.insert(args.end(), lettering.begin(), lettering.end());
    args.insert(args.end(), options.begin(), options.end());
    return Run("bladerun-plot", args);
  };
  ASSERT_EQ(plotted({}, Path("plain.plt")), 0) << err_;
  const plottext::PlotImage plain = Decode(Path("plain.plt"));
  const Box p = BoxOf(plain.paths);
  ASSERT_EQ(p.left, 0);
  ASSERT_NEAR(p.top, 2000, 1);
  // Every point of the outlines, control points too (the cut order may
  // start a shape at another corner, but its points stay).
  auto pointsOf = [](const plottext::PlotImage& image, bool mirrored) {
    const Box b = BoxOf(image.paths);
    std::set<std::pair<int32_t, int32_t>> points;
    for (const plottext::PathImage& path : image.paths)
      for (const plottext::PointImage& q : path.points)
        for (int i = 0; i < (q.kind == 'C' ? 3 : 1); ++i)
          points.insert({mirrored ? b.right - q.x[i] : q.x[i], q.y[i]});
    return points;
  };

  struct Row {
    const char* what;
    std::vector<std::string> options;
    std::function<void(const HeaderBlock&, const plottext::PlotImage&)> check;
  };
  // The options checked with this leave the work's extent and path count exactly as in the plain
  // job.
  auto sameWork = [&](const plottext::PlotImage& got) {
    const Box b = BoxOf(got.paths);
    EXPECT_EQ(b.right, p.right);
    EXPECT_EQ(b.top, p.top);
    EXPECT_EQ(got.paths.size(), plain.paths.size());
  };
  const std::vector<Row> rows = {
      {"--copies 3 --gap 4", {"--copies", "3", "--gap", "4"},
       [&](const HeaderBlock& h, const plottext::PlotImage& got) {
         EXPECT_EQ(h.copies(), 3);
         // The gap is given in mm and stored in data units: 4 mm is 400.
         EXPECT_EQ(h.copyGap(), 400);
         EXPECT_EQ(h.copiesAcross(), 0);
         sameWork(got);
       }},
      {"--copies 2 --across", {"--copies", "2", "--across"},
       [&](const HeaderBlock& h, const plottext::PlotImage&) {
         EXPECT_EQ(h.copies(), 2);
         EXPECT_EQ(h.copiesAcross(), 1);
       }},
      {"--mirror", {"--mirror"},
       [&](const HeaderBlock&, const plottext::PlotImage& got) {
         sameWork(got);
         EXPECT_EQ(pointsOf(got, true), pointsOf(plain, false)) << "left and right exchanged";
       }},
      {"--rotate 90", {"--rotate", "90"},
       [&](const HeaderBlock&, const plottext::PlotImage& got) {
         const Box b = BoxOf(got.paths);
         EXPECT_EQ(b.left, 0);
         EXPECT_EQ(b.bottom, 0);
         // A quarter turn swaps the extents and moves the work back to the origin.
         EXPECT_NEAR(b.right, p.top - p.bottom, 1);
         EXPECT_NEAR(b.top, p.right - p.left, 1);
       }},
      {"--weed-frame 5", {"--weed-frame", "5"},
       [&](const HeaderBlock& h, const plottext::PlotImage& got) {
         EXPECT_EQ(h.cutFrame(), 1);
         // The frame option sets the header's frame flag and margin, 5 mm being 500, and the paths
         // are left alone.
         EXPECT_EQ(h.frameMargin(), 500);
         sameWork(got);
       }},
      {"--weed-frame 5 --weed-lines --weed-margin 2", {"--weed-frame", "5", "--weed-lines", "--weed-margin", "2"},
       [&](const HeaderBlock& h, const plottext::PlotImage& got) {
         EXPECT_EQ(h.cutFrame(), 0) << "the frame is a path of its own, the lines end on it";
         const Box b = BoxOf(got.paths);
         // With weeding lines the frame is drawn as real paths, which push the box out by 1000
         // units on the right and at the top.
         EXPECT_NEAR(b.right, p.right + 1000, 1);
         EXPECT_NEAR(b.top, p.top + 1000, 1);
         EXPECT_GT(got.paths.size(), plain.paths.size() + 1) << "a frame and a weeding line between L and I";
       }},
      {"--wait", {"--wait"},
       [&](const HeaderBlock& h, const plottext::PlotImage& got) {
         EXPECT_EQ(h.waitAfterJob(), 1);
         sameWork(got);
       }},
      {"--media-width 300", {"--media-width", "300"},
       [&](const HeaderBlock& h, const plottext::PlotImage&) {
         // 300 mm of media is stored as 30000 units. A job that fits turns on no panels.
         EXPECT_EQ(h.mediaWidth(), 30000);
         EXPECT_EQ(h.panels(), 0);
       }},
      {"--media-width 12 --panels auto --overlap 3", {"--media-width", "12", "--panels", "auto", "--overlap", "3"},
       [&](const HeaderBlock& h, const plottext::PlotImage& got) {
         EXPECT_EQ(h.panels(), 1);
         EXPECT_EQ(h.rowOverlap(), 300 * 100);
         int rows = 0;
         while (h.rowBounds(rows + 1) != -1) ++rows;
         EXPECT_GE(rows, 2) << "20 mm letters on 12 mm media";
         // The last bound must lie above the lettering's top, so every row is covered.
         EXPECT_GT(h.rowBounds(rows), p.top);
         sameWork(got);
       }},
      {"--panels 2x1", {"--panels", "2x1"},
       [&](const HeaderBlock& h, const plottext::PlotImage&) {
         EXPECT_EQ(h.panels(), 1);
         EXPECT_EQ(h.panelColumns(), 2);
       }},
      {"--fit", {"--fit"}, [&](const HeaderBlock&, const plottext::PlotImage& got) { sameWork(got); }},
  };
  const std::string windir = Path("win");
  std::filesystem::create_directories(windir);
  int queued = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // bladerun-plot lettering
    const std::string out = Path("row.plt");
    ASSERT_EQ(plotted(row.options, out), 0) << err_;
    plottext::PlotImage image = Decode(out);
    // Whatever the option, the written job's origin stays at 0,0.
    EXPECT_EQ(image.header.originX(), 0.0f);
    EXPECT_EQ(image.header.originY(), 0.0f);
    EXPECT_STREQ(image.header.penDown(), "PD") << "the profile's header";
    row.check(image.header, image);
    // bladerun-queue add --text
    const std::string name = "row " + std::to_string(queued + 1);
    std::vector<std::string> args = {"--windir", windir, "add", "--port", "FILE", "--name", name,
                                     "--profile", Path("cutter.profile")};
    args.insert(args.end(), lettering.begin(), lettering.end());
    args.insert(args.end(), row.options.begin(), row.options.end());
    ASSERT_EQ(Run("bladerun-queue", args), 0) << err_;
    ++queued;
    ASSERT_EQ(Run("bladerun-queue", {"--windir", windir, "list"}), 0) << err_;
    // rfind from size-2 skips the list's final newline and finds the one before the last line.
    // last is that line with its newline, which the length arithmetic on the next use drops.
    const std::string last = out_.substr(out_.rfind('\n', out_.size() - 2) + 1);
    ASSERT_NE(last.find("\tFILE\t" + name + "\t"), std::string::npos) << out_;
    image = Decode(last.substr(last.rfind('\t') + 1, last.size() - last.rfind('\t') - 2));
    row.check(image.header, image);
  }

  // Options that do not go with lettering or with each other: refused by
  // both tools, nothing written or queued.
  struct Refusal {
    const char* what;
    std::vector<std::string> options;
    int queueExit;
    const char* said;
  };
  // The expected exit code of bladerun-queue and a piece of its message. Media that is too narrow
  // exits with 1; the other refusals exit with 2 as usage errors.
  const Refusal refusals[] = {
      {"a scale", {"--scale", "2"}, 2, "--scale"},
      {"a height and a width", {"--width", "100mm"}, 2, "--height"},
      {"copies across in panels", {"--across", "--panels", "auto", "--media-width", "12"}, 2, "do not go together"},
      {"weeding lines without a frame", {"--weed-lines"}, 2, "--weed-lines needs --weed-frame"},
      {"a turn of 45 degrees", {"--rotate", "45"}, 2, "--rotate takes 90, 180 or 270"},
      {"wider than the media", {"--media-width", "12"}, 1, "the media 12.0 mm: use --panels auto"},
      {"skip-text", {"--skip-text"}, 2, "--skip-text"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_NE(plotted(r.options, Path("refused.plt")), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("refused.plt")));
    std::vector<std::string> args = {"--windir", windir, "add", "--port", "FILE", "--name", "refused",
                                     "--profile", Path("cutter.profile")};
    args.insert(args.end(), lettering.begin(), lettering.end());
    args.insert(args.end(), r.options.begin(), r.options.end());
    EXPECT_EQ(Run("bladerun-queue", args), r.queueExit);
    EXPECT_NE(err_.find(r.said), std::string::npos) << err_;
  }
  // A job option without anything to shape.
  EXPECT_EQ(Run("bladerun-queue", {"--windir", windir, "add", "--port", "FILE", "--name", "x", "--copies", "2"}), 2);
  EXPECT_NE(err_.find("--copies goes with --svg or --text"), std::string::npos) << err_;
  ASSERT_EQ(Run("bladerun-queue", {"--windir", windir, "count"}), 0);
  // Only the accepted rows were queued, so the count equals queued.
  EXPECT_EQ(out_, std::to_string(queued) + "\n");
  size_t files = 0;
  // Counts the files in the queue's jobs directory. A refusal that wrote a file and then failed
  // would make this exceed queued.
  for (const auto& entry : std::filesystem::directory_iterator(windir + "/jobs")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, static_cast<size_t>(queued)) << "no job file is left behind by a refusal";
}

}  // namespace

// The machine's fonts for lettering: chosen through fontconfig, shaped with
// HarfBuzz (kerning, ligatures, right-to-left order as the font and script
// say), outlines read with FreeType unhinted in the font's own units.
// Private to the importer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/outline.h"

namespace svgimport {

// What a drawing or a command line asks for.
struct FontRequest {
  std::vector<std::string> families;  // in order of preference; generic names too ("sans-serif")
  int weight = 400;                   // CSS weight, 1 to 1000
  int slant = 0;                      // 0 upright, 1 italic, 2 oblique
  int stretch = 100;                  // CSS font-stretch in percent (50 to 200)
};

// One face of a font file, loaded once per library.
struct LoadedFont {
  std::string family;  // as the font names itself
  std::string style;   // "Bold Italic", ...
  std::string file;
  double unitsPerEm = 1000;
  double capHeight = 700;  // in font units
  double ascender = 800, descender = -200, lineGap = 0;
  // Shear and emboldening that fontconfig asks for when the face lacks the
  // slant or weight asked for (synthetic italic and bold).
  double shear = 0;       // x += shear * y
  bool embolden = false;
  struct Handles;
  std::unique_ptr<Handles> handles;
  ~LoadedFont();
};

// A glyph as shaped, in font units (y up).
struct ShapedGlyph {
  uint32_t glyph = 0;
  uint32_t cluster = 0;  // index of its first character in the shaped text
  double advance = 0;
  double offsetX = 0, offsetY = 0;
};

// A contour-closed glyph outline in font units (y up): each contour a move
// 'M' then lines 'L' and cubics 'C', ending on its start point.
typedef std::vector<Segment> GlyphOutline;

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The face fontconfig picks for the request (its fallback when none of the
  // families is installed); nullptr when the machine has no usable font.
  const LoadedFont* Match(const FontRequest& request);
  // The face for a name in fontconfig's own form ("DejaVu Sans:bold",
  // "Liberation Serif:italic"); nullptr with a message when the name cannot
  // be read or no font is installed.
  const LoadedFont* MatchName(const std::string& name, std::string* error);

  // Whether the face has a glyph of its own for the character.
  bool Has(const LoadedFont* font, char32_t c);
  // For a character the request's own face lacks: the face fontconfig
  // ranks best for the request among those that have it (the way text
  // programs fall back); nullptr when no installed font has it.
  const LoadedFont* FallbackFor(const FontRequest& request, char32_t c);

  // Shapes text[start, start + length) with the whole text as context.
  // Glyphs come in visual order (left to right, also for right-to-left text).
  // Ligatures are left out when `noLigatures` (text spaced by letter-spacing).
  void Shape(const LoadedFont* font, const std::u32string& text, size_t start, size_t length,
             bool rightToLeft, bool noLigatures, std::vector<ShapedGlyph>* glyphs);

  // The glyph's outline, read once and kept. Quadratic pieces are raised to
  // cubics exactly; cubic pieces (CFF) are kept.
  const GlyphOutline& Outline(const LoadedFont* font, uint32_t glyph);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True for a combining mark (an accent set on the letter before it).
bool IsMark(char32_t c);

// Decodes UTF-8; broken sequences become U+FFFD.
std::u32string DecodeUtf8(const std::string& text);

}  // namespace svgimport

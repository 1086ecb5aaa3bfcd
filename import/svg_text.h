// SVG text into outlines: <text>, <tspan> and <textPath> laid out with the
// machine's fonts and cut as the glyphs' contours. Private to the importer;
// the reader hands over each shown <text> element.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/fonts.h"
#include "import/outline.h"

namespace svgimport {

struct TextNote {
  const xmlNode* node;
  std::string text;
  bool notCut;  // something of the drawing is left out (else: for information)
};

// Where a <text> element stands in the drawing.
struct TextSite {
  xmlNode* node = nullptr;  // the <text> element
  Affine ctm;               // its user space to page pixels
  double viewportWidth = 0, viewportHeight = 0;  // for lengths in percent
};

class TextPlacer {
 public:
  // ids: the drawing's elements by id, for <textPath> references.
  TextPlacer(xmlDoc* doc, const std::unordered_map<std::string, xmlNode*>* ids);
  ~TextPlacer();

  // Lays out the text and appends one element per glyph contour to `out`
  // (counters are paths of their own). Notes tell what was left out and
  // which font stands in for one that is not installed. False with `error`
  // when the outlines would pass maxSegments.
  bool Place(const TextSite& site, OutlineSet* out, size_t maxSegments,
             std::vector<TextNote>* notes, std::string* error);

 private:
  struct Sheet;
  xmlDoc* doc_;
  const std::unordered_map<std::string, xmlNode*>* ids_;
  FontLibrary fonts_;
  std::unique_ptr<Sheet> sheet_;
  std::set<std::string> notedFonts_;
  friend struct TextLayoutRun;
};

// Splits a font-family value into its names (quotes taken off).
std::vector<std::string> ParseFamilies(const std::string& value);
// True for the CSS generic names (serif, sans-serif, monospace, ...).
bool IsGenericFamily(const std::string& name);

}  // namespace svgimport

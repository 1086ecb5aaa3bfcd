// Lettering from a text: each line shaped in one font (kerning and
// ligatures as the font says, mixed directions in visual order), the lines
// stacked, and the whole scaled to the cap height or the width the sign needs.
#include "import/lettering.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "import/fonts.h"
#include "import/lettering_bidi.h"
#include "import/lettering_missing.h"
#include "import/outline.h"
#include "import/svg_text.h"
#include "numbers/numbers.h"

namespace svgimport {
namespace {

// Cubic pieces are sampled this finely for the ink box of a width.
constexpr int kBoxSamples = 16;
// Text beyond this many characters is refused (a sign, not a book).
constexpr size_t kMaxLetteringCharacters = 100000;
// The largest lettering, in millimetres (10 m).
constexpr double kMaxLetteringMm = 10000;

std::vector<std::u32string> Lines(const std::string& text) {
  std::vector<std::u32string> lines(1);
  for (char32_t c : DecodeUtf8(text)) {
    if (c == '\n') lines.emplace_back();
    else if (c == '\r') continue;
    else lines.back().push_back(c == '\t' ? U' ' : c);
  }
  return lines;
}

// Widens the box by a cubic's sampled points.
void WidenBox(double x0, double y0, const Segment& s, double box[4]) {
  auto widen = [&](double x, double y) {
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
  };
  if (s.kind != 'C') {
    widen(s.x[0], s.y[0]);
    return;
  }
  for (int i = 1; i <= kBoxSamples; ++i) {
    const double t = static_cast<double>(i) / kBoxSamples, u = 1 - t;
    widen(u * u * u * x0 + 3 * u * u * t * s.x[0] + 3 * u * t * t * s.x[1] + t * t * t * s.x[2],
          u * u * u * y0 + 3 * u * u * t * s.y[0] + 3 * u * t * t * s.y[1] + t * t * t * s.y[2]);
  }
}

}  // namespace

bool ParseLengthMm(const std::string& text, double* mm, bool zeroAllowed) {
  const char* p = text.data();
  const char* end = p + text.size();
  double v = 0;
  const size_t used = ReadDouble(p, end, &v);
  if (used == 0) return false;
  const std::string unit(p + used, end);
  double factor = 0;
  if (unit.empty() || unit == "mm") factor = 1;
  else if (unit == "cm") factor = 10;
  else if (unit == "m") factor = 1000;
  else if (unit == "in") factor = 25.4;
  else if (unit == "pt") factor = 25.4 / 72;
  else return false;
  *mm = v * factor;
  return std::isfinite(*mm) && (*mm > 0 || (zeroAllowed && *mm == 0)) && *mm <= kMaxLetteringMm;
}

int SetLettering(const LetteringOptions& options, std::vector<plottext::PathImage>* paths,
                 ImportReport* report) {
  paths->clear();
  report->notes.clear();
  report->error.clear();
  if ((options.heightMm > 0) == (options.widthMm > 0)) {
    report->error = "give the lettering either a cap height or a width";
    return kImportBroken;
  }
  if (options.text.size() > kMaxLetteringCharacters) {
    report->error = "the text is too long for lettering";
    return kImportBroken;
  }
  FontLibrary fonts;
  std::string error;
  const LoadedFont* font = fonts.MatchName(options.font, &error);
  if (font == nullptr) {
    report->error = "font \"" + options.font + "\": " + error;
    return kImportBroken;
  }
  // The family part of the name, to tell a stand-in.
  std::string asked = options.font.substr(0, options.font.find(':'));
  const std::vector<std::string> families = ParseFamilies(asked);
  bool found = families.empty();
  for (const std::string& f : families) {
    std::string a = f, b = font->family;
    std::transform(a.begin(), a.end(), a.begin(), ::tolower);
    std::transform(b.begin(), b.end(), b.begin(), ::tolower);
    if (a == b || IsGenericFamily(f)) found = true;
  }
  if (!found)
    report->notes.push_back("font \"" + asked + "\" is not installed; the lettering is cut in \"" +
                            font->family + " " + font->style + "\"");
  else if (font->embolden || font->shear != 0)
    report->notes.push_back("\"" + font->family + "\" has no " +
                            (font->embolden && font->shear != 0 ? "bold italic" : font->embolden ? "bold" : "italic") +
                            " face installed; the lettering is cut in its " + font->style +
                            " face made " + (font->embolden ? "bolder" : "") +
                            (font->embolden && font->shear != 0 ? " and " : "") + (font->shear != 0 ? "slanted" : ""));

  // Font units first: line after line downwards.
  const double capHeight = font->capHeight;
  const double fontLine = font->ascender - font->descender + font->lineGap;
  const std::vector<std::u32string> lines = Lines(options.text);
  std::vector<LineGlyph> glyphs;
  std::vector<std::pair<size_t, double>> lineEnds;  // first glyph after the line, its width
  double baseline = 0;
  double lineStep = fontLine;
  double scale = 0;  // data units per font unit
  if (options.heightMm > 0) {
    scale = options.heightMm * 100 / capHeight;
    if (options.lineGapMm >= 0) lineStep = capHeight + options.lineGapMm * 100 / scale;
  }
  for (const std::u32string& line : lines) {
    const double width = SetLine(&fonts, font, line, baseline, &glyphs);
    lineEnds.emplace_back(glyphs.size(), width);
    baseline -= lineStep;  // provisional for a width: fixed up below
  }
  // A sign with letters missing is no sign: the font's box for them is
  // never cut, and the lettering is refused.
  std::u32string missing;
  size_t lineStart = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    std::vector<uint32_t> clusters;  // in reading order, not in the glyphs' visual one
    for (size_t i = lineStart; i < lineEnds[l].first; ++i)
      if (glyphs[i].glyph == kMissingGlyph) clusters.push_back(glyphs[i].cluster);
    std::sort(clusters.begin(), clusters.end());
    for (uint32_t c : clusters) missing.push_back(lines[l][c]);
    lineStart = lineEnds[l].first;
  }
  if (!missing.empty()) {
    report->error = "the font \"" + font->family + " " + font->style + "\" has no " +
                    MissingCharactersText(missing) + ": choose a font that has them";
    return kImportBroken;
  }
  // Lines aligned by their advance widths.
  size_t from = 0;
  double widest = 0;
  for (const auto& end : lineEnds) widest = std::max(widest, end.second);
  for (const auto& end : lineEnds) {
    const double shift = options.align == kAlignCenter ? (widest - end.second) / 2
                         : options.align == kAlignRight ? widest - end.second : 0;
    for (size_t i = from; i < end.first; ++i) glyphs[i].x += shift;
    from = end.first;
  }
  // The ink box, for a width and for the origin.
  double box[4] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const LineGlyph& g : glyphs) {
    const GlyphOutline& outline = fonts.Outline(g.font, g.glyph);
    double px = 0, py = 0;
    for (const Segment& s : outline) {
      Segment t = s;
      for (int i = 0; i < 3; ++i) {
        t.x[i] += g.x;
        t.y[i] += g.y;
      }
      WidenBox(px, py, t, box);
      const int end = s.kind == 'C' ? 2 : 0;
      px = t.x[end];
      py = t.y[end];
    }
  }
  if (box[0] > box[2]) return kImportNothing;
  if (options.widthMm > 0) {
    scale = options.widthMm * 100 / (box[2] - box[0]);
    if (options.lineGapMm >= 0 && lines.size() > 1) {
      // The gap is in millimetres: with the scale known, move the lines.
      const double step = capHeight + options.lineGapMm * 100 / scale;
      size_t start = 0;
      for (size_t l = 0; l < lineEnds.size(); ++l) {
        for (size_t i = start; i < lineEnds[l].first; ++i) glyphs[i].y += l * (lineStep - step);
        start = lineEnds[l].first;
      }
    }
  }
  if (!std::isfinite(scale) || scale <= 0) {
    report->error = "the lettering cannot be sized";
    return kImportBroken;
  }

  // Into page pixels (y down) for the common last step.
  OutlineSet set;
  const double toPixels = scale / kUnitsPerPixel;
  for (const LineGlyph& g : glyphs) {
    for (const Segment& s : fonts.Outline(g.font, g.glyph)) {
      if (s.kind == 'M') set.elementStarts.push_back(set.segments.size());
      Segment t{s.kind, {0, 0, 0}, {0, 0, 0}};
      for (int i = 0; i < 3; ++i) {
        t.x[i] = (s.x[i] + g.x) * toPixels;
        t.y[i] = -(s.y[i] + g.y) * toPixels;
      }
      set.segments.push_back(t);
    }
  }
  if (!ToPathImages(set, 0, true, paths, &report->error)) return kImportBroken;
  return paths->empty() ? kImportNothing : kImportDone;
}

int WriteLettering(const LetteringOptions& options, const JobSettings& job, const std::string& profileFile,
                   const std::string& outFile, ImportReport* report) {
  plottext::PlotImage image;
  const int loaded = LoadProfile(profileFile, &image, report);
  if (loaded != kImportDone) return loaded;
  const int result = SetLettering(options, &image.paths, report);
  if (result != kImportDone) return result;
  if (job.scale != 0 || job.widthMm != 0 || job.heightMm != 0) {
    report->error = "lettering is sized by its cap height or its width, not by a scale";
    return kImportSettings;
  }
  const int settled = ApplyJobSettings(job, true, false, "lettering", &image, report);
  if (settled != kImportDone) return settled;
  return WriteJob(&image, true, outFile, report);  // counters before their letters, short travel
}

}  // namespace svgimport

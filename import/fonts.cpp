// Fonts: fontconfig picks the face, HarfBuzz shapes, FreeType reads the
// outlines unhinted in the font's own units (what the designer drew, at any
// size the cut needs).
#include "import/fonts.h"


#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "import/lettering_libs.h"

namespace svgimport {

struct LoadedFont::Handles {
  FT_Face face = nullptr;
  hb_font_t* shaper = nullptr;
  std::map<uint32_t, GlyphOutline> outlines;
  ~Handles() {
    if (shaper) Lettering().hb_font_destroy(shaper);
    if (face) Lettering().FT_Done_Face(face);
  }
};
LoadedFont::~LoadedFont() = default;

namespace {

// Synthetic bold widens every stroke by this part of the em, the usual
// amount renderers use.
constexpr double kEmboldenPerEm = 1.0 / 24;
// Synthetic oblique leans the upright face by this much (x += 0.2 y, about
// 11 degrees), as fontconfig's own synthesis does.
constexpr double kObliqueShear = 0.2;

// How far synthetic bold widens a face, in font units.
FT_Pos EmboldenStrength(double unitsPerEm) {
  return static_cast<FT_Pos>(std::lround(unitsPerEm * kEmboldenPerEm));
}

// A number of a pattern whether fontconfig keeps it as a whole number, a
// double or a range (variable fonts: the range's start).
double PatternNumber(FcPattern* pattern, const char* object, double fallback) {
  FcValue value;
  if (Lettering().FcPatternGet(pattern, object, 0, &value) != FcResultMatch) return fallback;
  if (value.type == FcTypeInteger) return value.u.i;
  if (value.type == FcTypeDouble) return value.u.d;
  if (value.type == FcTypeRange) {
    double begin = fallback, end = fallback;
    if (Lettering().FcRangeGetDouble(value.u.r, &begin, &end)) return begin;
  }
  return fallback;
}

// Collects one glyph's contours while FreeType walks its outline.
struct OutlineWalk {
  GlyphOutline* out;
  double shear;
  double startX = 0, startY = 0, curX = 0, curY = 0;
  bool open = false;

  void Push(char kind, double x0, double y0, double x1 = 0, double y1 = 0, double x2 = 0,
            double y2 = 0) {
    Segment s{kind, {x0 + shear * y0, x1 + shear * y1, x2 + shear * y2}, {y0, y1, y2}};
    out->push_back(s);
  }
  void Close() {
    if (!open) return;
    open = false;
    if (out->back().kind == 'M') {  // a lone point draws nothing
      out->pop_back();
      return;
    }
    if (curX != startX || curY != startY) {
      Push('L', startX, startY);
    } else {
      // End exactly on the start, whatever the shear's rounding did.
      Segment& last = out->back();
      const int end = last.kind == 'C' ? 2 : 0;
      last.x[end] = startX + shear * startY;
      last.y[end] = startY;
    }
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  OutlineWalk* w = static_cast<OutlineWalk*>(user);
  w->Close();
  w->startX = w->curX = to->x;
  w->startY = w->curY = to->y;
  w->Push('M', w->curX, w->curY);
  w->open = true;
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  OutlineWalk* w = static_cast<OutlineWalk*>(user);
  if (to->x == w->curX && to->y == w->curY) return 0;
  w->curX = to->x;
  w->curY = to->y;
  w->Push('L', w->curX, w->curY);
  return 0;
}
// A quadratic piece raised to the cubic that traces the very same curve.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  OutlineWalk* w = static_cast<OutlineWalk*>(user);
  const double qx = control->x, qy = control->y, x = to->x, y = to->y;
  w->Push('C', w->curX + 2.0 / 3 * (qx - w->curX), w->curY + 2.0 / 3 * (qy - w->curY),
          x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x, y);
  w->curX = x;
  w->curY = y;
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  OutlineWalk* w = static_cast<OutlineWalk*>(user);
  w->Push('C', c1->x, c1->y, c2->x, c2->y, to->x, to->y);
  w->curX = to->x;
  w->curY = to->y;
  return 0;
}

}  // namespace

struct FontLibrary::Impl {
  FcConfig* config = nullptr;
  FT_Library freetype = nullptr;
  // Faces by file, index and synthesis.
  std::map<std::tuple<std::string, int, double, bool>, std::unique_ptr<LoadedFont>> faces;
  // Answers by request, so that each distinct request asks fontconfig once.
  std::map<std::string, const LoadedFont*> answers;
  // Faces found for characters a request's own face lacks, by request: a
  // face found once is tried first for the next such character.
  std::map<std::string, std::vector<const LoadedFont*>> fallbacks;

  ~Impl() {
    faces.clear();
    if (freetype) Lettering().FT_Done_FreeType(freetype);
    if (config) Lettering().FcConfigDestroy(config);
  }

  bool Ready() {
    if (!Lettering().error.empty()) return false;
    if (freetype == nullptr && Lettering().FT_Init_FreeType(&freetype) != 0) freetype = nullptr;
    // The configuration of the machine (or the one FONTCONFIG_FILE names).
    if (config == nullptr) config = Lettering().FcInitLoadConfigAndFonts();
    return freetype != nullptr && config != nullptr;
  }

  const LoadedFont* Load(const std::string& file, int index, double shear, bool embolden) {
    auto key = std::make_tuple(file, index, shear, embolden);
    auto found = faces.find(key);
    if (found != faces.end()) return found->second.get();
    std::unique_ptr<LoadedFont> font(new LoadedFont);
    font->handles.reset(new LoadedFont::Handles);
    FT_Face face = nullptr;
    if (Lettering().FT_New_Face(freetype, file.c_str(), index, &face) != 0 || !FT_IS_SCALABLE(face)) {
      if (face) Lettering().FT_Done_Face(face);
      faces[key] = nullptr;
      return nullptr;
    }
    font->handles->face = face;
    font->file = file;
    font->family = face->family_name ? face->family_name : "";
    font->style = face->style_name ? face->style_name : "";
    font->unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    font->ascender = face->ascender;
    font->descender = face->descender;
    font->lineGap = face->height - face->ascender + face->descender;
    font->shear = shear;
    font->embolden = embolden;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(Lettering().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version >= 2 && os2->sCapHeight > 0) {
      font->capHeight = os2->sCapHeight;
    } else {
      // Older tables: the height of the capital H.
      font->capHeight = font->ascender * 0.7;
      const FT_UInt h = Lettering().FT_Get_Char_Index(face, 'H');
      if (h && Lettering().FT_Load_Glyph(face, h, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        FT_BBox box;
        Lettering().FT_Outline_Get_CBox(&face->glyph->outline, &box);
        if (box.yMax > 0) font->capHeight = box.yMax;
      }
    }
    hb_blob_t* blob = Lettering().hb_blob_create_from_file(file.c_str());
    hb_face_t* hbFace = Lettering().hb_face_create(blob, index);
    font->handles->shaper = Lettering().hb_font_create(hbFace);
    Lettering().hb_face_destroy(hbFace);
    Lettering().hb_blob_destroy(blob);
    const int upem = static_cast<int>(font->unitsPerEm);
    Lettering().hb_font_set_scale(font->handles->shaper, upem, upem);
    // Synthetic bold letters stand on the baseline and grow upwards: the
    // capitals are that much taller.
    if (embolden) font->capHeight += static_cast<double>(EmboldenStrength(font->unitsPerEm));
    const LoadedFont* result = font.get();
    faces[key] = std::move(font);
    return result;
  }

  // Takes the pattern (and frees it).
  const LoadedFont* MatchPattern(FcPattern* pattern) {
    Lettering().FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    Lettering().FcConfigSubstitute(config, pattern, FcMatchPattern);
    Lettering().FcDefaultSubstitute(pattern);
    const double askedSlant = PatternNumber(pattern, FC_SLANT, FC_SLANT_ROMAN);
    const double askedWeight = PatternNumber(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcResult result = FcResultNoMatch;
    FcPattern* match = Lettering().FcFontMatch(config, pattern, &result);
    Lettering().FcPatternDestroy(pattern);
    if (match == nullptr) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FcBool embolden = FcFalse;
    FcMatrix* matrix = nullptr;
    const LoadedFont* font = nullptr;
    if (Lettering().FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      Lettering().FcPatternGetInteger(match, FC_INDEX, 0, &index);
      Lettering().FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
      double shear = 0;
      if (Lettering().FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
        shear = matrix->xy;
      } else if (askedSlant > FC_SLANT_ROMAN &&
                 PatternNumber(match, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN) {
        // An italic asked of a family without one: the upright face leaned,
        // also where the machine's configuration does not say so.
        shear = kObliqueShear;
      }
      // Likewise bold asked of a family whose heaviest face is regular or medium.
      if (askedWeight >= FC_WEIGHT_BOLD &&
          PatternNumber(match, FC_WEIGHT, FC_WEIGHT_REGULAR) <= FC_WEIGHT_MEDIUM)
        embolden = FcTrue;
      font = Load(reinterpret_cast<const char*>(file), index, shear, embolden == FcTrue);
    }
    Lettering().FcPatternDestroy(match);
    return font;
  }
};

FontLibrary::FontLibrary() : impl_(new Impl) {}
FontLibrary::~FontLibrary() = default;

namespace {

std::string RequestKey(const FontRequest& request) {
  std::string key = std::to_string(request.weight) + "/" + std::to_string(request.slant) + "/" +
                    std::to_string(request.stretch);
  for (const std::string& f : request.families) key += "/" + f;
  return key;
}

FcPattern* RequestPattern(const FontRequest& request) {
  FcPattern* pattern = Lettering().FcPatternCreate();
  for (const std::string& family : request.families)
    Lettering().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  Lettering().FcPatternAddDouble(pattern, FC_WEIGHT, Lettering().FcWeightFromOpenTypeDouble(request.weight));
  Lettering().FcPatternAddInteger(pattern, FC_SLANT,
                      request.slant == 1 ? FC_SLANT_ITALIC
                                         : request.slant == 2 ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  Lettering().FcPatternAddInteger(pattern, FC_WIDTH, request.stretch);
  return pattern;
}

}  // namespace

const LoadedFont* FontLibrary::Match(const FontRequest& request) {
  const std::string key = RequestKey(request);
  auto known = impl_->answers.find(key);
  if (known != impl_->answers.end()) return known->second;
  const LoadedFont* font = nullptr;
  if (impl_->Ready()) font = impl_->MatchPattern(RequestPattern(request));
  impl_->answers[key] = font;
  return font;
}

bool FontLibrary::Has(const LoadedFont* font, char32_t c) {
  return font != nullptr && Lettering().FT_Get_Char_Index(font->handles->face, c) != 0;
}

const LoadedFont* FontLibrary::FallbackFor(const FontRequest& request, char32_t c) {
  const std::string key = RequestKey(request);
  std::vector<const LoadedFont*>& found = impl_->fallbacks[key];
  for (const LoadedFont* font : found)
    if (Has(font, c)) return font;
  const std::string charKey = key + "#" + std::to_string(static_cast<uint32_t>(c));
  auto known = impl_->answers.find(charKey);
  if (known != impl_->answers.end()) return known->second;
  const LoadedFont* font = nullptr;
  if (impl_->Ready()) {
    // Coverage of the character ranks before the family in fontconfig's match.
    FcPattern* pattern = RequestPattern(request);
    FcCharSet* charset = Lettering().FcCharSetCreate();
    Lettering().FcCharSetAddChar(charset, c);
    Lettering().FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    Lettering().FcCharSetDestroy(charset);
    font = impl_->MatchPattern(pattern);
    if (!Has(font, c)) font = nullptr;
  }
  impl_->answers[charKey] = font;
  if (font != nullptr && std::find(found.begin(), found.end(), font) == found.end()) found.push_back(font);
  return font;
}

const LoadedFont* FontLibrary::MatchName(const std::string& name, std::string* error) {
  if (!impl_->Ready()) {
    *error = Lettering().error.empty() ? "the font configuration cannot be loaded" : Lettering().error;
    return nullptr;
  }
  FcPattern* pattern = Lettering().FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern == nullptr) {
    *error = "not a font name (examples: \"DejaVu Sans\", \"Liberation Serif:bold:italic\")";
    return nullptr;
  }
  const LoadedFont* font = impl_->MatchPattern(pattern);
  if (font == nullptr) *error = "no font is installed that can be cut (fontconfig found none)";
  return font;
}

void FontLibrary::Shape(const LoadedFont* font, const std::u32string& text, size_t start,
                        size_t length, bool rightToLeft, bool noLigatures,
                        std::vector<ShapedGlyph>* glyphs) {
  glyphs->clear();
  hb_buffer_t* buffer = Lettering().hb_buffer_create();
  Lettering().hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()),
                      static_cast<int>(text.size()), static_cast<unsigned>(start),
                      static_cast<int>(length));
  Lettering().hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  Lettering().hb_buffer_guess_segment_properties(buffer);
  hb_feature_t features[3];
  unsigned featureCount = 0;
  if (noLigatures) {
    for (const char* tag : {"liga", "clig", "dlig"})
      features[featureCount++] = {Lettering().hb_tag_from_string(tag, 4), 0, 0, static_cast<unsigned>(-1)};
  }
  Lettering().hb_shape(font->handles->shaper, buffer, features, featureCount);
  unsigned count = 0;
  const hb_glyph_info_t* info = Lettering().hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = Lettering().hb_buffer_get_glyph_positions(buffer, &count);
  glyphs->reserve(count);
  // Synthetic bold letters are wider by the strength: so are their steps,
  // or neighbours would run into each other (and be cut as one shape).
  const double widened = font->embolden ? static_cast<double>(EmboldenStrength(font->unitsPerEm)) : 0;
  for (unsigned i = 0; i < count; ++i) {
    ShapedGlyph g;
    g.glyph = info[i].codepoint;
    g.cluster = info[i].cluster;
    g.advance = pos[i].x_advance + (pos[i].x_advance != 0 ? widened : 0);
    g.offsetX = pos[i].x_offset;
    g.offsetY = pos[i].y_offset;
    glyphs->push_back(g);
  }
  Lettering().hb_buffer_destroy(buffer);
}

const GlyphOutline& FontLibrary::Outline(const LoadedFont* font, uint32_t glyph) {
  auto& cache = font->handles->outlines;
  auto found = cache.find(glyph);
  if (found != cache.end()) return found->second;
  GlyphOutline& out = cache[glyph];
  FT_Face face = font->handles->face;
  if (Lettering().FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return out;  // no outline: cut as nothing
  FT_Outline* outline = &face->glyph->outline;
  if (font->embolden) {
    // Every stroke grows by the strength, and the letter keeps its left
    // edge and its baseline: it grows to the right and upwards.
    Lettering().FT_Outline_EmboldenXY(outline, EmboldenStrength(font->unitsPerEm), EmboldenStrength(font->unitsPerEm));
  }
  FT_Outline_Funcs funcs = {};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  OutlineWalk walk{&out, font->shear};
  if (Lettering().FT_Outline_Decompose(outline, &funcs, &walk) != 0) {
    out.clear();
    return out;
  }
  walk.Close();
  return out;
}

bool IsMark(char32_t c) {
  if (!Lettering().error.empty()) return false;
  const hb_unicode_general_category_t category = Lettering().hb_unicode_general_category(Lettering().hb_unicode_funcs_get_default(), c);
  return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || end - p <= extra) {
      out.push_back(0xFFFD);
      ++p;
      continue;
    }
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    bool ok = true;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (p[i] & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++p;
      continue;
    }
    out.push_back(c);
    p += extra + 1;
  }
  return out;
}

}  // namespace svgimport

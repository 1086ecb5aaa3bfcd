// SVG text into outlines. The characters of a <text> element are gathered
// with their positions and styles (whitespace handled as xml:space says),
// cut into runs of one font and one writing direction, shaped, placed in
// chunks (a chunk starts at every absolute position and is anchored as a
// whole), and their glyph contours transformed into the page.
#include "import/svg_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "import/lettering_bidi.h"
#include "import/lettering_missing.h"
#include "numbers/numbers.h"

namespace svgimport {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";
// Pixels per unit of the absolute length units.
constexpr double kPxPerIn = 96, kPxPerMm = 96 / 25.4, kPxPerPt = 96.0 / 72;
// The CSS "medium" size, what text without a font-size gets.
constexpr double kMediumFontSize = 16;
// Keyword sizes step by this factor, as in CSS.
constexpr double kFontSizeStep = 1.2;
// More characters than this in one text element are left out.
constexpr size_t kMaxCharacters = 1u << 20;
// Nested tspans beyond this depth are left out (hostile drawings).
constexpr int kMaxNesting = 64;
// The distance steps a text path is measured in, in its user units, relative to its size.
constexpr int kPathSamplesPerCubic = 256;
// The path index of characters on a text path that cannot be used.
constexpr int kNoPath = -2;

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
std::string Prop(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetNoNsProp(n, BAD_CAST name);
  if (!v) return {};
  std::string s = reinterpret_cast<const char*>(v);
  xmlFree(v);
  return s;
}
bool HasProp(const xmlNode* n, const char* name) {
  return xmlHasNsProp(n, BAD_CAST name, nullptr) != nullptr;
}
bool IsSvgElement(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(n->ns->href), kSvgNamespace) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// A number with an optional unit; false when the text is not one.
bool ReadLength(const std::string& text, double* number, std::string* unit) {
  const std::string t = Trim(text);
  const size_t used = ReadDouble(t.data(), t.data() + t.size(), number);
  if (used == 0) return false;
  *unit = Lower(t.substr(used));
  return true;
}

// A length in user units; em and ex against the font size, percentages
// against `percentBase`. False for what is not a length.
bool ToUserUnits(double number, const std::string& unit, double fontSize, double percentBase,
                 double* out) {
  if (unit.empty() || unit == "px") *out = number;
  else if (unit == "mm") *out = number * kPxPerMm;
  else if (unit == "cm") *out = number * kPxPerMm * 10;
  else if (unit == "in") *out = number * kPxPerIn;
  else if (unit == "pt") *out = number * kPxPerPt;
  else if (unit == "pc") *out = number * kPxPerPt * 12;
  else if (unit == "q") *out = number * kPxPerMm / 4;
  else if (unit == "em") *out = number * fontSize;
  else if (unit == "ex") *out = number * fontSize / 2;
  else if (unit == "%") *out = number * percentBase / 100;
  else return false;
  return std::isfinite(*out);
}

// A list of lengths (x, y, dx, dy, rotate); entries that are not lengths end it.
std::vector<double> LengthList(const std::string& text, double fontSize, double percentBase) {
  std::vector<double> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (IsSpace(*p) || *p == ',')) ++p;
    if (p == end) break;
    double v = 0;
    const size_t used = ReadDouble(p, end, &v);
    if (used == 0) break;
    p += used;
    const char* unitStart = p;
    while (p < end && !IsSpace(*p) && *p != ',') ++p;
    double user = 0;
    if (!ToUserUnits(v, Lower(std::string(unitStart, p)), fontSize, percentBase, &user)) break;
    out.push_back(user);
  }
  return out;
}

// ---- style ----

enum Anchor { kAnchorStart, kAnchorMiddle, kAnchorEnd };

struct TextStyle {
  std::vector<std::string> families{"sans-serif"};
  double fontSize = kMediumFontSize;  // user units
  int weight = 400;
  int slant = 0;
  int stretch = 100;
  Anchor anchor = kAnchorStart;
  double letterSpacing = 0, wordSpacing = 0;  // user units
  bool hidden = false;    // display: none
  bool visible = true;    // visibility
  bool rightToLeft = false;  // direction: rtl
};

bool SameFont(const TextStyle& a, const TextStyle& b) {
  return a.families == b.families && a.fontSize == b.fontSize && a.weight == b.weight &&
         a.slant == b.slant && a.stretch == b.stretch && a.letterSpacing == b.letterSpacing &&
         a.wordSpacing == b.wordSpacing;
}

// The properties text needs, by name.
const char* const kTextProperties[] = {"font-family", "font-size",      "font-weight",
                                       "font-style",  "font-stretch",   "text-anchor",
                                       "letter-spacing", "word-spacing", "display",
                                       "visibility",  "font",           "direction"};

bool IsTextProperty(const std::string& name) {
  for (const char* p : kTextProperties)
    if (name == p) return true;
  return false;
}

// Declarations "name: value; ..." in order.
void ParseDeclarations(const std::string& text, std::vector<std::pair<std::string, std::string>>* out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    const std::string decl = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = decl.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Lower(Trim(decl.substr(0, colon)));
    std::string value = Trim(decl.substr(colon + 1));
    const size_t important = Lower(value).find("!important");
    if (important != std::string::npos) value = Trim(value.substr(0, important));
    if (IsTextProperty(name)) out->emplace_back(name, value);
  }
}

int WeightOf(const std::string& v, int parent) {
  if (v == "normal") return 400;
  if (v == "bold") return 700;
  if (v == "bolder") return parent < 350 ? 400 : parent < 550 ? 700 : 900;
  if (v == "lighter") return parent < 550 ? 100 : parent < 750 ? 400 : 700;
  double n = 0;
  if (ReadDouble(v.data(), v.data() + v.size(), &n) == v.size() && n >= 1 && n <= 1000)
    return static_cast<int>(n);
  return parent;
}

int StretchOf(const std::string& v, int parent) {
  static const std::pair<const char*, int> kWidths[] = {
      {"ultra-condensed", 50}, {"extra-condensed", 63}, {"condensed", 75}, {"semi-condensed", 87},
      {"normal", 100},         {"semi-expanded", 113},  {"expanded", 125}, {"extra-expanded", 150},
      {"ultra-expanded", 200}};
  for (const auto& w : kWidths)
    if (v == w.first) return w.second;
  double n = 0;
  std::string unit;
  if (ReadLength(v, &n, &unit) && unit == "%" && n > 0) return static_cast<int>(std::lround(n));
  return parent;
}

// Applies one declaration to the style; `parent` is the inherited style.
void ApplyDeclaration(const std::string& name, const std::string& rawValue, const TextStyle& parent,
           TextStyle* s) {
  const std::string value = Lower(rawValue);
  if (value == "inherit") return;  // the inherited value stands
  if (name == "font-family") {
    std::vector<std::string> f = ParseFamilies(rawValue);
    if (!f.empty()) s->families = f;
  } else if (name == "font-size") {
    static const std::pair<const char*, int> kSizes[] = {{"xx-small", -3}, {"x-small", -2}, {"small", -1},
                                                         {"medium", 0},    {"large", 1},    {"x-large", 2},
                                                         {"xx-large", 3}};
    for (const auto& k : kSizes)
      if (value == k.first) {
        s->fontSize = kMediumFontSize * std::pow(kFontSizeStep, k.second);
        return;
      }
    if (value == "larger") s->fontSize = parent.fontSize * kFontSizeStep;
    else if (value == "smaller") s->fontSize = parent.fontSize / kFontSizeStep;
    double n = 0, user = 0;
    std::string unit;
    if (ReadLength(value, &n, &unit) && ToUserUnits(n, unit, parent.fontSize, parent.fontSize, &user) &&
        user >= 0)
      s->fontSize = user;
  } else if (name == "font-weight") {
    s->weight = WeightOf(value, parent.weight);
  } else if (name == "font-style") {
    if (value == "normal") s->slant = 0;
    else if (value == "italic") s->slant = 1;
    else if (value.rfind("oblique", 0) == 0) s->slant = 2;
  } else if (name == "font-stretch") {
    s->stretch = StretchOf(value, parent.stretch);
  } else if (name == "text-anchor") {
    if (value == "start") s->anchor = kAnchorStart;
    else if (value == "middle") s->anchor = kAnchorMiddle;
    else if (value == "end") s->anchor = kAnchorEnd;
  } else if (name == "letter-spacing" || name == "word-spacing") {
    double* target = name == "letter-spacing" ? &s->letterSpacing : &s->wordSpacing;
    double n = 0, user = 0;
    std::string unit;
    if (value == "normal") *target = 0;
    else if (ReadLength(value, &n, &unit) && ToUserUnits(n, unit, s->fontSize, s->fontSize, &user))
      *target = user;
  } else if (name == "direction") {
    if (value == "rtl") s->rightToLeft = true;
    else if (value == "ltr") s->rightToLeft = false;
  } else if (name == "display") {
    s->hidden = value == "none";
  } else if (name == "visibility") {
    s->visible = value == "visible";
  } else if (name == "font") {
    // The shorthand: [style] [weight] [stretch] size[/line-height] family.
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < rawValue.size()) {
      while (pos < rawValue.size() && IsSpace(rawValue[pos])) ++pos;
      size_t end = pos;
      while (end < rawValue.size() && !IsSpace(rawValue[end])) ++end;
      if (end > pos) words.push_back(rawValue.substr(pos, end - pos));
      pos = end;
      if (!words.empty() && IsDigit(words.back()[0]) ) {
        // The size: the rest is the family list.
        std::string size = words.back();
        const size_t slash = size.find('/');
        if (slash != std::string::npos) size = size.substr(0, slash);
        ApplyDeclaration("font-size", size, parent, s);
        ApplyDeclaration("font-family", rawValue.substr(pos), parent, s);
        for (size_t i = 0; i + 1 < words.size(); ++i) {
          const std::string w = Lower(words[i]);
          if (w == "italic" || w.rfind("oblique", 0) == 0) ApplyDeclaration("font-style", w, parent, s);
          else if (w == "bold" || w == "bolder" || w == "lighter" || IsDigit(w[0])) ApplyDeclaration("font-weight", w, parent, s);
          else if (w.find("condensed") != std::string::npos || w.find("expanded") != std::string::npos)
            ApplyDeclaration("font-stretch", w, parent, s);
        }
        return;
      }
    }
  }
}

// ---- characters ----

struct Character {
  char32_t code;
  int style;        // index into the styles
  double x, y;      // absolute position, NaN when none
  double dx = 0, dy = 0;
  double rotate = 0;
  int path = -1;    // index of its text path, -1 for none
  uint8_t level = 0;  // bidirectional embedding level: odd reads right to left
};

struct PathChunkStart {
  double startOffset;  // user units along the path
};

// A text path: its outline flattened in the text's user space, with the
// distance at each vertex.
struct TextPath {
  std::vector<double> x, y, distance;
  double startOffset = 0;
  bool Empty() const { return distance.size() < 2 || distance.back() <= 0; }
  // The point and direction at a distance along the path; false beyond its ends.
  bool At(double d, double* px, double* py, double* angle) const {
    if (Empty() || d < 0 || d > distance.back()) return false;
    size_t i = std::upper_bound(distance.begin(), distance.end(), d) - distance.begin();
    if (i >= distance.size()) i = distance.size() - 1;
    if (i == 0) i = 1;
    // Skip zero-length pieces for the direction.
    size_t j = i;
    while (j > 1 && distance[j] == distance[j - 1]) --j;
    const double len = distance[j] - distance[j - 1];
    const double t = len > 0 ? std::clamp((d - distance[j - 1]) / len, 0.0, 1.0) : 0;
    *px = x[j - 1] + t * (x[j] - x[j - 1]);
    *py = y[j - 1] + t * (y[j] - y[j - 1]);
    *angle = std::atan2(y[j] - y[j - 1], x[j] - x[j - 1]);
    return true;
  }
};

}  // namespace

bool IsGenericFamily(const std::string& name) {
  const std::string n = Lower(name);
  return n == "serif" || n == "sans-serif" || n == "monospace" || n == "cursive" || n == "fantasy" ||
         n == "system-ui";
}

std::vector<std::string> ParseFamilies(const std::string& value) {
  std::vector<std::string> out;
  std::string current;
  char quote = 0;
  auto flush = [&] {
    const std::string name = Trim(current);
    if (!name.empty()) out.push_back(name);
    current.clear();
  };
  for (char c : value) {
    if (quote) {
      if (c == quote) quote = 0;
      else current += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      flush();
    } else {
      current += c;
    }
  }
  flush();
  return out;
}

// ---- style sheets ----

// The rules of the drawing's <style> elements that set text properties.
// Simple selectors only (a type, classes, an id, or *; lists of them):
// rules with other selectors are left out.
struct TextPlacer::Sheet {
  struct Rule {
    std::string type, id;
    std::vector<std::string> classes;
    int specificity = 0;
    size_t order = 0;
    std::vector<std::pair<std::string, std::string>> declarations;
  };
  std::vector<Rule> rules;

  void Read(const std::string& cssIn) {
    std::string css;
    for (size_t i = 0; i < cssIn.size(); ++i) {  // comments out
      if (cssIn.compare(i, 2, "/*") == 0) {
        const size_t end = cssIn.find("*/", i + 2);
        if (end == std::string::npos) break;
        i = end + 1;
      } else {
        css += cssIn[i];
      }
    }
    size_t pos = 0;
    while (pos < css.size()) {
      const size_t open = css.find('{', pos);
      if (open == std::string::npos) break;
      const std::string selectors = Trim(css.substr(pos, open - pos));
      if (!selectors.empty() && selectors[0] == '@') {
        // An at-rule: skip its block, nested blocks included.
        int depth = 0;
        size_t i = open;
        for (; i < css.size(); ++i) {
          if (css[i] == '{') ++depth;
          else if (css[i] == '}' && --depth == 0) break;
        }
        pos = i + 1;
        continue;
      }
      const size_t close = css.find('}', open);
      if (close == std::string::npos) break;
      std::vector<std::pair<std::string, std::string>> decls;
      ParseDeclarations(css.substr(open + 1, close - open - 1), &decls);
      pos = close + 1;
      if (decls.empty()) continue;
      size_t start = 0;
      while (start <= selectors.size()) {
        size_t comma = selectors.find(',', start);
        if (comma == std::string::npos) comma = selectors.size();
        Rule rule;
        if (ParseSelector(Trim(selectors.substr(start, comma - start)), &rule)) {
          rule.order = rules.size();
          rule.declarations = decls;
          rules.push_back(rule);
        }
        start = comma + 1;
      }
    }
    std::stable_sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) {
      return a.specificity != b.specificity ? a.specificity < b.specificity : a.order < b.order;
    });
  }

  static bool ParseSelector(const std::string& s, Rule* rule) {
    if (s.empty()) return false;
    size_t i = 0;
    auto name = [&]() {
      const size_t from = i;
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '_'))
        ++i;
      return s.substr(from, i - from);
    };
    if (s[0] == '*') {
      i = 1;
    } else if (s[0] != '.' && s[0] != '#') {
      rule->type = name();
      if (rule->type.empty()) return false;
      rule->specificity += 1;
    }
    while (i < s.size()) {
      const char kind = s[i++];
      const std::string n = name();
      if (n.empty()) return false;
      if (kind == '.') {
        rule->classes.push_back(n);
        rule->specificity += 100;
      } else if (kind == '#') {
        rule->id = n;
        rule->specificity += 10000;
      } else {
        return false;  // combinators, attributes, pseudo-classes
      }
    }
    return true;
  }

  bool Matches(const Rule& rule, const xmlNode* n) const {
    if (!rule.type.empty() && rule.type != reinterpret_cast<const char*>(n->name)) return false;
    if (!rule.id.empty() && rule.id != Prop(n, "id")) return false;
    if (!rule.classes.empty()) {
      const std::string classes = " " + Prop(n, "class") + " ";
      for (const std::string& c : rule.classes)
        if (classes.find(" " + c + " ") == std::string::npos) return false;
    }
    return true;
  }
};

namespace {

// ---- path data for text paths ----

// Reads numbers of path data ("1.5-2e3,4" style: signs and points split them).
struct PathScanner {
  const char* p;
  const char* end;
  void Skip() {
    while (p < end && (IsSpace(*p) || *p == ',')) ++p;
  }
  bool Number(double* v) {
    Skip();
    const size_t used = ReadDouble(p, end, v);
    if (used == 0) return false;
    p += used;
    return true;
  }
  bool Flag(bool* f) {
    Skip();
    if (p < end && (*p == '0' || *p == '1')) {
      *f = *p++ == '1';
      return true;
    }
    return false;
  }
  bool AtNumber() {
    Skip();
    return p < end && (IsDigit(*p) || *p == '-' || *p == '+' || *p == '.');
  }
};

// Samples a cubic into the polyline (its start is already there).
void SampleCubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                 double y3, std::vector<double>* xs, std::vector<double>* ys) {
  for (int i = 1; i <= kPathSamplesPerCubic; ++i) {
    const double t = static_cast<double>(i) / kPathSamplesPerCubic, u = 1 - t;
    xs->push_back(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3);
    ys->push_back(u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
  }
}

// Samples an elliptical arc given by its end points (the usual conversion to
// centre and angles, radii grown when they cannot reach).
void SampleArc(double x0, double y0, double rx, double ry, double degrees, bool large, bool sweep,
               double x, double y, std::vector<double>* xs, std::vector<double>* ys) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if ((x0 == x && y0 == y)) return;
  if (rx == 0 || ry == 0) {
    xs->push_back(x);
    ys->push_back(y);
    return;
  }
  const double phi = degrees * kPi / 180, c = std::cos(phi), s = std::sin(phi);
  const double hx = (x0 - x) / 2, hy = (y0 - y) / 2;
  const double x1 = c * hx + s * hy, y1 = -s * hx + c * hy;
  const double grow = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (grow > 1) {
    rx *= std::sqrt(grow);
    ry *= std::sqrt(grow);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (large == sweep) k = -k;
  const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
  const double cx = c * cx1 - s * cy1 + (x0 + x) / 2, cy = s * cx1 + c * cy1 + (y0 + y) / 2;
  const double t1 = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
  double dt = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - t1;
  if (sweep && dt < 0) dt += 2 * kPi;
  if (!sweep && dt > 0) dt -= 2 * kPi;
  const int n = std::max(4, static_cast<int>(std::ceil(std::fabs(dt) / (2 * kPi) * 4 * kPathSamplesPerCubic)));
  for (int i = 1; i <= n; ++i) {
    const double t = t1 + dt * i / n;
    xs->push_back(cx + c * rx * std::cos(t) - s * ry * std::sin(t));
    ys->push_back(cy + s * rx * std::cos(t) + c * ry * std::sin(t));
  }
}

// The path data as a polyline (every subpath joined: text runs on along the
// whole path). False when the data holds nothing it can draw.
bool FlattenPathData(const std::string& d, std::vector<double>* xs, std::vector<double>* ys) {
  PathScanner in{d.data(), d.data() + d.size()};
  double cx = 0, cy = 0, sx = 0, sy = 0, lastCx = 0, lastCy = 0;
  char command = 0, previous = 0;
  while (true) {
    in.Skip();
    if (in.p >= in.end) break;
    if (std::isalpha(static_cast<unsigned char>(*in.p))) {
      command = *in.p++;
    } else if (command == 0) {
      return false;
    }
    const bool rel = std::islower(static_cast<unsigned char>(command)) != 0;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
    const double ox = rel ? cx : 0, oy = rel ? cy : 0;
    double v[7];
    auto numbers = [&](int n) {
      for (int i = 0; i < n; ++i)
        if (!in.Number(&v[i])) return false;
      return true;
    };
    if (c == 'Z') {
      if (cx != sx || cy != sy) {
        xs->push_back(sx);
        ys->push_back(sy);
      }
      cx = sx;
      cy = sy;
      previous = 'Z';
      if (!in.AtNumber()) {
        command = 0;
        continue;
      }
      return false;
    }
    if (c == 'M') {
      if (!numbers(2)) return false;
      cx = sx = ox + v[0];
      cy = sy = oy + v[1];
      if (xs->empty()) {
        xs->push_back(cx);
        ys->push_back(cy);
      }
      command = rel ? 'l' : 'L';  // further pairs are lines
      previous = 'M';
      continue;
    }
    if (xs->empty()) {
      xs->push_back(cx);
      ys->push_back(cy);
    }
    double nx = cx, ny = cy;
    if (c == 'L' || c == 'H' || c == 'V') {
      if (c == 'L') {
        if (!numbers(2)) return false;
        nx = ox + v[0];
        ny = oy + v[1];
      } else if (c == 'H') {
        if (!numbers(1)) return false;
        nx = ox + v[0];
      } else {
        if (!numbers(1)) return false;
        ny = oy + v[0];
      }
      xs->push_back(nx);
      ys->push_back(ny);
      lastCx = nx;
      lastCy = ny;
    } else if (c == 'C' || c == 'S') {
      double x1, y1;
      if (c == 'C') {
        if (!numbers(6)) return false;
        x1 = ox + v[0];
        y1 = oy + v[1];
      } else {
        if (!numbers(4)) return false;
        const bool follows = previous == 'C' || previous == 'S';
        x1 = follows ? 2 * cx - lastCx : cx;
        y1 = follows ? 2 * cy - lastCy : cy;
        v[4] = v[2];
        v[5] = v[3];
        v[2] = v[0];
        v[3] = v[1];
      }
      const double x2 = ox + v[2], y2 = oy + v[3];
      nx = ox + v[4];
      ny = oy + v[5];
      SampleCubic(cx, cy, x1, y1, x2, y2, nx, ny, xs, ys);
      lastCx = x2;
      lastCy = y2;
    } else if (c == 'Q' || c == 'T') {
      double qx, qy;
      if (c == 'Q') {
        if (!numbers(4)) return false;
        qx = ox + v[0];
        qy = oy + v[1];
        nx = ox + v[2];
        ny = oy + v[3];
      } else {
        if (!numbers(2)) return false;
        const bool follows = previous == 'Q' || previous == 'T';
        qx = follows ? 2 * cx - lastCx : cx;
        qy = follows ? 2 * cy - lastCy : cy;
        nx = ox + v[0];
        ny = oy + v[1];
      }
      SampleCubic(cx, cy, cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy), nx + 2.0 / 3 * (qx - nx),
                  ny + 2.0 / 3 * (qy - ny), nx, ny, xs, ys);
      lastCx = qx;
      lastCy = qy;
    } else if (c == 'A') {
      bool large = false, sweep = false;
      if (!in.Number(&v[0]) || !in.Number(&v[1]) || !in.Number(&v[2]) || !in.Flag(&large) ||
          !in.Flag(&sweep) || !in.Number(&v[5]) || !in.Number(&v[6]))
        return false;
      nx = ox + v[5];
      ny = oy + v[6];
      SampleArc(cx, cy, v[0], v[1], v[2], large, sweep, nx, ny, xs, ys);
      lastCx = nx;
      lastCy = ny;
    } else {
      return false;
    }
    cx = nx;
    cy = ny;
    previous = c;
    if (xs->size() > (16u << 20)) return false;
  }
  for (size_t i = 0; i < xs->size(); ++i)
    if (!std::isfinite((*xs)[i]) || !std::isfinite((*ys)[i])) return false;
  return xs->size() >= 2;
}

// The transform attribute of an element (a list of matrix, translate,
// scale, rotate, skewX, skewY); the identity for what cannot be read.
Affine TransformOf(const std::string& text) {
  Affine m;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('(', pos);
    if (open == std::string::npos) break;
    const size_t close = text.find(')', open);
    if (close == std::string::npos) return Affine{};
    std::string name = Trim(text.substr(pos, open - pos));
    while (!name.empty() && (name[0] == ',' || IsSpace(name[0]))) name.erase(0, 1);
    PathScanner in{text.data() + open + 1, text.data() + close};
    std::vector<double> v;
    double n = 0;
    while (in.Number(&n)) v.push_back(n);
    Affine t;
    if (name == "matrix" && v.size() == 6) {
      t = Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate" && !v.empty()) {
      t.e = v[0];
      t.f = v.size() > 1 ? v[1] : 0;
    } else if (name == "scale" && !v.empty()) {
      t.a = v[0];
      t.d = v.size() > 1 ? v[1] : v[0];
    } else if (name == "rotate" && !v.empty()) {
      const double r = v[0] * kPi / 180, c = std::cos(r), s = std::sin(r);
      t = Affine{c, s, -s, c, 0, 0};
      if (v.size() == 3)
        t = Compose(Affine{1, 0, 0, 1, v[1], v[2]}, Compose(t, Affine{1, 0, 0, 1, -v[1], -v[2]}));
    } else if (name == "skewX" && !v.empty()) {
      t.c = std::tan(v[0] * kPi / 180);
    } else if (name == "skewY" && !v.empty()) {
      t.b = std::tan(v[0] * kPi / 180);
    } else {
      return Affine{};
    }
    m = Compose(m, t);
    pos = close + 1;
  }
  return m;
}

Affine PathTransform(const xmlNode* path) { return TransformOf(Prop(path, "transform")); }

}  // namespace

// ---- one <text> element ----

// The layout of one <text> element, from its characters to its outlines.
struct TextLayoutRun {
  TextPlacer* placer;
  const TextSite& site;
  std::vector<TextNote>* notes;
  std::vector<TextStyle> styles;
  std::vector<Character> chars;
  std::vector<TextPath> paths;
  bool lastWasSpace = true;  // leading spaces go (xml:space default)
  bool truncated = false;

  // Positional lists of the elements the walk is inside, innermost last.
  struct Positions {
    std::vector<double> x, y, dx, dy, rotate;
    size_t used = 0;
  };
  std::vector<Positions> positions;

  TextLayoutRun(TextPlacer* p, const TextSite& s, std::vector<TextNote>* n)
      : placer(p), site(s), notes(n) {}

  // The style of an element, from its parent's.
  TextStyle StyleOf(const xmlNode* n, const TextStyle& parent) {
    TextStyle s = parent;
    s.hidden = false;  // display is not inherited
    std::vector<std::pair<std::string, std::string>> decls;
    for (const char* p : kTextProperties)
      if (HasProp(n, p)) decls.emplace_back(p, Prop(n, p));
    if (placer->sheet_)
      for (const TextPlacer::Sheet::Rule& rule : placer->sheet_->rules)
        if (placer->sheet_->Matches(rule, n))
          decls.insert(decls.end(), rule.declarations.begin(), rule.declarations.end());
    ParseDeclarations(Prop(n, "style"), &decls);
    // font-size first: em lengths of the others depend on it.
    for (const auto& d : decls)
      if (d.first == "font-size" || d.first == "font") ApplyDeclaration(d.first, d.second, parent, &s);
    for (const auto& d : decls)
      if (d.first != "font-size" && d.first != "font") ApplyDeclaration(d.first, d.second, parent, &s);
    return s;
  }

  // The style the <text> element inherits from its ancestors.
  TextStyle Inherited(const xmlNode* text) {
    std::vector<const xmlNode*> chain;
    for (const xmlNode* n = text->parent; n && n->type == XML_ELEMENT_NODE; n = n->parent)
      chain.push_back(n);
    TextStyle s;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) s = StyleOf(*it, s);
    s.hidden = false;
    return s;
  }

  void PushPositions(const xmlNode* n, const TextStyle& s) {
    Positions p;
    p.x = LengthList(Prop(n, "x"), s.fontSize, site.viewportWidth);
    p.y = LengthList(Prop(n, "y"), s.fontSize, site.viewportHeight);
    p.dx = LengthList(Prop(n, "dx"), s.fontSize, site.viewportWidth);
    p.dy = LengthList(Prop(n, "dy"), s.fontSize, site.viewportHeight);
    const std::string rotate = Prop(n, "rotate");
    const char* q = rotate.data();
    const char* end = q + rotate.size();
    while (q < end) {
      while (q < end && (IsSpace(*q) || *q == ',')) ++q;
      double v = 0;
      const size_t used = ReadDouble(q, end, &v);
      if (used == 0) break;
      p.rotate.push_back(v);
      q += used;
    }
    positions.push_back(std::move(p));
  }

  void AddCharacter(char32_t c, int style, int path) {
    if (chars.size() >= kMaxCharacters) {
      truncated = true;
      return;
    }
    Character ch{c, style, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    ch.path = path;
    bool haveX = false, haveY = false, haveDx = false, haveDy = false, haveRotate = false;
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
      const size_t i = it->used;
      if (!haveX && i < it->x.size()) ch.x = it->x[i], haveX = true;
      if (!haveY && i < it->y.size()) ch.y = it->y[i], haveY = true;
      if (!haveDx && i < it->dx.size()) ch.dx = it->dx[i], haveDx = true;
      if (!haveDy && i < it->dy.size()) ch.dy = it->dy[i], haveDy = true;
      // The last angle holds for the rest of the element's characters.
      if (!haveRotate && !it->rotate.empty())
        ch.rotate = it->rotate[std::min(i, it->rotate.size() - 1)], haveRotate = true;
    }
    for (Positions& p : positions) ++p.used;
    chars.push_back(ch);
  }

  // The characters of a text node, whitespace handled.
  void AddText(const std::string& utf8, bool preserve, int style, int path) {
    if (path == kNoPath) return;  // on a path that is not there: not cut
    for (char32_t c : DecodeUtf8(utf8)) {
      if (preserve) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      } else {
        if (c == '\n' || c == '\r') continue;
        if (c == '\t') c = ' ';
        if (c == ' ' && lastWasSpace) continue;
        lastWasSpace = c == ' ';
      }
      AddCharacter(c, style, path);
    }
  }

  void Walk(const xmlNode* n, const TextStyle& parentStyle, int path, int depth) {
    if (depth > kMaxNesting) return;
    const TextStyle style = StyleOf(n, parentStyle);
    if (style.hidden) return;
    styles.push_back(style);
    const int styleIndex = static_cast<int>(styles.size()) - 1;
    PushPositions(n, style);
    if (IsSvgElement(n, "textPath")) path = OpenPath(n, style);
    const bool preserve = xmlNodeGetSpacePreserve(n) == 1;
    for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
      if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        if (c->content) AddText(reinterpret_cast<const char*>(c->content), preserve, styleIndex, path);
      } else if (c->type == XML_ENTITY_REF_NODE) {
        if (xmlChar* content = xmlNodeGetContent(c)) {
          AddText(reinterpret_cast<const char*>(content), preserve, styleIndex, path);
          xmlFree(content);
        }
      } else if (IsSvgElement(c, "tspan") || IsSvgElement(c, "a") || IsSvgElement(c, "textPath")) {
        Walk(c, style, path, depth + 1);
      } else if (IsSvgElement(c, "tref")) {
        Note(c, "<tref> is not cut", true);
      }
      // title, desc and other vocabularies hold no text to cut.
    }
    positions.pop_back();
  }

  void Note(const xmlNode* n, const std::string& text, bool notCut) {
    notes->push_back(TextNote{n, text, notCut});
  }

  // ---- text paths ----

  int OpenPath(const xmlNode* n, const TextStyle& style);

  // ---- layout ----

  struct Placed {
    const LoadedFont* font;
    uint32_t glyph;
    double x, y;        // origin in user space (for path text: distance along it and offset)
    double advance;     // in user units
    double scale;       // user units per font unit
    double rotate;      // degrees
    int path;
    bool visible;
  };
  std::vector<Placed> placed;

  bool Layout(OutlineSet* out, size_t maxSegments, std::string* error);
  const LoadedFont* FontFor(const TextStyle& s, const xmlNode* node);
  bool Emit(const Placed& g, OutlineSet* out, size_t maxSegments, std::string* error);
};

int TextLayoutRun::OpenPath(const xmlNode* n, const TextStyle& style) {
  std::string href = Prop(n, "href");
  if (href.empty()) {
    if (xmlChar* v = xmlGetNsProp(n, BAD_CAST "href", BAD_CAST kXlinkNamespace)) {
      href = reinterpret_cast<const char*>(v);
      xmlFree(v);
    }
  }
  const xmlNode* target = nullptr;
  if (href.size() > 1 && href[0] == '#') {
    auto found = placer->ids_->find(href.substr(1));
    if (found != placer->ids_->end()) target = found->second;
  }
  if (target == nullptr || !IsSvgElement(target, "path")) {
    Note(n, "text on a path that the drawing does not hold (\"" + href + "\") is not cut", true);
    return kNoPath;
  }
  TextPath path;
  if (!FlattenPathData(Prop(target, "d"), &path.x, &path.y)) {
    Note(n, "text on a path whose data cannot be read is not cut", true);
    return kNoPath;
  }
  // The path's own transform places it in the text's user space.
  Affine m = PathTransform(target);
  for (size_t i = 0; i < path.x.size(); ++i) Apply(m, path.x[i], path.y[i], &path.x[i], &path.y[i]);
  path.distance.resize(path.x.size());
  double total = 0;
  for (size_t i = 0; i < path.x.size(); ++i) {
    if (i > 0) total += std::hypot(path.x[i] - path.x[i - 1], path.y[i] - path.y[i - 1]);
    path.distance[i] = total;
  }
  const std::string offset = Prop(n, "startOffset");
  double number = 0, user = 0;
  std::string unit;
  if (ReadLength(offset, &number, &unit) && ToUserUnits(number, unit, style.fontSize, total, &user))
    path.startOffset = user;
  if (path.Empty()) {
    Note(n, "text on an empty path is not cut", true);
    return kNoPath;
  }
  paths.push_back(std::move(path));
  return static_cast<int>(paths.size()) - 1;
}

namespace {

FontRequest RequestOf(const TextStyle& s) {
  FontRequest request;
  request.families = s.families;
  request.weight = s.weight;
  request.slant = s.slant;
  request.stretch = s.stretch;
  return request;
}

// Characters that show no glyph of their own: controls, joiners and
// direction marks, variation selectors.
bool ShowsNoGlyph(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xAD;
}

}  // namespace

const LoadedFont* TextLayoutRun::FontFor(const TextStyle& s, const xmlNode* node) {
  const LoadedFont* font = placer->fonts_.Match(RequestOf(s));
  if (font == nullptr) return nullptr;
  // Name the stand-in once when none of the named families is installed.
  bool asked = false, named = false;
  for (const std::string& f : s.families) {
    if (IsGenericFamily(f)) continue;
    named = true;
    if (Lower(f) == Lower(font->family)) asked = true;
  }
  const bool genericFirst = !s.families.empty() && IsGenericFamily(s.families[0]);
  if (named && !asked && !genericFirst) {
    std::string list;
    for (const std::string& f : s.families) list += (list.empty() ? "\"" : ", \"") + f + "\"";
    if (placer->notedFonts_.insert(list + "->" + font->family).second)
      Note(node, "font " + list + " is not installed; the text is cut in \"" + font->family + "\"", false);
  }
  return font;
}


namespace {

bool IsSpaceCharacter(char32_t c) { return c == ' ' || c == 0xA0 || c == 0x3000; }

}  // namespace

bool TextLayoutRun::Layout(OutlineSet* out, size_t maxSegments, std::string* error) {
  const size_t n = chars.size();
  if (n == 0) return true;
  std::u32string codes(n, 0);
  for (size_t i = 0; i < n; ++i) codes[i] = chars[i].code;
  // The text element is one paragraph in its own direction (left to right
  // unless direction says rtl); each chunk's runs are put in visual order
  // on their own.
  const bool rightToLeftText = !styles.empty() && styles[0].rightToLeft;
  const std::vector<uint8_t> levels =
      BidiLevels(codes, rightToLeftText ? BaseDirection::kRightToLeft : BaseDirection::kLeftToRight);
  for (size_t i = 0; i < n; ++i) chars[i].level = levels[i];

  double penX = 0, penY = 0;
  int currentPath = -1;
  std::u32string missing;  // characters that no installed font has

  // Each character's face: its style's, or for a character that face lacks
  // the one fontconfig finds that has it (a mark stays with its letter).
  std::vector<const LoadedFont*> styleFont(styles.size(), nullptr);
  std::vector<bool> styleAsked(styles.size(), false);
  std::vector<const LoadedFont*> fontOf(n, nullptr);
  std::map<std::pair<std::string, std::string>, std::u32string> fellBack;  // (asked, used) -> characters
  for (size_t i = 0; i < n; ++i) {
    const int st = chars[i].style;
    if (!styleAsked[st]) {
      styleAsked[st] = true;
      styleFont[st] = FontFor(styles[st], site.node);
    }
    const LoadedFont* font = styleFont[st];
    const char32_t c = chars[i].code;
    if (font != nullptr && !ShowsNoGlyph(c) && !placer->fonts_.Has(font, c)) {
      if (IsMark(c) && i > 0 && chars[i - 1].style == st) {
        font = fontOf[i - 1];
      } else if (const LoadedFont* other = placer->fonts_.FallbackFor(RequestOf(styles[st]), c)) {
        fellBack[{font->family, other->family}].push_back(c);
        font = other;
      }
    }
    fontOf[i] = font;
  }
  for (const auto& [pair, which] : fellBack)
    Note(site.node, "characters that \"" + pair.first + "\" does not have are cut in \"" + pair.second +
                        "\": " + MissingCharactersText(which), false);
  std::vector<ShapedGlyph> glyphs;
  size_t chunkStart = 0;
  while (chunkStart < n) {
    // A chunk runs to the next absolute position or change of path.
    size_t chunkEnd = chunkStart + 1;
    while (chunkEnd < n && std::isnan(chars[chunkEnd].x) && std::isnan(chars[chunkEnd].y) &&
           chars[chunkEnd].path == chars[chunkStart].path)
      ++chunkEnd;
    const Character& first = chars[chunkStart];
    if (first.path != currentPath) {
      if (first.path >= 0) {
        penX = paths[first.path].startOffset;
        penY = 0;
      }
      currentPath = first.path;
    }
    if (first.path < 0) {
      if (!std::isnan(first.x)) penX = first.x;
      if (!std::isnan(first.y)) penY = first.y;
    }
    const double chunkX = penX;
    const size_t placedStart = placed.size();

    // Runs of one font and one level, in logical order.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = chunkStart; i < chunkEnd;) {
      size_t j = i + 1;
      // A character moved by dx or dy starts a run of its own: the pair
      // across the move is not kerned.
      while (j < chunkEnd && chars[j].level == chars[i].level &&
             SameFont(styles[chars[j].style], styles[chars[i].style]) && fontOf[j] == fontOf[i] &&
             chars[j].dx == 0 && chars[j].dy == 0)
        ++j;
      runs.emplace_back(i, j);
      i = j;
    }
    std::vector<uint8_t> runLevels;
    for (const auto& run : runs) runLevels.push_back(chars[run.first].level);

    for (size_t r : VisualOrder(runLevels)) {
      const auto& run = runs[r];
      const bool rightToLeft = runLevels[r] % 2 == 1;
      const TextStyle& style = styles[chars[run.first].style];
      const LoadedFont* font = fontOf[run.first];
      if (font == nullptr) {
        Note(site.node, "text is not cut: the machine has no font that can be cut", true);
        return true;
      }
      placer->fonts_.Shape(font, codes, run.first, run.second - run.first, rightToLeft,
                           style.letterSpacing != 0, &glyphs);
      const double scale = style.fontSize / font->unitsPerEm;
      // Each cluster's characters: from its index to the next larger one.
      std::vector<uint32_t> starts;
      for (const ShapedGlyph& g : glyphs) starts.push_back(g.cluster);
      starts.push_back(static_cast<uint32_t>(run.second));
      std::sort(starts.begin(), starts.end());
      starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
      uint32_t lastCluster = std::numeric_limits<uint32_t>::max();
      double pendingSpacing = 0;
      double rotate = 0;
      for (const ShapedGlyph& g : glyphs) {
        if (g.cluster != lastCluster) {
          penX += pendingSpacing;
          pendingSpacing = 0;
          lastCluster = g.cluster;
          const uint32_t end = *std::upper_bound(starts.begin(), starts.end(), g.cluster);
          rotate = chars[g.cluster].rotate;
          for (uint32_t c = g.cluster; c < end && c < run.second; ++c) {
            penX += chars[c].dx;
            penY += chars[c].dy;
            pendingSpacing += style.letterSpacing;
            if (IsSpaceCharacter(chars[c].code)) pendingSpacing += style.wordSpacing;
          }
        }
        Placed p{font, g.glyph, penX + g.offsetX * scale, penY - g.offsetY * scale,
                 g.advance * scale, scale, rotate, chars[run.first].path,
                 styles[chars[g.cluster].style].visible};
        if (g.glyph == kMissingGlyph && p.visible) {
          // Keeps its place, but the font's box is not cut.
          p.visible = false;
          missing.push_back(chars[g.cluster].code);
        }
        placed.push_back(p);
        penX += g.advance * scale;
      }
      penX += pendingSpacing;
    }
    // Anchored as a whole, by the anchor of its first character; the
    // letter-spacing after its last character does not count.
    const double width = penX - chunkX - styles[chars[chunkEnd - 1].style].letterSpacing;
    // Right-to-left text starts at its right end.
    const Anchor anchor = styles[first.style].anchor;
    const bool fromRight = styles[first.style].rightToLeft;
    const double shift = anchor == kAnchorMiddle                 ? -width / 2
                         : (anchor == kAnchorEnd) != fromRight ? -width
                                                                 : 0;
    if (shift != 0) {
      for (size_t i = placedStart; i < placed.size(); ++i) placed[i].x += shift;
      penX += shift;
    }
    chunkStart = chunkEnd;
  }
  if (!missing.empty())
    Note(site.node, "characters that no installed font has are not cut: " + MissingCharactersText(missing) +
                        " (install a font that has them, or choose one in the drawing)", true);
  for (const Placed& g : placed)
    if (g.visible && !Emit(g, out, maxSegments, error)) return false;
  return true;
}

bool TextLayoutRun::Emit(const Placed& g, OutlineSet* out, size_t maxSegments, std::string* error) {
  const GlyphOutline& outline = placer->fonts_.Outline(g.font, g.glyph);
  if (outline.empty()) return true;
  if (out->segments.size() + outline.size() > maxSegments) {
    *error = "the drawing has more than " + std::to_string(maxSegments) + " segments";
    return false;
  }
  const double r = g.rotate * kPi / 180;
  // Font units (y up) to the glyph's own place, turned by its rotate value.
  Affine glyph = Compose(Affine{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0},
                         Affine{g.scale, 0, 0, -g.scale, 0, 0});
  Affine m;
  if (g.path >= 0) {
    // On a path: the glyph's middle on the path, turned along it; glyphs
    // whose middle falls off the path are not shown.
    double px = 0, py = 0, angle = 0;
    if (!paths[g.path].At(g.x + g.advance / 2, &px, &py, &angle)) return true;
    m = Compose(Affine{1, 0, 0, 1, px, py},
                Compose(Affine{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0},
                        Compose(Affine{1, 0, 0, 1, -g.advance / 2, g.y}, glyph)));
  } else {
    m = Compose(Affine{1, 0, 0, 1, g.x, g.y}, glyph);
  }
  m = Compose(site.ctm, m);
  for (const Segment& s : outline) {
    if (s.kind == 'M') out->elementStarts.push_back(out->segments.size());
    Segment t{s.kind, {0, 0, 0}, {0, 0, 0}};
    const int points = s.kind == 'C' ? 3 : 1;
    for (int i = 0; i < points; ++i) svgimport::Apply(m, s.x[i], s.y[i], &t.x[i], &t.y[i]);
    out->segments.push_back(t);
  }
  return true;
}

bool TextPlacer::Place(const TextSite& site, OutlineSet* out, size_t maxSegments,
                       std::vector<TextNote>* notes, std::string* error) {
  if (!sheet_) {
    sheet_.reset(new Sheet);
    std::vector<const xmlNode*> stack{xmlDocGetRootElement(doc_)};
    while (!stack.empty()) {
      const xmlNode* n = stack.back();
      stack.pop_back();
      for (; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (IsSvgElement(n, "style")) {
          const std::string type = Trim(Prop(n, "type"));
          if (type.empty() || type == "text/css") {
            if (xmlChar* css = xmlNodeGetContent(n)) {
              sheet_->Read(reinterpret_cast<const char*>(css));
              xmlFree(css);
            }
          }
        }
        if (n->children) stack.push_back(n->children);
      }
    }
  }
  TextLayoutRun run(this, site, notes);
  const TextStyle inherited = run.Inherited(site.node);
  run.Walk(site.node, inherited, -1, 0);
  if (run.truncated)
    run.Note(site.node, "text of more than " + std::to_string(kMaxCharacters) +
                            " characters: the rest is not cut", true);
  // Trailing spaces go (xml:space default).
  if (xmlNodeGetSpacePreserve(site.node) != 1)
    while (!run.chars.empty() && run.chars.back().code == ' ') run.chars.pop_back();
  return run.Layout(out, maxSegments, error);
}

TextPlacer::TextPlacer(xmlDoc* doc, const std::unordered_map<std::string, xmlNode*>* ids)
    : doc_(doc), ids_(ids) {}
TextPlacer::~TextPlacer() = default;

}  // namespace svgimport

// Characters that a font has no glyph for. Shaping gives them glyph 0, the
// font's box for a missing character; that box is never cut: the
// characters are named instead. Private to the importer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace svgimport {

inline constexpr uint32_t kMissingGlyph = 0;

// The characters as a message names them: "你", "好" (each once, in order;
// at most ten, then "...").
inline std::string MissingCharactersText(const std::u32string& missing) {
  constexpr size_t kNamed = 10;
  std::u32string seen;
  std::string text;
  for (char32_t c : missing) {
    if (seen.find(c) != std::u32string::npos) continue;
    seen.push_back(c);
    if (seen.size() > kNamed) {
      text += ", ...";
      break;
    }
    std::string utf8;
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    if (c < 0x20 || c == 0x7F) utf8 = "U+" + std::to_string(static_cast<unsigned>(c));
    text += (text.empty() ? "\"" : ", \"") + utf8 + "\"";
  }
  return text;
}

}  // namespace svgimport

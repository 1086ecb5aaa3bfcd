// dlxc: compiles the resource source (strings, palette, icons, dialogs) into
// the binary resource library.  Usage: dlxc SOURCE OUTPUT
// With --rc first, OUTPUT is a resource script for the Windows resource
// compiler instead (icons as .ico files beside it).
//
// Source lines (blank lines and lines starting with '#' are ignored):
//   string ID "text"            a string; further lines that start with a quoted
//     "more text"               text continue it. Escapes: \n \t \\ \" \xHH.
//   palette ... end             lines "C RRGGBB" or "C transparent": pixel letters
//   icon ID ... end             rows of pixel letters, all of one width
//   dialog ID W H "caption" ... end
//     button ID X Y W H "text"
//     static ID X Y W H "text"
//     listbox ID X Y W H [multi] [sorted]
// Texts are UTF-8 in the source and stored in the Windows ANSI code page;
// only characters that code page holds at their own code (Latin-1) are taken.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/dlx_format.h"
#include "resources/rc_script.h"

namespace {

// One word of a source line. The quoted flag marks a text whose escapes and UTF-8 are already
// decoded into code-page bytes, so a quoted "end" or number is never taken as a keyword or value.
struct Token {
  bool quoted;
  std::string text;
};

// Reads the source one line at a time, with at most one open block or one open string. Each is
// appended as an encoded entry when it closes, so the entries follow the source order.
class Compiler {
 public:
  explicit Compiler(std::string file) : file_(std::move(file)) {}

  bool Run(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
      ++lineNo_;
      // A line ending in CRLF loses its CR, so sources saved on either system read alike.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<Token> t;
      if (!Tokenize(line, &t)) return false;
      if (t.empty()) continue;
      if (!Line(t)) return false;
    }
    // A palette, icon or dialog left open is an error, reported with the last line's number. A
    // string still open is complete and is emitted.
    if (block_ != kNone) return Error("missing 'end' at the end of the file");
    FlushString();
    return true;
  }

  std::vector<dlx::Entry>& Entries() { return entries_; }

 private:
  enum Block { kNone, kPalette, kIcon, kDialog };

  bool Error(const std::string& what) {
    std::cerr << file_ << ":" << lineNo_ << ": " << what << "\n";
    return false;
  }

  // Appends the code point to out in the single-byte code page.
  bool PutChar(uint32_t cp, std::string* out) {
    // Refuses NUL, code points above 0xFF and the range 0x80..0x9F. Any other code point is stored
    // as its own byte, for example é (U+00E9) as 0xE9.
    if (cp == 0) return Error("a text cannot hold a NUL");
    if (cp > 0xFF || (cp >= 0x80 && cp < 0xA0))
      return Error("character not in the single-byte code page");
    out->push_back(static_cast<char>(cp));
    return true;
  }

  bool Tokenize(const std::string& line, std::vector<Token>* out) {
    size_t i = 0;
    while (i < line.size()) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == ' ' || c == '\t') {
        ++i;
        continue;
      }
      // A '#' opens a comment only as the first word; later on the line it begins an ordinary
      // word.
      if (c == '#' && out->empty()) return true;
      if (c != '"') {
        // A bare word ends only at a space or tab, so a quote inside it stays part of the word.
        size_t b = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        out->push_back({false, line.substr(b, i - b)});
        continue;
      }
      std::string text;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        unsigned char d = static_cast<unsigned char>(line[i]);
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d == '\\') {
          if (i + 1 >= line.size()) return Error("escape at the end of the line");
          char e = line[i + 1];
          i += 2;
          if (e == 'n') text.push_back('\n');
          else if (e == 't') text.push_back('\t');
          else if (e == '\\' || e == '"') text.push_back(e);
          else if (e == 'x') {
            // Exactly two characters are taken, and strtoul must consume both: \x4g stops at 'g'
            // and is rejected.
            if (i + 2 > line.size()) return Error("\\x needs two hex digits");
            char* end = nullptr;
            std::string hex = line.substr(i, 2);
            unsigned long v = std::strtoul(hex.c_str(), &end, 16);
            if (*end != '\0' || !PutChar(static_cast<uint32_t>(v), &text))
              return Error("bad \\x escape");
            i += 2;
          } else {
            return Error(std::string("unknown escape \\") + e);
          }
          continue;
        }
        // UTF-8 sequence
        uint32_t cp;
        int more;
        // The lead byte gives the payload bits and the count of continuation bytes, and each
        // continuation byte adds six bits. For C3 A9: cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        if (d < 0x80) cp = d, more = 0;
        else if ((d & 0xE0) == 0xC0) cp = d & 0x1F, more = 1;
        else if ((d & 0xF0) == 0xE0) cp = d & 0x0F, more = 2;
        else if ((d & 0xF8) == 0xF0) cp = d & 0x07, more = 3;
        else return Error("malformed UTF-8");
        ++i;
        for (int k = 0; k < more; ++k, ++i) {
          if (i >= line.size() || (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80)
            return Error("malformed UTF-8");
          cp = (cp << 6) | (static_cast<unsigned char>(line[i]) & 0x3F);
        }
        // Raw control characters other than tab are refused in a text; they can only be written as
        // escapes.
        if (cp < 0x20 && cp != '\t') return Error("control character in a text");
        if (!PutChar(cp, &text)) return false;
      }
      if (!closed) return Error("unterminated text");
      out->push_back({true, text});
    }
    return true;
  }

  bool Number(const Token& t, long lo, long hi, long* v) {
    if (t.quoted || t.text.empty()) return Error("expected a number, found '" + t.text + "'");
    char* end = nullptr;
    // The number is read in base 10, and the whole token must parse: "12px" or "0x10" fails, as
    // does any value outside lo..hi.
    long n = std::strtol(t.text.c_str(), &end, 10);
    if (*end != '\0' || n < lo || n > hi)
      return Error("expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                   ", found '" + t.text + "'");
    *v = n;
    return true;
  }

  void FlushString() {
    // A string stays open so that quoted continuation lines can append to it. It becomes an entry
    // only when another statement or the end of the file arrives.
    if (!inString_) return;
    entries_.push_back({dlx::kString, stringId_,
                        std::vector<uint8_t>(stringText_.begin(), stringText_.end())});
    inString_ = false;
  }

  bool Line(const std::vector<Token>& t) {
    // Continuation of a string.
    if (t[0].quoted) {
      // A quoted line is valid only while a string is open, and it must hold that one text alone.
      if (!inString_ || t.size() != 1) return Error("a text line must continue a string");
      stringText_ += t[0].text;
      return true;
    }
    FlushString();
    const std::string& word = t[0].text;
    // Inside a block every line goes to the block's handler, so statements do not nest: a 'string'
    // line inside a dialog is reported as an unknown control.
    if (block_ == kPalette) return PaletteLine(t);
    if (block_ == kIcon) return IconLine(t);
    if (block_ == kDialog) return DialogLine(t);

    long id;
    if (word == "string") {
      if (t.size() != 3 || !t[2].quoted) return Error("expected: string ID \"text\"");
      // IDs are limited to 0..65535; the same limit holds for icons, dialogs and controls.
      if (!Number(t[1], 0, 65535, &id)) return false;
      inString_ = true;
      stringId_ = static_cast<uint32_t>(id);
      stringText_ = t[2].text;
      return true;
    }
    if (word == "palette") {
      if (t.size() != 1) return Error("expected: palette");
      block_ = kPalette;
      return true;
    }
    if (word == "icon") {
      if (t.size() != 2 || !Number(t[1], 0, 65535, &id)) return Error("expected: icon ID");
      block_ = kIcon;
      blockId_ = static_cast<uint32_t>(id);
      // Each icon and dialog starts from an empty image or template, so nothing carries over from
      // the one before.
      icon_ = {};
      return true;
    }
    if (word == "dialog") {
      long w, h;
      if (t.size() != 5 || !t[4].quoted) return Error("expected: dialog ID W H \"caption\"");
      if (!Number(t[1], 0, 65535, &id) || !Number(t[2], 1, 32767, &w) ||
          !Number(t[3], 1, 32767, &h))
        return false;
      block_ = kDialog;
      blockId_ = static_cast<uint32_t>(id);
      dialog_ = {};
      dialog_.width = static_cast<int16_t>(w);
      dialog_.height = static_cast<int16_t>(h);
      dialog_.caption = t[4].text;
      return true;
    }
    return Error("unknown statement '" + word + "'");
  }

  bool PaletteLine(const std::vector<Token>& t) {
    if (t.size() == 1 && t[0].text == "end") {
      block_ = kNone;
      return true;
    }
    // The pixel letter must be a single byte. A letter defined again replaces its earlier colour
    // for the icons that follow.
    if (t.size() != 2 || t[0].text.size() != 1) return Error("expected: LETTER RRGGBB|transparent");
    std::array<uint8_t, 4> rgba{0, 0, 0, 0};
    if (t[1].text != "transparent") {
      char* end = nullptr;
      unsigned long v = std::strtoul(t[1].text.c_str(), &end, 16);
      // The colour must be six hex digits that strtoul consumes fully. For FF8000, v = 0xFF8000
      // gives red 0xFF, green 0x80, blue 0x00 and alpha 0xFF; "transparent" stays all zero.
      if (t[1].text.size() != 6 || *end != '\0') return Error("colour must be RRGGBB");
      rgba = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
              static_cast<uint8_t>(v), 0xFF};
    }
    palette_[t[0].text[0]] = rgba;
    return true;
  }

  bool IconLine(const std::vector<Token>& t) {
    if (t.size() != 1) return Error("an icon row is one word of pixel letters");
    const std::string& row = t[0].text;
    if (row == "end") {
      if (icon_.height == 0) return Error("icon without rows");
      entries_.push_back({dlx::kIcon, blockId_, dlx::EncodeIcon(icon_)});
      block_ = kNone;
      return true;
    }
    // The first row fixes the width, and every later row must match it.
    if (icon_.height == 0) {
      if (row.size() > dlx::kMaxIconSide) return Error("icon too wide");
      icon_.width = static_cast<uint16_t>(row.size());
    } else if (row.size() != icon_.width) {
      return Error("icon rows differ in width");
    }
    // This is checked before the row is added, so an icon holds at most kMaxIconSide rows.
    if (icon_.height == dlx::kMaxIconSide) return Error("icon too high");
    for (char c : row) {
      auto it = palette_.find(c);
      if (it == palette_.end()) return Error(std::string("pixel letter '") + c + "' not in the palette");
      // Each pixel adds four bytes and rows are stored top first, so rgba ends with width * height
      // * 4 bytes.
      icon_.rgba.insert(icon_.rgba.end(), it->second.begin(), it->second.end());
    }
    ++icon_.height;
    return true;
  }

  bool DialogLine(const std::vector<Token>& t) {
    const std::string& kind = t[0].text;
    if (kind == "end" && t.size() == 1) {
      // seen[c.id]++ yields the earlier count, which is nonzero from the second control with that
      // ID. The error then names the line of 'end'.
      std::map<uint16_t, int> seen;
      for (const auto& c : dialog_.controls)
        if (seen[c.id]++) return Error("control " + std::to_string(c.id) + " defined twice");
      entries_.push_back({dlx::kDialog, blockId_, dlx::EncodeDialog(dialog_)});
      block_ = kNone;
      return true;
    }
    DialogControl c{};
    if (kind == "button") c.kind = ControlKind::kButton;
    else if (kind == "static") c.kind = ControlKind::kStatic;
    else if (kind == "listbox") c.kind = ControlKind::kListBox;
    else return Error("unknown control '" + kind + "'");
    if (t.size() < 6) return Error("expected: " + kind + " ID X Y W H ...");
    long v[5];
    if (!Number(t[1], 0, 65535, &v[0])) return false;
    // Position and size may take any int16 value, zero or negative included, unlike the dialog's
    // own width and height, which must be 1..32767.
    for (int k = 1; k < 5; ++k)
      if (!Number(t[1 + k], -32768, 32767, &v[k])) return false;
    c.id = static_cast<uint16_t>(v[0]);
    c.x = static_cast<int16_t>(v[1]);
    c.y = static_cast<int16_t>(v[2]);
    c.width = static_cast<int16_t>(v[3]);
    c.height = static_cast<int16_t>(v[4]);
    if (c.kind == ControlKind::kListBox) {
      for (size_t k = 6; k < t.size(); ++k) {
        // Bit 1 marks multi and bit 2 sorted; repeating a flag changes nothing.
        if (t[k].text == "multi" && !t[k].quoted) c.style |= 1u;
        else if (t[k].text == "sorted" && !t[k].quoted) c.style |= 2u;
        else return Error("list box flags are 'multi' and 'sorted'");
      }
    } else {
      // Buttons and statics need exactly seven words, the last of them a quoted text.
      if (t.size() != 7 || !t[6].quoted) return Error("expected: " + kind + " ID X Y W H \"text\"");
      c.text = t[6].text;
    }
    dialog_.controls.push_back(c);
    return true;
  }

  std::string file_;
  int lineNo_ = 0;
  Block block_ = kNone;
  uint32_t blockId_ = 0;
  bool inString_ = false;
  uint32_t stringId_ = 0;
  std::string stringText_;
  // '.' is preset as a transparent pixel, and the map is never cleared, so every palette adds to
  // one shared set of letters.
  std::map<char, std::array<uint8_t, 4>> palette_{{'.', {0, 0, 0, 0}}};
  dlx::IconImage icon_;
  DialogTemplate dialog_;
  std::vector<dlx::Entry> entries_;
};

}  // namespace

int main(int argc, char** argv) {
  // --rc counts only as the first of exactly three arguments. argv is shifted so that the code
  // below finds SOURCE and OUTPUT at 1 and 2 in both modes.
  const bool script = argc == 4 && std::string(argv[1]) == "--rc";
  if (script) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::cerr << "usage: dlxc [--rc] SOURCE OUTPUT\n";
    // Wrong usage exits with 2; every other failure exits with 1.
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  Compiler compiler(argv[1]);
  if (!compiler.Run(in)) return 1;
  std::string error;
  if (script) {
    if (WriteResourceScript(compiler.Entries(), argv[2], &error)) return 0;
    std::cerr << argv[2] << ": " << error << "\n";
    return 1;
  }
  std::vector<uint8_t> bytes = dlx::EncodeLibrary(std::move(compiler.Entries()), &error);
  // An empty result means the encoder refused the entries, with the reason left in error.
  if (bytes.empty()) {
    std::cerr << argv[1] << ": " << error << "\n";
    return 1;
  }
  // The library is written to a temporary file beside the target and renamed onto it, so a failed
  // write leaves an existing OUTPUT as it was.
  std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << tmp << ": cannot write\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}

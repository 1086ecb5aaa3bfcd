// Fixed-width text fields: NUL-terminated texts whose width includes the
// terminator, as the records and files hold them.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// Copies `from` into a field of `size` bytes, cut to what the field holds, and
// terminates it. Returns the number of characters copied.
inline size_t CopyText(char* field, size_t size, std::string_view from) {
  if (size == 0) return 0;
  size_t n = from.size() < size - 1 ? from.size() : size - 1;
  std::memcpy(field, from.data(), n);
  field[n] = '\0';
  return n;
}

// The text of a field of `size` bytes that may lack its terminator.
inline std::string_view FieldText(const char* field, size_t size) {
  return std::string_view(field, strnlen(field, size));
}

// The text with its control characters written out ("\n", "\t", "\x1b", a
// backslash as "\\"), for showing a name from outside on a terminal, a status
// line or a log: an escape sequence or a line break in a job name must not
// clear the screen, retitle the window or forge a line of its own. Bytes from
// 0x80 up (the ANSI code page's letters) are kept.
inline std::string EscapedText(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Plot data files as values, bytes and text.
#include "plotdata/plot_text.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <set>

#include "numbers/numbers.h"
#include "plotdata/plot_format.h"
#include "plotdata/plotdata.h"

namespace plottext {
namespace {

// The header block's size, held as an int32 so it can be compared with, and taken the minimum of
// against, the int32 header length read from the file.
constexpr int32_t kBlockSize = static_cast<int32_t>(hdr::kSize);
constexpr int kPanelGrid = 50;  // panelSelect is 50 columns of 50 rows

// ---- bytes ----

template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
  // Each multibyte value in the output goes through here: hdr::Store writes v into a buffer of
  // exactly sizeof(T) bytes, and those bytes are appended.
  uint8_t b[sizeof(T)];
  hdr::Store<T>(b, v);
  out.insert(out.end(), b, b + sizeof b);
}
void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// Renders a four-byte chunk tag so that Unescape can read it back. Printable bytes other than the
// backslash stay as they are, and every other byte becomes \xHH. A blank (0x20) is escaped too,
// which keeps the tag a single token for Split.
std::string TagText(const uint8_t* tag) {
  std::string s;
  for (int i = 0; i < plotfile::kTagSize; ++i) {
    const uint8_t c = tag[i];
    if (c >= 0x21 && c <= 0x7e && c != '\\') {
      s += static_cast<char>(c);
    } else {
      s += "\\x";
      s += HexDigit(c >> 4);
      s += HexDigit(c & 15);
    }
  }
  return s;
}

// Where the reader's tag scan, starting at `from`, finds "DATA" (the offset
// of its first byte), or -1. A byte that breaks a partial match is not tried
// as a new start, as in the reader.
int64_t ScanForDataTag(const uint8_t* data, size_t size, size_t from) {
  // matched counts the tag bytes seen in a row. Worked example: in "DDATA" the second 'D' fails
  // against 'A' and resets the count without being retried as a start, then 'A' fails against 'D'.
  // The scan therefore returns -1 there even though "DATA" is present.
  int matched = 0;
  for (size_t i = from; i < size; ++i) {
    if (data[i] == static_cast<uint8_t>(plotfile::kDataTag[matched])) {
      // i is the tag's last byte, so its first byte is three bytes back.
      if (++matched == plotfile::kTagSize) return static_cast<int64_t>(i) - 3;
    } else {
      matched = 0;
    }
  }
  return -1;
}

// ---- text ----

std::string Hex2(uint8_t c) { return std::string{'\\', 'x', HexDigit(c >> 4), HexDigit(c & 15)}; }

std::string EscapeText(const uint8_t* p, size_t n) {
  size_t trailing = n;  // start of the run of trailing blanks
  while (trailing > 0 && p[trailing - 1] == ' ') --trailing;
  std::string s;
  // Only the first byte is escaped when it is a blank; later leading blanks need no escape. The
  // parser's trimming of leading blanks stops at that backslash, so the blanks after it survive.
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c == '\\') s += "\\\\";
    else if (c == '\t') s += "\\t";
    else if (c == '\n') s += "\\n";
    else if (c == '\r') s += "\\r";
    else if (c < 0x20 || c >= 0x7f) s += Hex2(c);
    else if (c == ' ' && (i == 0 || i >= trailing)) s += Hex2(c);  // blanks at the ends would be lost
    else s += static_cast<char>(c);
  }
  return s;
}

// Uses the same rule as TagText, applied to a single point letter.
std::string KindText(uint8_t c) {
  if (c >= 0x21 && c <= 0x7e && c != '\\') return std::string(1, static_cast<char>(c));
  return Hex2(c);
}

// Undoes EscapeText. False with a message on a bad escape.
bool Unescape(std::string_view s, std::string* out, std::string* error) {
  // Any byte other than a backslash passes through unchanged. Text that EscapeText left untouched
  // therefore reads back as itself.
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    if (++i >= s.size()) {
      *error = "a lone '\\' at the end";
      return false;
    }
    switch (s[i]) {
      case 't': *out += '\t'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case '\\': *out += '\\'; break;
      case 'x': {
        // Both digits must be present and must be valid hex. "\x7f" gives byte 127, while a "\x7"
        // at the end of the text fails.
        const int hi = i + 1 < s.size() ? HexDigitValue(s[i + 1]) : -1;
        const int lo = i + 2 < s.size() ? HexDigitValue(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "'\\x' needs two hex digits";
          return false;
        }
        *out += static_cast<char>(hi * 16 + lo);
        // This skips the two digits; the loop's ++i then moves past the second one.
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape '\\") + s[i] + "'";
        return false;
    }
  }
  return true;
}

void AppendNumber(std::string& s, int64_t v) {
  // 24 characters are enough for any int64: at most 19 digits and a sign.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  // Every number is preceded by one space, so callers can append numbers straight after a word
  // such as "path" or a point letter.
  s += ' ';
  s.append(buf, r.ptr);
}

std::string FloatText(float f) {
  char buf[64];
  // With no format given, to_chars writes the shortest text that from_chars reads back to the same
  // float.
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

bool ParseInt(std::string_view tok, int64_t lo, int64_t hi, int64_t* out, std::string* error) {
  std::string_view digits = tok;
  // from_chars does not accept a leading '+', so one is stripped here and accepted. A lone "+"
  // leaves nothing to parse and fails as not a number.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  int64_t v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Trailing characters, as in "12x", fail as not a whole number. A well-formed number too large
  // for int64 goes on to the range check instead, because from_chars reports result_out_of_range
  // with ptr past the digits.
  if (digits.empty() || r.ec == std::errc::invalid_argument || r.ptr != digits.data() + digits.size()) {
    *error = "'" + std::string(tok) + "' is not a whole number";
    return false;
  }
  if (r.ec == std::errc::result_out_of_range || v < lo || v > hi) {
    *error = "number " + std::string(tok) + " out of range (" + std::to_string(lo) + " to " +
             std::to_string(hi) + ")";
    return false;
  }
  *out = v;
  return true;
}

bool ParseFloat(std::string_view tok, float* out, std::string* error) {
  std::string_view digits = tok;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  float v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (digits.empty() || r.ec == std::errc::invalid_argument || r.ptr != digits.data() + digits.size()) {
    *error = "'" + std::string(tok) + "' is not a number";
    return false;
  }
  if (r.ec == std::errc::result_out_of_range) {
    *error = "number " + std::string(tok) + " out of range for a 32-bit float";
    return false;
  }
  *out = v;
  return true;
}

// Tokens are separated by blanks and tabs only. A run of separators gives no empty token, so a
// string of blanks gives no tokens at all.
std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) tokens.push_back(s.substr(i, j - i));
    i = j;
  }
  return tokens;
}

// Gives the number of bytes a field spans in the header block: f.size for text and byte arrays,
// four per entry for int32 arrays. FormatPlotText uses this to mark which bytes some field covers.
size_t FieldBytes(const HeaderFieldInfo& f) {
  switch (f.type) {
    case HeaderFieldType::kText: return f.size;
    case HeaderFieldType::kI16: return 2;
    case HeaderFieldType::kU8: return 1;
    case HeaderFieldType::kI32: return 4;
    case HeaderFieldType::kF32: return 4;
    case HeaderFieldType::kI32Array: return 4 * f.size;
    case HeaderFieldType::kU8Array: return f.size;
  }
  return 0;
}

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// One header field as the value part of its line; empty when the field
// holds only zeros (and so is left out).
std::string FormatField(const HeaderBlock& h, const HeaderFieldInfo& f,
                        std::vector<std::string>* warnings) {
  const uint8_t* p = h.raw + f.offset;
  const std::string name = std::string("header.") + f.name;
  auto warn = [&](const std::string& w) {
    if (warnings) warnings->push_back(name + ": " + w);
  };
  switch (f.type) {
    case HeaderFieldType::kText: {
      // strnlen stops at the first NUL or at the field's end. ParseField accepts at most f.size -
      // 1 bytes of text, so a field filled to its end can only be written without its last byte.
      size_t n = strnlen(reinterpret_cast<const char*>(p), f.size);
      if (n == f.size) {
        warn("text fills its field without a terminator; its last byte is dropped");
        n = f.size - 1;
      } else if (!AllZero(p + n + 1, f.size - n - 1)) {
        warn("bytes after the text's terminator are not zero; they are dropped");
      }
      return n ? EscapeText(p, n) : std::string{};
    }
    case HeaderFieldType::kI16: {
      const int16_t v = hdr::Load<int16_t>(p);
      return v ? std::to_string(v) : std::string{};
    }
    case HeaderFieldType::kU8:
      return *p ? std::to_string(*p) : std::string{};
    case HeaderFieldType::kI32: {
      const int32_t v = hdr::Load<int32_t>(p);
      return v ? std::to_string(v) : std::string{};
    }
    case HeaderFieldType::kF32: {
      // Zero is judged on the raw bits, so -0.0, whose sign bit is set, still gets a line.
      const uint32_t bits = hdr::Load<uint32_t>(p);
      if (!bits) return {};
      const float v = hdr::Load<float>(p);
      std::string s = FloatText(v);
      float back = 0;
      std::string ignored;
      // The text is parsed again and compared bit for bit with the stored value. A value whose
      // bits do not come back this way is still written, but a warning is added.
      if (!ParseFloat(s, &back, &ignored) || std::memcmp(&back, &v, sizeof v) != 0)
      {
        char hex[16];
        auto r = std::to_chars(hex, hex + sizeof hex, bits, 16);
        warn("the value's exact bits (0x" + std::string(hex, r.ptr) + ") cannot be written as text");
      }
      return s;
    }
    case HeaderFieldType::kI32Array: {
      if (AllZero(p, FieldBytes(f))) return {};
      // Trailing -1 entries are left off, because ParseField stores -1 in every entry past the
      // tokens it is given. Worked example: {5, -1, 7, -1} gives "5 -1 7", which parses back to
      // the same four entries.
      size_t count = 0;  // up to the last entry that is not -1
      for (size_t i = 0; i < f.size; ++i)
        if (hdr::Load<int32_t>(p + 4 * i) != -1) count = i + 1;
      std::string s;
      for (size_t i = 0; i < count; ++i) {
        if (i) s += ' ';
        s += std::to_string(hdr::Load<int32_t>(p + 4 * i));
      }
      // FormatPlotText writes the single blank as "header.<name> =" with nothing after it.
      // ParseField then sees zero tokens and fills every entry with -1.
      return s.empty() ? std::string(" ") : s;  // all -1: an empty list
    }
    case HeaderFieldType::kU8Array: {
      if (AllZero(p, f.size)) return {};
      bool all = true;
      for (size_t i = 0; i < f.size; ++i) all = all && p[i] == 1;
      // "all" is written only when every byte is 1; ParseField reads it back by setting every byte
      // to 1.
      if (all) return "all";
      std::string s;
      bool other = false;
      for (size_t i = 0; i < f.size; ++i) {
        if (p[i] == 1) {
          if (!s.empty()) s += ' ';
          // Index i is written as column,row, computed as i / 50 and i % 50. Index 123 gives
          // "2,23", which ParseField maps back to 50 * 2 + 23.
          s += std::to_string(i / kPanelGrid) + "," + std::to_string(i % kPanelGrid);
        } else if (p[i] != 0) {
          other = true;
        }
      }
      if (other) warn("bytes other than 0 and 1 are written as 0");
      // When only bytes other than 0 and 1 were set, the list is empty, and the field reads back
      // as all zeros.
      return s.empty() ? std::string(" ") : s;
    }
  }
  return {};
}

// Sets one header field from the value text of its line.
bool ParseField(HeaderBlock& h, const HeaderFieldInfo& f, std::string_view value,
                std::string* error) {
  uint8_t* p = h.raw + f.offset;
  switch (f.type) {
    case HeaderFieldType::kText: {
      std::string text;
      if (!Unescape(value, &text, error)) return false;
      // \x00 can put a NUL into the text. strnlen would cut the text there when it is formatted
      // again, so the NUL is refused.
      if (text.find('\0') != std::string::npos) {
        *error = "a text cannot hold a NUL byte";
        return false;
      }
      if (text.size() > f.size - 1) {
        *error = "text of " + std::to_string(text.size()) + " bytes is longer than its field (" +
                 std::to_string(f.size - 1) + " bytes and the terminator)";
        return false;
      }
      // The whole field is zeroed before the text is copied in. The bytes after the terminator are
      // then zero, which is what FormatField checks for.
      std::memset(p, 0, f.size);
      std::memcpy(p, text.data(), text.size());
      return true;
    }
    case HeaderFieldType::kI16:
    case HeaderFieldType::kU8:
    case HeaderFieldType::kI32: {
      const auto tokens = Split(value);
      if (tokens.size() != 1) {
        *error = "expected one number";
        return false;
      }
      int64_t v = 0;
      if (f.type == HeaderFieldType::kI16) {
        // Each width has its own range: int16 for kI16, 0 to 255 for kU8, and int32 for kI32.
        if (!ParseInt(tokens[0], INT16_MIN, INT16_MAX, &v, error)) return false;
        hdr::Store<int16_t>(p, static_cast<int16_t>(v));
      } else if (f.type == HeaderFieldType::kU8) {
        if (!ParseInt(tokens[0], 0, UINT8_MAX, &v, error)) return false;
        *p = static_cast<uint8_t>(v);
      } else {
        if (!ParseInt(tokens[0], INT32_MIN, INT32_MAX, &v, error)) return false;
        hdr::Store<int32_t>(p, static_cast<int32_t>(v));
      }
      return true;
    }
    case HeaderFieldType::kF32: {
      const auto tokens = Split(value);
      if (tokens.size() != 1) {
        *error = "expected one number";
        return false;
      }
      float v = 0;
      if (!ParseFloat(tokens[0], &v, error)) return false;
      hdr::Store<float>(p, v);
      return true;
    }
    case HeaderFieldType::kI32Array: {
      const auto tokens = Split(value);
      // Fewer tokens than entries are allowed, and each missing entry is stored as -1.
      if (tokens.size() > f.size) {
        *error = "more than " + std::to_string(f.size) + " values";
        return false;
      }
      for (size_t i = 0; i < f.size; ++i) {
        int64_t v = -1;
        if (i < tokens.size() && !ParseInt(tokens[i], INT32_MIN, INT32_MAX, &v, error))
          return false;
        hdr::Store<int32_t>(p + 4 * i, static_cast<int32_t>(v));
      }
      return true;
    }
    case HeaderFieldType::kU8Array: {
      const auto tokens = Split(value);
      // The array is cleared first, so any panel not named stays 0 and an empty value clears the
      // whole array.
      std::memset(p, 0, f.size);
      if (tokens.size() == 1 && tokens[0] == "all") {
        std::memset(p, 1, f.size);
        return true;
      }
      for (std::string_view t : tokens) {
        const size_t comma = t.find(',');
        int64_t column = 0, row = 0;
        if (comma == std::string_view::npos) {
          *error = "'" + std::string(t) + "' is not a column,row pair";
          return false;
        }
        if (!ParseInt(t.substr(0, comma), 0, kPanelGrid - 1, &column, error) ||
            !ParseInt(t.substr(comma + 1), 0, kPanelGrid - 1, &row, error))
          return false;
        // The layout is column-major: one column spans 50 consecutive bytes.
        p[kPanelGrid * column + row] = 1;
      }
      return true;
    }
  }
  return false;
}

// A linear search by exact name. ParsePlotText handles "length" before it calls this.
const HeaderFieldInfo* FindField(std::string_view name) {
  for (size_t i = 0; i < kHeaderFieldCount; ++i)
    if (name == kHeaderFields[i].name) return &kHeaderFields[i];
  return nullptr;
}

}  // namespace

// Writes, in order, the HEAD chunk, the other chunks in their stored order, then the DATA chunk
// and its path records, following the layout in plot_format.h. On failure the output is left
// partly written.
bool EncodePlotBytes(const PlotImage& image, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  if (image.headerLength < 0) {
    *error = "the header length is negative";
    return false;
  }
  PutBytes(*out, plotfile::kHeadTag, plotfile::kTagSize);
  Put<int32_t>(*out, image.headerLength);
  // Only the first min(headerLength, block size) bytes of the header block are written. A length
  // beyond the block is padded with zero bytes.
  PutBytes(*out, image.header.raw, std::min(image.headerLength, kBlockSize));
  if (image.headerLength > kBlockSize) out->resize(out->size() + (image.headerLength - kBlockSize), 0);
  for (const ChunkImage& c : image.chunks) {
    // Each chunk length goes into an int32 length field, so longer data is refused.
    if (c.data.size() > static_cast<size_t>(INT32_MAX)) {
      *error = "chunk " + TagText(c.tag.data()) + " is too long";
      return false;
    }
    PutBytes(*out, c.tag.data(), c.tag.size());
    Put<int32_t>(*out, static_cast<int32_t>(c.data.size()));
    PutBytes(*out, c.data.data(), c.data.size());
  }
  int64_t total = 0;
  for (size_t i = 0; i < image.paths.size(); ++i) {
    // The point count is stored as a uint16, so a path may hold at most 65535 points.
    if (image.paths[i].points.size() > static_cast<size_t>(plotfile::kMaxPointsPerPath)) {
      *error = "path " + std::to_string(i + 1) + " has more than 65535 points";
      return false;
    }
    // The total is found before anything is written, because the DATA length comes before the
    // records. A path with two points takes 18 + 2 + 2 + 4 + 48 = 74 bytes.
    total += plotfile::PathRecordSize(static_cast<int64_t>(image.paths[i].points.size()));
  }
  // A stored dataLength is written unchanged. DecodePlotBytes stores one only when a file's length
  // disagreed with its records. The 2 GB check applies only to the computed total.
  if (!image.dataLength && total > INT32_MAX) {
    *error = "the path records exceed 2 GB";
    return false;
  }
  PutBytes(*out, plotfile::kDataTag, plotfile::kTagSize);
  Put<int32_t>(*out, image.dataLength.value_or(static_cast<int32_t>(total)));
  out->reserve(out->size() + static_cast<size_t>(total));
  for (const PathImage& path : image.paths) {
    Put<int16_t>(*out, path.value);
    Put<int32_t>(*out, path.left);
    Put<int32_t>(*out, path.top);
    Put<int32_t>(*out, path.right);
    Put<int32_t>(*out, path.bottom);
    Put<uint16_t>(*out, static_cast<uint16_t>(path.points.size()));
    for (const PointImage& p : path.points) out->push_back(p.kind);
    PutBytes(*out, path.reserved.data(), path.reserved.size());
    // Each point is written with its three x values and then its three y values, as the file lays
    // them out.
    for (const PointImage& p : path.points) {
      for (int k = 0; k < 3; ++k) Put<int32_t>(*out, p.x[k]);
      for (int k = 0; k < 3; ++k) Put<int32_t>(*out, p.y[k]);
    }
  }
  return true;
}

// Reads a whole file into out, which is reset first. Anything the text form would lose or change
// is reported as a warning. Errors stop decoding with a message and leave out partly filled.
bool DecodePlotBytes(const uint8_t* data, size_t size, PlotImage* out,
                     std::vector<std::string>* warnings, std::string* error) {
  *out = PlotImage{};
  size_t pos = 0;
  auto left = [&] { return size - pos; };
  auto warn = [&](const std::string& w) {
    if (warnings) warnings->push_back(w);
  };

  // The file needs at least a tag and a length, and must start with HEAD.
  if (size < plotfile::kChunkHeadSize || std::memcmp(data, plotfile::kHeadTag, 4) != 0) {
    *error = "not a plot data file: it does not start with HEAD and a length";
    return false;
  }
  const int32_t headerLength = hdr::Load<int32_t>(data + 4);
  pos = plotfile::kChunkHeadSize;
  // The header length must be non-negative and must fit in the bytes that follow it.
  if (headerLength < 0 || static_cast<size_t>(headerLength) > left()) {
    *error = "the header chunk's length " + std::to_string(headerLength) +
             " does not fit the file (" + std::to_string(left()) + " bytes follow)";
    return false;
  }
  out->headerLength = headerLength;
  const size_t inBlock = static_cast<size_t>(std::min(headerLength, kBlockSize));
  std::memcpy(out->header.raw, data + pos, inBlock);
  // Bytes past the header block are not kept; the code only checks whether they are zero.
  if (headerLength > kBlockSize &&
      !AllZero(data + pos + kBlockSize, static_cast<size_t>(headerLength - kBlockSize)))
    warn("the header chunk's bytes after the header block are not zero; they are dropped");
  pos += static_cast<size_t>(headerLength);
  // This is where the reader's own scan for DATA begins: just after the header chunk.
  const size_t scanFrom = pos;

  for (;;) {
    // Each pass needs a full tag and length. Reaching the end of the file without finding DATA is
    // an error.
    if (left() < plotfile::kChunkHeadSize) {
      *error = "no DATA chunk at offset " + std::to_string(pos);
      return false;
    }
    const uint8_t* tag = data + pos;
    const int32_t length = hdr::Load<int32_t>(data + pos + 4);
    // The tag is compared before the length is checked, so DATA's length is checked separately
    // below.
    if (std::memcmp(tag, plotfile::kDataTag, 4) == 0) break;
    // left() is at least 8 at this point, so the subtraction cannot wrap.
    if (length < 0 || static_cast<size_t>(length) > left() - plotfile::kChunkHeadSize) {
      *error = "chunk " + TagText(tag) + " at offset " + std::to_string(pos) + ": its length " +
               std::to_string(length) + " does not fit the file";
      return false;
    }
    ChunkImage c;
    std::memcpy(c.tag.data(), tag, 4);
    c.data.assign(data + pos + plotfile::kChunkHeadSize,
                  data + pos + plotfile::kChunkHeadSize + length);
    out->chunks.push_back(std::move(c));
    pos += plotfile::kChunkHeadSize + static_cast<size_t>(length);
  }
  // The chunk walk is compared with the reader's byte scan. A chunk whose tag or data contains
  // "DATA" would make the reader stop early, so it draws a warning.
  const int64_t scanned = ScanForDataTag(data, size, scanFrom);
  if (scanned != static_cast<int64_t>(pos))
    warn("the reader's scan for DATA " +
         (scanned < 0 ? std::string("would not find it")
                      : "would stop at offset " + std::to_string(scanned)) +
         " instead of offset " + std::to_string(pos));
  // The loop broke only with at least eight bytes left at pos, so this length lies inside the
  // file.
  const int32_t dataLength = hdr::Load<int32_t>(data + pos + 4);
  pos += plotfile::kChunkHeadSize;
  if (dataLength < 0) {
    *error = "the data length " + std::to_string(dataLength) + " is negative";
    return false;
  }

  int64_t total = 0;
  // Records are read until their total reaches dataLength. A record may run past that length, in
  // which case total ends up larger than it.
  while (total < dataLength) {
    const size_t start = pos;
    const std::string where =
        "path record " + std::to_string(out->paths.size() + 1) + " at offset " + std::to_string(start);
    // Twenty bytes, the head and the point count, must be present before the count can be read.
    if (left() < static_cast<size_t>(plotfile::kPathHeadSize + plotfile::kPointCountSize)) {
      *error = where + " runs past the end of the file";
      return false;
    }
    PathImage path;
    const uint8_t* h = data + pos;
    path.value = hdr::Load<int16_t>(h);
    path.left = hdr::Load<int32_t>(h + 2);
    path.top = hdr::Load<int32_t>(h + 6);
    path.right = hdr::Load<int32_t>(h + 10);
    path.bottom = hdr::Load<int32_t>(h + 14);
    const uint16_t count = hdr::Load<uint16_t>(h + 18);
    // bytes covers the whole record, including the 20 bytes already read.
    const int64_t bytes = plotfile::PathRecordSize(count);
    if (static_cast<int64_t>(left()) < bytes) {
      *error = where + " (" + std::to_string(count) + " points) runs past the end of the file";
      return false;
    }
    const uint8_t* kinds = h + plotfile::kPathHeadSize + plotfile::kPointCountSize;
    std::memcpy(path.reserved.data(), kinds + count, plotfile::kReservedSize);
    const uint8_t* pts = kinds + count + plotfile::kReservedSize;
    path.points.resize(count);
    for (int i = 0; i < count; ++i) {
      PointImage& p = path.points[static_cast<size_t>(i)];
      p.kind = kinds[i];
      for (int k = 0; k < 3; ++k) {
        // Point i starts 24 * i bytes into pts. Its x0..x2 lie at offsets 0, 4 and 8, and y0..y2
        // at 12, 16 and 20.
        p.x[k] = hdr::Load<int32_t>(pts + plotfile::kPointSize * i + 4 * k);
        p.y[k] = hdr::Load<int32_t>(pts + plotfile::kPointSize * i + 12 + 4 * k);
      }
    }
    out->paths.push_back(std::move(path));
    pos += static_cast<size_t>(bytes);
    total += bytes;
  }
  // Worked example: with a DATA length of 50 and a first record of 74 bytes, one record is read
  // and total ends at 74. The 50 is kept, and EncodePlotBytes writes it again.
  if (total != dataLength) out->dataLength = dataLength;
  if (left() > 0)
    warn(std::to_string(left()) + " bytes after the path records are dropped");
  return true;
}

// Writes the header lines, then the chunk lines, then each path line followed by its points. This
// is the order ParsePlotText requires. Fields holding only zeros are left out.
std::string FormatPlotText(const PlotImage& image, std::vector<std::string>* warnings) {
  std::string s = "# plot data file\n";
  // header.length is written only when it differs from the block size.
  if (image.headerLength != kBlockSize)
    s += "header.length = " + std::to_string(image.headerLength) + "\n";

  bool covered[hdr::kSize] = {};
  for (size_t i = 0; i < kHeaderFieldCount; ++i) {
    const HeaderFieldInfo& f = kHeaderFields[i];
    // Every field's bytes are marked as covered, including fields left out because they are zero.
    for (size_t b = 0; b < FieldBytes(f); ++b) covered[f.offset + b] = true;
    const std::string value = FormatField(image.header, f, warnings);
    if (value.empty()) continue;
    s += std::string("header.") + f.name + " =";
    // The blank marker from FormatField leaves the line with nothing after '='.
    if (value != " ") s += " " + value;
    s += "\n";
  }
  // Walks each run of bytes that no field covers; e ends as the run's last byte.
  for (size_t b = 0; b < hdr::kSize; ++b) {
    if (covered[b]) continue;
    size_t e = b;  // the run of bytes no field covers
    while (e + 1 < hdr::kSize && !covered[e + 1]) ++e;
    if (!AllZero(image.header.raw + b, e - b + 1) && warnings)
      warnings->push_back("header bytes " + std::to_string(b) + " to " + std::to_string(e) +
                          " are not read and not zero; they are dropped");
    // Setting b to e lets the loop's ++b move to the first byte after the run.
    b = e;
  }

  for (const ChunkImage& c : image.chunks) {
    // The tag is followed by the data as hex pairs with no spaces. The parser joins all tokens
    // after the tag, so either spacing reads back the same.
    s += "chunk " + TagText(c.tag.data());
    if (!c.data.empty()) s += ' ';
    for (uint8_t b : c.data) {
      s += HexDigit(b >> 4);
      s += HexDigit(b & 15);
    }
    s += "\n";
  }

  if (image.dataLength && warnings)
    warnings->push_back("the data length " + std::to_string(*image.dataLength) +
                        " differs from the records' total; the text gives the total");
  for (size_t n = 0; n < image.paths.size(); ++n) {
    const PathImage& path = image.paths[n];
    s += "path";
    AppendNumber(s, path.value);
    // The box is written only when one of its four values is nonzero. The line then has the two or
    // six tokens the parser accepts.
    if (path.left || path.top || path.right || path.bottom)
      for (int32_t v : {path.left, path.top, path.right, path.bottom}) AppendNumber(s, v);
    s += "\n";
    if (path.reserved != std::array<uint8_t, 4>{} && warnings)
      warnings->push_back("path record " + std::to_string(n + 1) +
                          ": reserved bytes are not zero; they are dropped");
    for (const PointImage& p : path.points) {
      const PointClass cls = PointClassOf(static_cast<char>(p.kind));
      // A single point gets the short form only when its unused slots hold -1, the values NewPoint
      // gives a new point. Otherwise a raw line keeps all six values.
      const bool unusedClear =
          p.x[1] == -1 && p.y[1] == -1 && p.x[2] == -1 && p.y[2] == -1;
      if (cls == kPointCurve) {
        // Curve points interleave their values as x0 y0 x1 y1 x2 y2.
        s += KindText(p.kind);
        for (int k = 0; k < 3; ++k) {
          AppendNumber(s, p.x[k]);
          AppendNumber(s, p.y[k]);
        }
      } else if (cls == kPointSingle && unusedClear) {
        s += KindText(p.kind);
        AppendNumber(s, p.x[0]);
        AppendNumber(s, p.y[0]);
      } else {
        // The raw form writes x0 x1 x2 y0 y1 y2 in file order. It is used for letters of neither
        // class and for single points with stray values.
        s += "raw ";
        s += KindText(p.kind);
        for (int k = 0; k < 3; ++k) AppendNumber(s, p.x[k]);
        for (int k = 0; k < 3; ++k) AppendNumber(s, p.y[k]);
      }
      s += "\n";
    }
  }
  return s;
}

// Reads the text form back into out, which is reset first. The first error stops parsing, with a
// message that starts with the 1-based line number.
bool ParsePlotText(std::string_view text, PlotImage* out, std::string* error) {
  *out = PlotImage{};
  std::set<std::string> seen;
  int lineNumber = 0;
  std::string message;
  auto fail = [&](const std::string& m) {
    *error = "line " + std::to_string(lineNumber) + ": " + m;
    return false;
  };

  size_t start = 0;
  // The condition uses <= so that a last line without a newline is still read. After a final
  // newline, one empty line is read as well, and it is skipped as blank.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Lines that end in CRLF are accepted: the CR left before the newline is removed here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    // Blank lines are skipped. So are lines whose first character after blanks and tabs is '#',
    // which is how the opening comment written by FormatPlotText is passed over.
    if (first == line.size() || line[first] == '#') continue;
    std::string_view rest = line.substr(first);

    if (rest.substr(0, 7) == "header.") {
      // Header and chunk lines must come before the first path line. FormatPlotText writes them in
      // that order.
      if (!out->paths.empty()) return fail("header lines come before the paths");
      const size_t eq = rest.find('=');
      if (eq == std::string_view::npos) return fail("expected 'header.<field> = <value>'");
      std::string_view name = rest.substr(7, eq - 7);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
      std::string_view value = rest.substr(eq + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      // seen holds every header name given so far, including "length", so each name may appear at
      // most once. The duplicate check runs before the name is looked up.
      if (!seen.insert(std::string(name)).second)
        return fail("header." + std::string(name) + " is given twice");
      if (name == "length") {
        const auto tokens = Split(value);
        int64_t v = 0;
        if (tokens.size() != 1) return fail("expected one number");
        // header.length takes 0 to INT32_MAX. A negative length could not be encoded, because
        // EncodePlotBytes refuses it.
        if (!ParseInt(tokens[0], 0, INT32_MAX, &v, &message)) return fail(message);
        out->headerLength = static_cast<int32_t>(v);
        continue;
      }
      const HeaderFieldInfo* f = FindField(name);
      if (!f) return fail("unknown header field '" + std::string(name) + "'");
      if (!ParseField(out->header, *f, value, &message))
        return fail("header." + std::string(name) + ": " + message);
      continue;
    }

    const auto tokens = Split(rest);
    // rest holds at least one character that is not a blank or tab, so Split returns at least one
    // token.
    const std::string_view word = tokens[0];
    if (word == "chunk") {
      if (!out->paths.empty()) return fail("chunk lines come before the paths");
      if (tokens.size() < 2) return fail("expected 'chunk <TAG> <hex bytes>'");
      std::string tag;
      if (!Unescape(tokens[1], &tag, &message)) return fail(message);
      // The tag is counted after unescaping, so "\x00AB\x01" is four bytes long.
      if (tag.size() != 4) return fail("a chunk tag has four characters");
      // The reader stops at the first chunk tagged DATA and reads the path records after it. A
      // chunk with that tag would therefore be taken for the records.
      if (std::memcmp(tag.data(), plotfile::kDataTag, 4) == 0)
        return fail("DATA is the tag of the path records");
      ChunkImage c;
      std::memcpy(c.tag.data(), tag.data(), 4);
      std::string hex;
      // All tokens after the tag are joined before the digits are paired. This makes the spacing
      // between hex digits free-form.
      for (size_t i = 2; i < tokens.size(); ++i) hex += tokens[i];
      if (hex.size() % 2) return fail("hex bytes come in pairs of digits");
      for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return fail("'" + hex.substr(i, 2) + "' is not a hex byte");
        c.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      out->chunks.push_back(std::move(c));
      continue;
    }
    if (word == "path") {
      // Two tokens give the value alone. Six add the box, as FormatPlotText writes it.
      if (tokens.size() != 2 && tokens.size() != 6)
        return fail("expected 'path <value> [<left> <top> <right> <bottom>]'");
      PathImage path;
      int64_t v = 0;
      if (!ParseInt(tokens[1], INT16_MIN, INT16_MAX, &v, &message)) return fail(message);
      path.value = static_cast<int16_t>(v);
      if (tokens.size() == 6) {
        int32_t* box[4] = {&path.left, &path.top, &path.right, &path.bottom};
        for (int k = 0; k < 4; ++k) {
          if (!ParseInt(tokens[2 + k], INT32_MIN, INT32_MAX, &v, &message)) return fail(message);
          *box[k] = static_cast<int32_t>(v);
        }
      }
      out->paths.push_back(std::move(path));
      continue;
    }

    // A point line.
    PointImage p;
    // firstNumber is the index of the first numeric token: 1 after a point letter, 2 after "raw"
    // and its letter.
    size_t firstNumber = 1;
    bool raw = false;
    std::string kind;
    if (word == "raw") {
      if (tokens.size() < 2) return fail("expected 'raw <letter> <x0> <x1> <x2> <y0> <y1> <y2>'");
      if (!Unescape(tokens[1], &kind, &message)) return fail(message);
      if (kind.size() != 1) return fail("a point letter is one character");
      raw = true;
      firstNumber = 2;
    } else if (word.size() == 1) {
      kind = std::string(word);
    } else {
      return fail("unknown line '" + std::string(word) + "'");
    }
    if (out->paths.empty()) return fail("a point before the first path line");
    p.kind = static_cast<uint8_t>(kind[0]);
    const size_t numbers = tokens.size() - firstNumber;
    int64_t v[6] = {};
    // At most six numbers are parsed here. The count is checked below, so a line with seven
    // numbers fails on the count even though the seventh is never parsed.
    for (size_t i = 0; i < numbers && i < 6; ++i)
      if (!ParseInt(tokens[firstNumber + i], INT32_MIN, INT32_MAX, &v[i], &message))
        return fail(message);
    // The letter's class decides the number order. Curve lines interleave x and y, while raw lines
    // give the three x values and then the three y values, as the file stores them.
    const PointClass cls = PointClassOf(kind[0]);
    if (raw) {
      if (numbers != 6) return fail("a raw point has six numbers: x0 x1 x2 y0 y1 y2");
      for (int k = 0; k < 3; ++k) {
        p.x[k] = static_cast<int32_t>(v[k]);
        p.y[k] = static_cast<int32_t>(v[3 + k]);
      }
    } else if (cls == kPointCurve) {
      if (numbers != 6) return fail("a curve point has six numbers: x0 y0 x1 y1 x2 y2");
      for (int k = 0; k < 3; ++k) {
        p.x[k] = static_cast<int32_t>(v[2 * k]);
        p.y[k] = static_cast<int32_t>(v[2 * k + 1]);
      }
    } else if (cls == kPointSingle) {
      if (numbers != 2) return fail("a point has two numbers: x y");
      p.x[0] = static_cast<int32_t>(v[0]);
      p.y[0] = static_cast<int32_t>(v[1]);
    } else {
      return fail("unknown point letter '" + kind + "' (other letters need a raw line)");
    }
    // This limit matches EncodePlotBytes, which refuses a path with more points than the uint16
    // count can hold.
    if (out->paths.back().points.size() >= static_cast<size_t>(plotfile::kMaxPointsPerPath))
      return fail("a path holds at most 65535 points");
    out->paths.back().points.push_back(p);
  }
  return true;
}

}  // namespace plottext

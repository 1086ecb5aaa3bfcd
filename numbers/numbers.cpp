#include "numbers/numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

constexpr uint64_t kPowersOfTen[kMaxDecimals + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000};

}  // namespace

int FormatFixed(double v, int decimals, char* out) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  if (std::isnan(v)) v = 0.0;
  // Held just below the limit, every text fits the buffer.
  constexpr double kHeld = kFixedTextLimit - 1.0;
  v = std::clamp(v, -kHeld, kHeld);
  // The text is what the C locale's printf writes: the exact binary value
  // rounded to the decimals, ties to even. v is m * 2^-s exactly, so v * 10^d
  // is m * 10^d shifted right by s; with m below 2^53 and 10^d below 2^34 the
  // product fits 128 bits, and the bits shifted out decide the rounding.
  // Every coordinate a device receives passes here.
  char* p = out;
  const auto bits = std::bit_cast<uint64_t>(v);
  if (bits >> 63) *p++ = '-';
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) mantissa |= uint64_t{1} << 52;
  const int shift = biased != 0 ? 1075 - biased : 1074;
  const uint64_t scale = kPowersOfTen[decimals];
  const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * scale;
  // Below the held limit every value has bits below the point (shift > 0).
  static_assert(kFixedTextLimit < 0x1p52);
  unsigned __int128 whole = 0;
  if (shift < 127) {
    whole = product >> shift;
    const unsigned __int128 rest = product - (whole << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }  // else: less than half of the last place
  uint64_t integer = 0;
  uint64_t fraction = 0;
  if (whole >> 64) {  // large values with many decimals
    integer = static_cast<uint64_t>(whole / scale);
    fraction = static_cast<uint64_t>(whole % scale);
  } else {
    integer = static_cast<uint64_t>(whole) / scale;
    fraction = static_cast<uint64_t>(whole) % scale;
  }
  p = std::to_chars(p, out + kNumberTextSize - 1, integer).ptr;
  if (decimals > 0) {
    *p++ = '.';
    for (int i = decimals - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    p += decimals;
  }
  *p = '\0';
  return static_cast<int>(p - out);
}

int FormatInteger(int64_t v, char* out) {
  auto r = std::to_chars(out, out + 20, v);
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - out);
}

void RoundNumberText(char* text, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  char* point = std::strchr(text, '.');
  if (!point) {
    if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
    return;
  }
  const size_t kept = std::strlen(point + 1);
  const bool roundUp = kept > static_cast<size_t>(decimals) && point[1 + decimals] >= '5';
  // Cut after the kept decimals (at the point itself for a whole number).
  char* end = decimals == 0 ? point : point + 1 + std::min(kept, static_cast<size_t>(decimals));
  *end = '\0';
  if (roundUp) {
    // One unit of the last kept place away from zero: the text is sign and
    // magnitude, so the magnitude's digits count up with carry.
    char* p = end - 1;
    for (; p >= text; --p) {
      if (*p == '.') continue;
      if (!IsDigit(*p)) break;
      if (*p != '9') {
        ++*p;
        break;
      }
      *p = '0';
    }
    if (p < text || !IsDigit(*p)) {
      // Carry out of the first digit: one more digit in front. There is room,
      // since at least one character was cut above.
      char* first = p + 1;
      std::memmove(first + 1, first, static_cast<size_t>(end - first) + 1);
      *first = '1';
    }
  } else if (decimals == 0 && std::strcmp(text, "-0") == 0) {
    std::strcpy(text, "0");
  }
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char HexDigit(int v) {
  return "0123456789abcdef"[v & 15];
}

size_t ReadInt32(const char* p, const char* end, int32_t* value) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  if (q >= end || !IsDigit(*q)) return 0;
  // Accumulate past the limit only as far as needed to know it is exceeded.
  constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t v = 0;
  while (q < end && IsDigit(*q)) {
    if (v <= kCap) v = v * 10 + (*q - '0');
    ++q;
  }
  if (negative) v = -v;
  v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max());
  *value = static_cast<int32_t>(v);
  return static_cast<size_t>(q - p);
}

size_t ReadDouble(const char* p, const char* end, double* value) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  const char* start = q;
  // Decimal order of the first significant digit, to tell overflow from
  // underflow when the value does not fit.
  long order = 0;
  bool significant = false;
  int digits = 0;
  while (q < end && IsDigit(*q)) {
    if (*q != '0') significant = true;
    if (significant) ++order;
    ++digits;
    ++q;
  }
  if (q < end && *q == '.') {
    ++q;
    while (q < end && IsDigit(*q)) {
      if (*q != '0') significant = true;
      if (!significant) --order;
      ++digits;
      ++q;
    }
  }
  if (digits == 0) return 0;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    bool expNegative = false;
    if (e < end && (*e == '+' || *e == '-')) expNegative = *e++ == '-';
    if (e < end && IsDigit(*e)) {
      long exponent = 0;
      while (e < end && IsDigit(*e)) {
        if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
        ++e;
      }
      order += expNegative ? -exponent : exponent;
      q = e;
    }
  }
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(start, q, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (significant && order > 0) return 0;  // too large for a double
    v = 0.0;
  } else if (ec != std::errc{} || ptr != q) {
    return 0;
  }
  *value = negative ? -v : v;
  return static_cast<size_t>(q - p);
}

long LeadingNumber(const char* text) {
  if (!text) return 0;
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Accumulate as a negative number so that the long minimum fits.
  constexpr long kMin = std::numeric_limits<long>::min();
  long v = 0;
  for (; IsDigit(*text); ++text) {
    int d = *text - '0';
    v = v < (kMin + d) / 10 ? kMin : v * 10 - d;
  }
  if (negative) return v;
  return v == kMin ? std::numeric_limits<long>::max() : -v;
}

int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

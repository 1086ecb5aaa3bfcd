/*
 * Reads decimal numbers from a bounded character span without depending on the locale, and narrows
 * doubles into int32. Each reader takes an optional sign and returns how many characters it used.
 * It writes its value only when that count is non-zero, so a return of 0 leaves the output
 * untouched.
 */
#include "device/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace device_detail {

size_t ReadInt32(const char* p, const char* end, int32_t* value) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  // A lone sign with no digit after it counts as no number, so 0 is returned rather than 1.
  if (q >= end || !IsDigit(*q)) return 0;
  // Accumulate past the limit only as far as needed to know it is exceeded.
  constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t v = 0;
  while (q < end && IsDigit(*q)) {
    // Digits stop adding once v passes 2^31, so v stays below about 2.1e10 and int64 cannot
    // overflow, while the rest are still consumed. For example, "99999999999" stops at 9999999999
    // and is then held at the int32 maximum.
    if (v <= kCap) v = v * 10 + (*q - '0');
    ++q;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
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
  // The sign was stripped because from_chars rejects a leading '+'. Order is consulted only on
  // out_of_range: "1e400" gives order 401 and fails, while "1e-400" becomes 0.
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

int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  // Bounds are tested before the cast, which would be undefined outside the int32 range; NaN gives
  // 0.
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace device_detail

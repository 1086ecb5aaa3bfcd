// Locale-independent number reading shared by the option scanner, the DPM
// reader and the evaluator. Private to device/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace device_detail {

// The C locale's white space; never the user's.
inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an optional sign and decimal digits from [p, end). Values beyond the
// int32 range are held at its ends. Returns the characters used, 0 when there
// is no digit.
size_t ReadInt32(const char* p, const char* end, int32_t* value);

// Reads an optional sign, digits with an optional decimal point (at least one
// digit) and an optional exponent from [p, end); an "e" without digits after
// it is not taken. Returns the characters used, 0 when there is no number or
// its value is too large for a double (a value too small becomes 0).
size_t ReadDouble(const char* p, const char* end, double* value);

// Truncates toward zero into the int32 range, holding values beyond it at its ends.
int32_t TruncToInt32(double v);

}  // namespace device_detail

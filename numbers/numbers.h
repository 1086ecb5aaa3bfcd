// Number texts for devices and number reading for every reader of outside
// text. Nothing here looks at the user's locale: the decimal point is always
// '.', white space is the C locale's.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- writing ----

// Most decimals a device number is written with; more are taken as this many.
inline constexpr int kMaxDecimals = 10;
// A buffer that holds any text written below, terminator included.
inline constexpr size_t kNumberTextSize = 48;
// Fixed texts are written for magnitudes below this; larger ones are held at it.
inline constexpr double kFixedTextLimit = 1e15;

// Writes v with exactly `decimals` digits after the point (0: no point), the
// binary value correctly rounded, into out (kNumberTextSize bytes). NaN is
// written as 0; magnitudes of kFixedTextLimit and more are held just below it.
// Returns the length.
int FormatFixed(double v, int decimals, char* out);
// Writes a whole number into out (at least 21 bytes). Returns the length.
int FormatInteger(int64_t v, char* out);
// Rounds in place a text written with kMaxDecimals decimals to `decimals`
// places (0 or below: a whole number, "-0" becomes "0"), half away from zero,
// exact on the decimal digits (2.675 -> 2.68). The text never grows.
void RoundNumberText(char* text, int decimals);

// ---- reading ----

// The C locale's white space; never the user's.
inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Value of a hexadecimal digit (either case), or -1.
int HexDigitValue(char c);
// The lower-case hexadecimal digit of v (0..15).
char HexDigit(int v);

// Reads an optional sign and decimal digits from [p, end). Values beyond the
// int32 range are held at its ends. Returns the characters used, 0 when there
// is no digit.
size_t ReadInt32(const char* p, const char* end, int32_t* value);
// Reads an optional sign, digits with an optional decimal point (at least one
// digit) and an optional exponent from [p, end); an "e" without digits after
// it is not taken. Returns the characters used, 0 when there is no number or
// its value is too large for a double (a value too small becomes 0).
size_t ReadDouble(const char* p, const char* end, double* value);
// The decimal number at the start of a NUL-terminated text (leading blanks, a
// sign, digits), held at the long range; 0 when there is none.
long LeadingNumber(const char* text);
// Truncates toward zero into the int32 range, holding values beyond it at its
// ends; NaN is 0.
int32_t TruncToInt32(double v);

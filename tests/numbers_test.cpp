// The number module: device number texts (fixed decimals, rounding on the
// decimal digits), and the locale-free readers.
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numbers/numbers.h"

namespace {

// value written with 10 decimals, then rounded to n decimals.
std::string Rounded(double value, int n) {
  char text[kNumberTextSize];
  FormatFixed(value, kMaxDecimals, text);
  RoundNumberText(text, n);
  return text;
}

TEST(RoundNumberText, DeviceValuesAsTheDevicesReceiveThem) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {-0.3, 0, "0"},  // "-0" is never sent
      {-0.5, 0, "-1"},
      {2.49999, 0, "2"},
      {7.5, 0, "8"},
      {7.9, 0, "8"},
      {12.5, 0, "13"},
      {-12.5, 0, "-13"},
      {-0.7, 0, "-1"},
      {3.14159, 2, "3.14"},
      {2.675, 2, "2.68"},  // the binary value is below 2.675; its 10-decimal text is not
      {-0.001, 2, "-0.00"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {9.995, 2, "10.00"},   // carry into a new digit
      {-99.5, 0, "-100"},
      {0.99999999999, 3, "1.000"},
      {1234567.5, 0, "1234568"},
      {0.0, 0, "0"},
      {0.0, 3, "0.000"},
      {1.23456789012, 10, "1.2345678901"},
      {1.23456789016, 12, "1.2345678902"},  // more than 10 decimals are taken as 10
      {5.5, -3, "6"},                       // negative decimals: a whole number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rounded(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
  }
}

TEST(RoundNumberText, TextsWithoutAPointOrWithFewDecimals) {
  struct Case {
    const char* in;
    int decimals;
    const char* out;
  };
  const Case cases[] = {
      {"-0", 0, "0"}, {"17", 2, "17"}, {"1.5", 3, "1.5"}, {"1.25", 1, "1.3"}, {"-9.96", 1, "-10.0"},
  };
  for (const Case& c : cases) {
    char text[kNumberTextSize] = {};
    std::strcpy(text, c.in);
    RoundNumberText(text, c.decimals);
    EXPECT_EQ(std::string(text), c.out) << c.in;
  }
}

TEST(FormatFixed, WritesCorrectlyRoundedTextsAndHoldsOddValues) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.1, 10, "0.1000000000"},
      {-2.5, 3, "-2.500"},
      {1e6 / 3, 3, "333333.333"},
      {2.675, 10, "2.6750000000"},
      {-0.0, 2, "-0.00"},  // as the C library writes it
      {std::nan(""), 2, "0.00"},
      {1e300, 0, "999999999999999"},
      {-1e300, 1, "-999999999999999.0"},
      {std::numeric_limits<double>::infinity(), 0, "999999999999999"},
  };
  for (const Case& c : cases) {
    char text[kNumberTextSize];
    int n = FormatFixed(c.value, c.decimals, text);
    EXPECT_EQ(std::string(text), c.text) << c.value;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
  }
}

// Every coordinate a device receives is written here, so the text must be the
// C library's to the last digit: exact ties go to the even digit, values just
// beside a tie go their own way, tiny and huge magnitudes keep their sign and
// decimals. Compared with printf over a wide spread of values.
TEST(FormatFixed, WritesWhatPrintfWritesForEveryMagnitudeAndTie) {
  std::vector<double> values = {
      0.125, 0.375, 2.5, 3.5, -2.5, 1e14 + 0.5, 1e14 + 1.5, 0.5, 1.5, -0.5,
      5e-324, -5e-324, 1e-300, 2.2250738585072014e-308, 0.049999999999999996,
      999999999999999.0, 123456789012345.67, 4503599627370495.5 / 8, 1e-10, 5e-11,
      std::nextafter(0.125, 0.0), std::nextafter(0.125, 1.0), std::nextafter(2.5, 3.0)};
  uint64_t state = 88172645463325252ull;  // xorshift: the same spread on every run
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 50000; ++i) {
    // A random mantissa at a random scale from 1e-12 to 1e15, and values on
    // a grid of halves and eighths that make exact ties for some decimals.
    const double mantissa = static_cast<double>(next() >> 11) / 9007199254740992.0;
    const double scale = std::pow(10.0, static_cast<double>(next() % 28) - 12.0);
    values.push_back((next() & 1 ? -1 : 1) * mantissa * scale);
    values.push_back(static_cast<double>(static_cast<int64_t>(next() % 2000001) - 1000000) / 1024.0);
  }
  int mismatches = 0;
  for (double v : values) {
    for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
      char text[kNumberTextSize];
      char expected[kNumberTextSize + 16];
      const int n = FormatFixed(v, decimals, text);
      std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
      if (std::string(text) != expected || n != static_cast<int>(std::strlen(expected))) {
        if (++mismatches <= 10) ADD_FAILURE() << std::hexfloat << v << " decimals " << decimals << ": " << text << " against " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FormatInteger, WholeNumbersToTheEndsOfTheRange) {
  char text[24];
  FormatInteger(std::numeric_limits<int64_t>::min(), text);
  EXPECT_STREQ(text, "-9223372036854775808");
  FormatInteger(0, text);
  EXPECT_STREQ(text, "0");
  EXPECT_EQ(FormatInteger(-42, text), 3);
  EXPECT_STREQ(text, "-42");
}

// Texts for devices never take a comma from the user's locale.
TEST(NumberTexts, AreTheSameUnderACommaLocale) {
  const char* const locales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"};
  std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* used = nullptr;
  for (const char* l : locales) {
    if (std::setlocale(LC_ALL, l)) {
      used = l;
      break;
    }
  }
  if (!used) GTEST_SKIP() << "no locale with a decimal comma is installed";
  char text[kNumberTextSize];
  FormatFixed(3.25, 2, text);
  std::string fixed = text;
  std::string rounded = Rounded(2.675, 2);
  double read = 0;
  size_t used_chars = ReadDouble("1.5", "1.5" + 3, &read);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(fixed, "3.25") << used;
  EXPECT_EQ(rounded, "2.68") << used;
  EXPECT_EQ(used_chars, 3u);
  EXPECT_EQ(read, 1.5);
}

TEST(LeadingNumber, ReadsBlanksSignAndDigitsAndHoldsAtTheRange) {
  struct Case {
    const char* text;
    long value;
  };
  const Case cases[] = {
      {"12,5", 12},
      {"  -7x", -7},
      {"\t+30", 30},
      {"", 0},
      {"abc", 0},
      {"99999999999999999999999", std::numeric_limits<long>::max()},
      {"-99999999999999999999999", std::numeric_limits<long>::min()},
      {"-9223372036854775808", std::numeric_limits<long>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
  EXPECT_EQ(LeadingNumber(nullptr), 0);
}

TEST(HexDigits, BothCasesReadOneCaseWritten) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (size_t i = 0; i < digits.size(); ++i) {
    int want = i < 16 ? static_cast<int>(i) : static_cast<int>(i) - 6;
    EXPECT_EQ(HexDigitValue(digits[i]), want) << digits[i];
  }
  for (char c : std::string("gG/: x")) EXPECT_EQ(HexDigitValue(c), -1) << c;
  for (int v = 0; v < 16; ++v) EXPECT_EQ(HexDigitValue(HexDigit(v)), v);
  EXPECT_EQ(HexDigit(10), 'a');
}

TEST(ReadNumbers, SignsLimitsAndWhatIsNotANumber) {
  int32_t i = 0;
  const char* big = "-99999999999";
  EXPECT_EQ(ReadInt32(big, big + std::strlen(big), &i), std::strlen(big));
  EXPECT_EQ(i, std::numeric_limits<int32_t>::min());
  const char* none = "+x";
  EXPECT_EQ(ReadInt32(none, none + 2, &i), 0u);
  double d = 0;
  const char* e = "2.5e";  // an exponent without digits is not taken
  EXPECT_EQ(ReadDouble(e, e + 4, &d), 3u);
  EXPECT_EQ(d, 2.5);
  const char* huge = "1e400";
  EXPECT_EQ(ReadDouble(huge, huge + 5, &d), 0u);
  EXPECT_EQ(TruncToInt32(-2.9), -2);
  EXPECT_EQ(TruncToInt32(std::nan("")), 0);
  EXPECT_EQ(TruncToInt32(1e12), std::numeric_limits<int32_t>::max());
}

}  // namespace

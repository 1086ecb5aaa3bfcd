// The expression evaluator of the feed template.
#include <gtest/gtest.h>

#include <string>

#include "device/device.h"

namespace {

// One input with the status and value Evaluate should give; every error case expects the value 0.
struct EvalCase {
  std::string text;
  int status;
  double value;
};

void ExpectEvaluates(const EvalCase& c) {
  // Labels failures with at most the first 80 characters of the input, since some inputs run to
  // tens of thousands.
  SCOPED_TRACE("\"" + c.text.substr(0, 80) + "\"");
  // Starts from a value no case expects, so a call that leaves the output unwritten fails the
  // check instead of passing by chance.
  double value = -12345.0;
  EXPECT_EQ(Evaluate(c.text.c_str(), &value), c.status);
  EXPECT_EQ(value, c.value);
}

TEST(EvaluatorTest, GroupingFollowsTheSplit) {
  const EvalCase cases[] = {
      {"10-2-3", kEvalOk, 11},     // 10 - (2 - 3)
      {"(10-2)-3", kEvalOk, 5},
      {"8-4-2-1", kEvalOk, 5},     // 8 - (4 - (2 - 1))
      {"2-3+4", kEvalOk, 3},       // (2 - 3) + 4
      {"2^3^2", kEvalOk, 512},     // 2 ^ (3 ^ 2)
      {"8/4/2", kEvalOk, 4},       // 8 / (4 / 2)
      {"8/4*2", kEvalOk, 4},       // (8 / 4) * 2
      {"1+2*3", kEvalOk, 7},
      {"2*-3", kEvalOk, -3},       // (2 * 0) - 3
      {"-3", kEvalOk, -3},
      {"+4", kEvalOk, 4},
      {"2 * (3+4)", kEvalOk, 14},
      {"(1+2)3", kEvalOk, 3},      // text after the group is ignored
      {" ( (2.5) ) ", kEvalOk, 2.5},
      {"1200.5+100", kEvalOk, 1300.5},
      {".5+5.", kEvalOk, 5.5},
      {"1 .", kEvalOk, 1},
      {"", kEvalOk, 0},
      {"   ", kEvalOk, 0},
      {"()", kEvalOk, 0},
  };
  for (const EvalCase& c : cases) ExpectEvaluates(c);
}

TEST(EvaluatorTest, ErrorsGiveTheirStatusAndZero) {
  const EvalCase cases[] = {
      {"8/0", kEvalDivideByZero, 0},
      {"1/(2-2)", kEvalDivideByZero, 0},
      {"1.2.3", kEvalBadNumber, 0},
      {"1 2", kEvalBadNumber, 0},
      {"12a", kEvalBadNumber, 0},
      {"1e3", kEvalBadNumber, 0},
      {"LEN+1", kEvalBadNumber, 0},
      {"1" + std::string(400, '0'), kEvalBadNumber, 0},  // beyond a double
      {"(1+2", kEvalUnbalanced, 0},
      {"1+2)", kEvalUnbalanced, 0},
      {"2(3)", kEvalUnbalanced, 0},
      {")(", kEvalUnbalanced, 0},
      // The right side is evaluated first; its error is the one reported.
      {"1.2.3+8/0", kEvalDivideByZero, 0},
      {"8/0+1.2.3", kEvalBadNumber, 0},
      // The left side's error comes before the division is made.
      {"1.2.3/0", kEvalBadNumber, 0},
      {"2(3)/0", kEvalUnbalanced, 0},
  };
  for (const EvalCase& c : cases) ExpectEvaluates(c);
}

// A failure in one call leaves nothing behind for the next: after the division by zero, 6/3 gives
// kEvalOk and 2, and a null text is read like an empty one, giving kEvalOk and 0.
TEST(EvaluatorTest, StatusStartsOverOnEveryEvaluation) {
  double value = 0;
  EXPECT_EQ(Evaluate("8/0", &value), kEvalDivideByZero);
  EXPECT_EQ(Evaluate("6/3", &value), kEvalOk);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(Evaluate(nullptr, &value), kEvalOk);
  EXPECT_EQ(value, 0);
}

// Wraps core in the given number of bracket pairs; for example Nested(2, "7") is "((7))".
std::string Nested(int levels, const std::string& core) {
  return std::string(levels, '(') + core + std::string(levels, ')');
}

// Depth is capped at 64 bracket pairs, as 64 passes and 65 fails, while flat chains of tens of
// thousands of operators still evaluate, even inside 60 pairs.
TEST(EvaluatorTest, NestingIsBoundedLongChainsAreNot) {
  std::string chain = "1";
  // 1 followed by 50000 "+1" terms sums to 50001.
  for (int i = 0; i < 50000; ++i) chain += "+1";
  std::string divisions = "1";
  // Every division is by 1, so the result is 1 however the chain is grouped.
  for (int i = 0; i < 20000; ++i) divisions += "/1";
  const EvalCase cases[] = {
      {Nested(60, "1-(2*(3+4))"), kEvalOk, -13},
      {Nested(64, "7"), kEvalOk, 7},
      {Nested(65, "7"), kEvalUnbalanced, 0},          // too deep to be a template
      {Nested(50000, "1"), kEvalUnbalanced, 0},
      {std::string(100000, '('), kEvalUnbalanced, 0},
      {chain, kEvalOk, 50001},
      {divisions, kEvalOk, 1},
      {Nested(60, chain), kEvalOk, 50001},
  };
  for (const EvalCase& c : cases) ExpectEvaluates(c);
}

}  // namespace

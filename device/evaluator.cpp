// The expression evaluator of the feed template.
//
// Its grammar is the way it splits a text: at the leftmost top-level "+", else
// "-", "*", "/", "^", each side evaluated on its own, the right side first.
// Splitting the right side again at the same operator gives the same parts
// as finding every top-level occurrence at once, so a chain a op b op c ... is
// evaluated as a op (b op (c ...)) in one level instead of one level per
// operator; only nesting (groups, and operators of different kinds) deepens
// the recursion, and that is bounded.
#include <cmath>
#include <string_view>
#include <vector>

#include "device/device.h"
#include "numbers/numbers.h"

namespace {

// Status of the evaluation under way; once it is not kEvalOk, every step
// returns 0.0 at once.
int gStatus = kEvalOk;

// Parentheses nested deeper than this make the text malformed, with the
// status of unbalanced parentheses, instead of running the stack out. Feed
// templates use a few levels.
constexpr int kMaxNesting = 64;
// Levels of EvaluateText: one level of parentheses takes at most six (one per
// operator kind and the group). A backstop for the check above.
constexpr int kMaxDepth = 6 * (kMaxNesting + 2);

bool NestedTooDeep(std::string_view text) {
  int level = 0;
  for (char c : text) {
    if (c == '(' && ++level > kMaxNesting) return true;
    if (c == ')') --level;
  }
  return false;
}

enum ItemKind {
  kItemNumber = 1,
  kItemExpression = 2,
  kItemMultiply = 4,
  kItemAdd = 5,
  kItemDivide = 6,
  kItemSubtract = 7,
  kItemPower = 8,
};

// In the order the split tries them.
constexpr struct {
  char op;
  ItemKind kind;
} kOperators[] = {
    {'+', kItemAdd}, {'-', kItemSubtract}, {'*', kItemMultiply}, {'/', kItemDivide}, {'^', kItemPower},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && IsBlank(t[i])) ++i;
  return t.substr(i);
}

// What a text is at its top level: a chain of operands joined by one operator
// kind, a parenthesised group, or a number (an empty text is a number of 0).
struct Split {
  ItemKind kind;
  std::vector<std::string_view> parts;  // operands; the group's inner text; the number text
};

double EvaluateText(std::string_view text, int depth);

// Finds every occurrence of `op` outside parentheses, leftmost first. Fails
// when there is none; unbalanced parentheses also set kEvalUnbalanced.
bool FindTopLevel(std::string_view text, char op, std::vector<size_t>* positions) {
  positions->clear();
  int level = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(') {
      ++level;
    } else if (c == ')') {
      if (--level < 0) {
        gStatus = kEvalUnbalanced;
        return false;
      }
    } else if (c == op && level == 0) {
      positions->push_back(i);
    }
  }
  if (level > 0) {
    gStatus = kEvalUnbalanced;
    return false;
  }
  return !positions->empty();
}

// Decides the top-level construct. Returns false when the text is malformed
// (the status says why).
bool SplitExpression(std::string_view text, Split* split) {
  std::vector<size_t> at;
  for (const auto& o : kOperators) {
    if (FindTopLevel(text, o.op, &at)) {
      split->kind = o.kind;
      size_t from = 0;
      for (size_t p : at) {
        split->parts.push_back(text.substr(from, p - from));
        from = p + 1;
      }
      split->parts.push_back(text.substr(from));
      return true;
    }
    if (gStatus != kEvalOk) return false;
  }

  std::string_view t = SkipBlanks(text);
  if (text.find('(') != std::string_view::npos) {
    if (t.empty() || t[0] != '(') {
      gStatus = kEvalUnbalanced;  // something before the group: "2(3)"
      return false;
    }
    int level = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '(') ++level;
      if (t[i] == ')' && --level == 0) {
        // Text after the group's ")" is ignored: "(1+2)3" is 3.
        split->kind = kItemExpression;
        split->parts.push_back(t.substr(1, i - 1));
        return true;
      }
    }
    gStatus = kEvalUnbalanced;
    return false;
  }

  // A number: digits and at most one ".", blanks after it but no digit after a blank.
  bool blank = false;
  bool point = false;
  for (char c : t) {
    if (IsBlank(c)) {
      blank = true;
    } else if (IsDigit(c)) {
      if (blank) {
        gStatus = kEvalBadNumber;
        return false;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      gStatus = kEvalBadNumber;
      return false;
    }
  }
  split->kind = kItemNumber;
  split->parts.push_back(t);
  return true;
}

double Apply(ItemKind op, double left, double right) {
  switch (op) {
    case kItemAdd: return left + right;
    case kItemSubtract: return left - right;
    case kItemMultiply: return left * right;
    case kItemDivide:
      if (right == 0.0) {
        gStatus = kEvalDivideByZero;
        right = 0.0001;  // the result is discarded with the status
      }
      return left / right;
    case kItemPower: return std::pow(left, right);
    default: return 0.0;
  }
}

double NumberValue(std::string_view t) {
  bool digits = false;
  for (char c : t) digits = digits || IsDigit(c);
  if (!digits) return 0.0;  // "", blanks, "."
  double v = 0.0;
  if (ReadDouble(t.data(), t.data() + t.size(), &v) == 0) {
    gStatus = kEvalBadNumber;  // too many digits for a double
    return 0.0;
  }
  return v;
}

// The value of a split: right operands before left ones.
double ComputeItems(const Split& split, int depth) {
  switch (split.kind) {
    case kItemNumber: return NumberValue(split.parts[0]);
    case kItemExpression: return EvaluateText(split.parts[0], depth + 1);
    default: {
      double value = EvaluateText(split.parts.back(), depth + 1);
      for (size_t i = split.parts.size() - 1; i-- > 0;) {
        if (gStatus != kEvalOk) return 0.0;
        double left = EvaluateText(split.parts[i], depth + 1);
        // An error on the left is the first one: the division by zero that
        // would follow must not replace it.
        if (gStatus != kEvalOk) return 0.0;
        value = Apply(split.kind, left, value);
      }
      return value;
    }
  }
}

double EvaluateText(std::string_view text, int depth) {
  if (gStatus != kEvalOk) return 0.0;
  if (depth > kMaxDepth) {
    gStatus = kEvalUnbalanced;
    return 0.0;
  }
  Split split;
  if (!SplitExpression(text, &split)) return 0.0;
  double value = ComputeItems(split, depth);
  return gStatus == kEvalOk ? value : 0.0;
}

}  // namespace

int Evaluate(const char* text, double* value) {
  gStatus = kEvalOk;
  std::string_view t = text ? std::string_view(text) : std::string_view();
  double v = 0.0;
  if (NestedTooDeep(t))
    gStatus = kEvalUnbalanced;
  else
    v = EvaluateText(t, 0);
  if (value) *value = gStatus == kEvalOk ? v : 0.0;
  return gStatus;
}

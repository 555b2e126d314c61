/*
 * Conditions and operands are rendered by appending to one string that is passed down the
 * recursion. Operands cannot fail: a missing or unknown part just adds no text. Conditions can,
 * and the first failure travels up unchanged while conditionSource drops the text built so far.
 */
#include "decompiler/conditions.h"

#include "decompiler/values.h"
#include "support/quote.h"
#include "support/strings.h"

namespace decompiler {
namespace {

// Both functions recurse once per nesting level of the document, which the
// JSON reader has already bounded (json::kMaxDepth).

void appendOperand(std::string& out, const json::Value& operand);

void appendAggregate(std::string& out, std::string_view name, const json::Value& operand) {
  out += name;
  out += '(';
  const std::optional<json::Value> args = operand.Find("args");
  if (args && args->IsArray()) {
    bool first = true;
    for (std::size_t i = 0; i < args->size(); ++i) {
      const json::Value arg = (*args)[i];
      // The separator depends on first, not on i, so a skipped item leaves no stray comma: TRUST,
      // null, affection mia gives "TRUST, affection.mia".
      if (!arg.IsObject()) continue;
      if (!first) out += ", ";
      first = false;
      appendOperand(out, arg);
    }
  }
  out += ')';
}

void appendOperand(std::string& out, const json::Value& operand) {
  const std::string_view kind = stringValue(operand, "kind");
  if (kind == "literal") {
    out += std::to_string(numberOrZero(operand, "value"));
  } else if (kind == "value") {
    out += stringValue(operand, "name");
  } else if (kind == "affection") {
    out += "affection.";
    out += stringValue(operand, "char");
  } else if (kind == "max") {
    appendAggregate(out, "MAX", operand);
  } else if (kind == "min") {
    appendAggregate(out, "MIN", operand);
  }
}

support::Status appendCondition(std::string& out, const json::Value& condition) {
  if (!condition.IsObject()) return support::Fail("condition is not an object");
  const std::string_view type = stringValue(condition, "type");
  if (type == "flag") {
    out += stringValue(condition, "name");
  } else if (type == "check") {
    out += "check.";
    out += stringValue(condition, "result");
  } else if (type == "choice") {
    out += stringValue(condition, "option");
    out += '.';
    out += stringValue(condition, "result");
  } else if (type == "comparison") {
    const std::optional<json::Value> left = condition.Find("left");
    // Both sides are checked before either is written. An operand object of unknown kind passes
    // and leaves a gap, as in "MIN() == ".
    if (!left || !left->IsObject()) {
      return support::Fail("comparison condition has no left operand");
    }
    const std::optional<json::Value> right = condition.Find("right");
    if (!right || !right->IsObject()) {
      return support::Fail("comparison condition has no right operand");
    }
    appendOperand(out, *left);
    out += ' ';
    out += stringValue(condition, "op");
    out += ' ';
    appendOperand(out, *right);
  } else if (type == "compound") {
    // Each compound brings its own parentheses, so grouping never rests on operator precedence: A
    // && with B || C on the right gives "(A && (B || C))".
    out += '(';
    const json::Value missing;  // a null value: "condition is not an object"
    // An absent side becomes the null value, so the recursive call reports it in the same way as a
    // side of the wrong type.
    if (auto left = appendCondition(out, condition.Find("left").value_or(missing)); !left) {
      return left;
    }
    out += ' ';
    out += stringValue(condition, "op");
    out += ' ';
    if (auto right = appendCondition(out, condition.Find("right").value_or(missing)); !right) {
      return right;
    }
    out += ')';
  } else {
    // Quoting shows control characters as escapes, so a tab in the type reads as \t in the
    // message.
    return support::Fail(support::Cat("unsupported condition type ", support::Quote(type)));
  }
  return {};
}

}  // namespace

support::Result<std::string> conditionSource(const json::Value& condition) {
  std::string out;
  if (auto status = appendCondition(out, condition); !status) {
    return support::Fail(status.error());
  }
  return out;
}

std::string operandSource(const json::Value& operand) {
  std::string out;
  appendOperand(out, operand);
  return out;
}

}  // namespace decompiler

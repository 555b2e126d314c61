// Checking one condition tree (of an @if or a gate route).
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ast/ast.h"
#include "validator/validator.h"
#include "validator/walk.h"

namespace validator {

// Checks condition trees (of @if statements and gate routes), appending to
// one error list. The work stack is kept between calls, so checking the
// conditions of a long body allocates only while the deepest one grows it.
class ConditionChecker {
 public:
  explicit ConditionChecker(std::vector<Error>& errors) : errors_(errors) {}

  // Appends the findings for condition (skipped when null) and everything
  // below it, parents before children, left before right.
  void Check(const ast::Condition* condition, CheckScope scope);

 private:
  struct OperandItem {
    const ast::ComparisonOperand* operand;
    std::string_view side;  // "left", "right" or "arg"
    const ast::Span* at;    // the comparison that holds the operand
  };
  using Item = std::variant<const ast::Condition*, OperandItem>;

  void Add(const ast::Span& at, std::string message);
  void Condition(const ast::Condition& condition, CheckScope scope);
  void Operand(const OperandItem& item);

  std::vector<Error>& errors_;
  std::vector<Item> stack_;
};

}  // namespace validator

/*
 * Walks one condition tree with an explicit stack and appends what it finds to the caller's error
 * list. Check pops one item at a time and hands it to Condition or Operand, which test that item
 * alone and push its children instead of calling each other. Children are pushed in reverse, so
 * they are popped in source order. The scope given to Check holds for the whole tree.
 */
#include "validator/conditions.h"

#include <string_view>
#include <variant>

#include "support/quote.h"
#include "support/strings.h"
#include "validator/rules.h"

namespace validator {
namespace {

using support::Cat;
using support::Quote;

constexpr std::string_view kInvalidCondition = "INVALID_CONDITION";

}  // namespace

// Own stack rather than recursion: conditions such as a long chain of "&&"
// or nested MAX(...) arguments may be arbitrarily deep.
void ConditionChecker::Check(const ast::Condition* root, CheckScope scope) {
  if (root != nullptr) stack_.push_back(root);
  while (!stack_.empty()) {
    // Copied out before the pop, because handling the item may push more and reallocate the stack.
    Item item = stack_.back();
    stack_.pop_back();
    if (const auto* condition = std::get_if<const ast::Condition*>(&item)) {
      Condition(**condition, scope);
    } else {
      Operand(std::get<OperandItem>(item));
    }
  }
}

// For findings under the general condition code; the two with codes of their own, for flag names
// and aggregate arguments, are pushed directly.
void ConditionChecker::Add(const ast::Span& at, std::string message) {
  errors_.push_back(Error{std::string(kInvalidCondition), std::move(message), at});
}

void ConditionChecker::Condition(const ast::Condition& condition, CheckScope scope) {
  switch (condition.kind) {
    case ast::ConditionKind::kFlag: {
      const auto& flag = ast::As<ast::FlagCondition>(condition);
      if (!IsValidAuthorSignalName(flag.Name)) {
        errors_.push_back(Error{"INVALID_SIGNAL_NAME",
                                Cat("@if flag ", Quote(flag.Name),
                                    ": author signal readers must use SCREAMING_SNAKE_CASE"),
                                flag.At});
      }
      return;
    }
    case ast::ConditionKind::kCheck: {
      const auto& check = ast::As<ast::CheckCondition>(condition);
      // The result name is tested even when the scope already rejects the check, so one condition
      // can give two findings.
      if (scope == CheckScope::kRejected) {
        Add(check.At, "check.success/check.fail is only valid inside a brave option body");
      }
      if (!Contains(kValidCheckResults, check.Result)) {
        Add(check.At, Cat("check condition result ", Quote(check.Result), " is invalid (must be ",
                          ast::ListAlternatives(kValidCheckResults), ")"));
      }
      return;
    }
    case ast::ConditionKind::kChoice: {
      const auto& choice = ast::As<ast::ChoiceCondition>(condition);
      if (!Contains(kValidChoiceResults, choice.Result)) {
        Add(choice.At,
            Cat("choice condition ", choice.Option, ".", choice.Result,
                " has invalid result (must be ", ast::ListAlternatives(kValidChoiceResults), ")"));
      }
      return;
    }
    case ast::ConditionKind::kComparison: {
      const auto& comparison = ast::As<ast::ComparisonCondition>(condition);
      if (!Contains(kValidComparisonOps, comparison.Op)) {
        Add(comparison.At, Cat("comparison has invalid operator ", Quote(comparison.Op)));
      }
      // Both operands are held by value in the tree, so neither can be
      // missing; the right one is pushed first to be checked last.
      stack_.push_back(OperandItem{&comparison.Right, "right", &comparison.At});
      stack_.push_back(OperandItem{&comparison.Left, "left", &comparison.At});
      return;
    }
    case ast::ConditionKind::kCompound: {
      const auto& compound = ast::As<ast::CompoundCondition>(condition);
      if (!Contains(kValidCompoundOps, compound.Op)) {
        Add(compound.At, Cat("compound condition has invalid operator ", Quote(compound.Op)));
      }
      // For (a && b) && c this pushes c, then a && b, which is popped next and pushes b, then a;
      // the leaves are thus checked as a, b, c. A missing side is skipped without a finding.
      if (compound.Right) stack_.push_back(compound.Right.get());
      if (compound.Left) stack_.push_back(compound.Left.get());
      return;
    }
  }
  // Each case above returns, so this is reached only by a kind that none of them names.
  Add(condition.At, "unknown condition type ast::Condition");
}

void ConditionChecker::Operand(const OperandItem& item) {
  const ast::ComparisonOperand& operand = *item.operand;
  if (!Contains(kValidOperandKinds, operand.Kind)) {
    Add(*item.at, Cat(item.side, " operand has unknown kind ", Quote(operand.Kind),
                      " (valid: ", ast::ListAll(kValidOperandKinds), ")"));
    return;
  }
  // A "literal" operand matches none of these branches and needs no further check.
  if (operand.Kind == "max" || operand.Kind == "min") {
    std::string_view name = operand.Kind == "max" ? "MAX" : "MIN";
    if (operand.Args.size() < 2) {
      errors_.push_back(Error{"AGGREGATE_TOO_FEW_ARGS",
                              Cat(item.side, " ", name, " aggregate requires at least 2 args, got ",
                                  operand.Args.size()),
                              *item.at});
    }
    // Too few arguments do not stop the ones present from being checked. For MAX(x, y, z) the
    // pushes are z, y, x, so x is popped first. Each keeps the position of the enclosing
    // comparison, since that is where operand errors are reported.
    for (auto it = operand.Args.rbegin(); it != operand.Args.rend(); ++it) {
      stack_.push_back(OperandItem{&*it, "arg", item.at});
    }
  } else if (operand.Kind == "value") {
    if (operand.Name.empty()) Add(*item.at, Cat(item.side, " value operand has empty name"));
  } else if (operand.Kind == "affection") {
    if (operand.Char.empty())
      Add(*item.at, Cat(item.side, " affection operand has empty character name"));
  }
}

}  // namespace validator

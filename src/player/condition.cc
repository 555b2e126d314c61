/*
 * Evaluates a condition or operand object of a story document against a StoryState. Control passes
 * through two stages: RecordCondition and RecordOperand decode one object into a record without
 * looking at the state, then condition and operand read that record to produce a bool or a double.
 * Nested objects stay raw in the record and are decoded when evaluation reaches them. The
 * recursion passes depth by value, so it measures one path, and objects by reference, so it sums
 * the whole walk. A decoding error waits in the record's status until the record is evaluated.
 */
#include "player/condition.h"

#include <array>
#include <limits>

#include "player/decode.h"
#include "player/record_cache.h"
#include "player/text.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace player {

using support::Cat;
using support::Fail;
using support::Result;

namespace {

// objects counts every condition and operand object read; records, when
// not null, holds the objects decoded before.
// link, when not null, is where the record of raw is kept once found.
Result<bool> condition(const std::optional<json::Value>& raw,
                       const RecordLink<ConditionRecord>* link, const StoryState& state, int depth,
                       std::size_t& objects, RecordCache* records);
Result<double> operand(const std::optional<json::Value>& raw, const RecordLink<OperandRecord>* link,
                       const StoryState& state, int depth, std::size_t& objects,
                       RecordCache* records);

support::Error TooDeep() {
  return support::Error(Cat("condition nests deeper than ", kMaxConditionDepth, " levels"));
}

// Names match exactly, case included, so "Flag" gives kOther. Decoding does not fail on that;
// condition reports the unknown type when it evaluates the record.
ConditionType ConditionTypeOf(std::string_view name) {
  if (name == "flag") return ConditionType::kFlag;
  if (name == "check") return ConditionType::kCheck;
  if (name == "choice") return ConditionType::kChoice;
  if (name == "compound") return ConditionType::kCompound;
  if (name == "comparison") return ConditionType::kComparison;
  return ConditionType::kOther;
}

// One table serves compounds and comparisons alike, so "&&" in a comparison decodes without error.
// It is condition that rejects an operator which does not fit the type.
ConditionOp ConditionOpOf(std::string_view name) {
  if (name == "&&") return ConditionOp::kAnd;
  if (name == "||") return ConditionOp::kOr;
  if (name == "<") return ConditionOp::kLess;
  if (name == ">") return ConditionOp::kGreater;
  if (name == "==") return ConditionOp::kEqual;
  if (name == ">=") return ConditionOp::kGreaterEqual;
  if (name == "!=") return ConditionOp::kNotEqual;
  if (name == "<=") return ConditionOp::kLessEqual;
  return ConditionOp::kOther;
}

OperandKind OperandKindOf(std::string_view name) {
  if (name == "literal") return OperandKind::kLiteral;
  if (name == "affection") return OperandKind::kAffection;
  if (name == "value") return OperandKind::kValue;
  if (name == "max") return OperandKind::kMax;
  if (name == "min") return OperandKind::kMin;
  return OperandKind::kOther;
}

Result<bool> condition(const std::optional<json::Value>& raw,
                       const RecordLink<ConditionRecord>* link, const StoryState& state, int depth,
                       std::size_t& objects, RecordCache* records) {
  // The outermost object is at depth 1, so exactly kMaxConditionDepth levels are accepted. The
  // test comes before any decoding, which keeps the recursion bounded whatever the document holds.
  if (depth > kMaxConditionDepth) return Fail(TooDeep());
  // Counted even when the record comes from the cache or turns out to hold an error, so the total
  // measures evaluation work rather than decoding work.
  ++objects;
  const ConditionRecord* linked = nullptr;
  if (link != nullptr && records != nullptr) {
    linked = link->Get([&] { return records->FindCondition(raw); });
  }
  // Made only when no record is linked: most evaluations find theirs.
  std::optional<ConditionRecord> scratch;
  // c may refer to scratch until the function returns, which is why scratch is declared outside
  // this expression.
  const ConditionRecord& c =
      linked != nullptr ? *linked : ConditionRecordOf(records, raw, scratch.emplace());
  if (!c.status) return Fail(c.status.error().Wrap("decode condition"));

  switch (c.type) {
    case ConditionType::kFlag: {
      // A flag that was never set counts as false. The lookup uses find because the state is const
      // and must not gain an entry by being read.
      const auto found = state.Flags.find(c.key);
      return found != state.Flags.end() && found->second;
    }
    case ConditionType::kCheck:
      // Without the emptiness test, a condition whose result is empty would hold whenever
      // LastCheck is empty too.
      return !state.LastCheck.empty() && state.LastCheck == c.result;
    case ConditionType::kChoice: {
      const auto found = state.Choices.find(c.key);
      if (found == state.Choices.end()) return false;
      // "any" accepts whatever outcome is stored, but only for a choice that has been made. With
      // "selected" stored, "any" and "selected" hold and "success" does not.
      return c.result == "any" || found->second == c.result;
    }
    case ConditionType::kCompound: {
      // The left side is evaluated before the operator is looked at, so an error on the left is
      // reported ahead of an unknown operator.
      auto left = condition(c.left, &c.leftCondition, state, depth + 1, objects, records);
      if (!left) return left;
      if (c.op == ConditionOp::kAnd) {
        // The right side is neither decoded nor counted once the left decides, so a right side of
        // 17 after a false left gives false, not an error.
        if (!*left) return false;
        return condition(c.right, &c.rightCondition, state, depth + 1, objects, records);
      }
      if (c.op == ConditionOp::kOr) {
        if (*left) return true;
        return condition(c.right, &c.rightCondition, state, depth + 1, objects, records);
      }
      return Fail(Cat("unknown compound operator ", support::Quote(c.opName)));
    }
    case ConditionType::kComparison: {
      // Both sides are evaluated, left first, before the operator is checked. Their depth
      // continues from this condition, so conditions and operands share one limit.
      auto left = operand(c.left, &c.leftOperand, state, depth + 1, objects, records);
      if (!left) return Fail(left.error());
      auto right = operand(c.right, &c.rightOperand, state, depth + 1, objects, records);
      if (!right) return Fail(right.error());
      const double l = *left;
      const double r = *right;
      switch (c.op) {
        case ConditionOp::kLess:
          return l < r;
        case ConditionOp::kGreater:
          return l > r;
        // Doubles are compared exactly: a variable raised by 0.1 and then by 0.2 is not equal to
        // the literal 0.3.
        case ConditionOp::kEqual:
          return l == r;
        case ConditionOp::kGreaterEqual:
          return l >= r;
        case ConditionOp::kNotEqual:
          return l != r;
        case ConditionOp::kLessEqual:
          return l <= r;
        case ConditionOp::kAnd:
        case ConditionOp::kOr:
        case ConditionOp::kOther:
          break;
      }
      return Fail(Cat("unknown comparison operator ", support::Quote(c.opName)));
    }
    case ConditionType::kOther:
      break;
  }
  return Fail(Cat("unknown condition type ", support::Quote(c.typeName)));
}

// Looks a value up in a fixed order: the built-in account fields, the attributes, then the story
// variables. While EvalAccount is set, fields and attributes come from that snapshot, but
// variables are still read live.
Result<double> accountValue(const OperandRecord& o, const StoryState& state) {
  const AccountSnapshot* frozen = state.EvalAccount ? &*state.EvalAccount : nullptr;
  switch (o.account) {
    case AccountValue::kSan:
      return static_cast<double>(frozen ? frozen->SAN : state.Account.SAN);
    case AccountValue::kLevel:
      return static_cast<double>(frozen ? frozen->Level : state.Account.Level);
    case AccountValue::kXp:
      return static_cast<double>(frozen ? frozen->XP : state.Account.XP);
    case AccountValue::kOther:
      break;
  }
  // Attribute names are normalised as every other name is.
  const std::string& name = o.key;
  const auto& attributes = frozen ? frozen->Attributes : state.Account.Attributes;
  // An attribute hides a variable of the same name: with attribute CHARM at 15, a variable CHARM
  // at 3 is not read.
  if (const auto found = attributes.find(name); found != attributes.end()) {
    return static_cast<double>(found->second);
  }
  const auto value = state.Ints.find(name);
  if (value != state.Ints.end()) return value->second;
  // A name can be known without having a value, as applyIntSignal leaves it when the signal has no
  // operator. It reads as 0 instead of failing as unknown.
  if (state.IntNames.contains(name)) return 0.0;
  return Fail(
      Cat("unknown account value ", support::Quote(o.name), "; provide --attr ", name, "=N"));
}

Result<double> operand(const std::optional<json::Value>& raw, const RecordLink<OperandRecord>* link,
                       const StoryState& state, int depth, std::size_t& objects,
                       RecordCache* records) {
  if (depth > kMaxConditionDepth) return Fail(TooDeep());
  ++objects;
  const OperandRecord* linked = nullptr;
  if (link != nullptr && records != nullptr) {
    linked = link->Get([&] { return records->FindOperand(raw); });
  }
  std::optional<OperandRecord> scratch;  // as for conditions
  const OperandRecord& o =
      linked != nullptr ? *linked : OperandRecordOf(records, raw, scratch.emplace());
  if (!o.status) return Fail(o.status.error().Wrap("decode operand"));

  switch (o.kind) {
    case OperandKind::kLiteral:
      return o.value;
    case OperandKind::kAffection: {
      const auto found = state.Affection.find(o.key);
      // A character with no entry yet has affection 0, so comparisons work before the first
      // affection step.
      return found == state.Affection.end() ? 0.0 : found->second;
    }
    case OperandKind::kValue:
      return accountValue(o, state);
    case OperandKind::kMax:
    case OperandKind::kMin: {
      // Must come before the loop, which would otherwise return the infinity it starts from.
      if (o.args.empty()) return Fail(Cat(o.kindName, " operand has no args"));
      const bool is_max = o.kind == OperandKind::kMax;
      // Starting from the infinity that loses every comparison lets the first argument replace it.
      // For max over 3, 7, 5, best goes from minus infinity to 3, then 7, and stays 7.
      double best = is_max ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i < o.args.size(); ++i) {
        // Arguments have no link of their own and go through records alone. Siblings share one
        // depth, so a long list does not use up the limit, and the first failing argument ends the
        // loop.
        auto value = operand(o.args[i], nullptr, state, depth + 1, objects, records);
        if (!value) return value;
        best = is_max ? std::max(best, *value) : std::min(best, *value);
      }
      return best;
    }
    case OperandKind::kOther:
      break;
  }
  return Fail(Cat("unknown operand kind ", support::Quote(o.kindName)));
}

}  // namespace

ConditionRecord RecordCondition(const std::optional<json::Value>& raw) {
  ConditionRecord decoded;
  // Moves decoded out, so each caller has to return the result at once and not touch decoded
  // again.
  const auto failed = [&](const support::Error& error) {
    decoded.status = Fail(error);
    return std::move(decoded);
  };
  if (!raw) return failed(support::Error("no value"));
  if (auto s = ExpectObject(*raw); !s) return failed(s.error());
  // The order matters: the first five keys pair up with strings below, and left and right are
  // taken from positions 5 and 6.
  static constexpr std::array<std::string_view, 7> kKeys = {"type", "option", "result", "name",
                                                            "op",   "left",   "right"};
  std::array<std::optional<json::Value>, kKeys.size()> found;
  static const KeySet kKeySet(kKeys);
  SelectMembers(*raw, kKeySet, found);
  std::string_view option;
  std::string_view name;
  std::string_view* strings[] = {&decoded.typeName, &option, &decoded.result, &name,
                                 &decoded.opName};
  // Every string member is read whatever the type, so a name of 5 fails a check condition too,
  // although only flags use the name. Absent members are no error.
  for (std::size_t i = 0; i < 5; ++i) {
    if (auto s = ReadStringView(kKeys[i], found[i], *strings[i]); !s) return failed(s.error());
  }
  decoded.left = found[5];
  decoded.right = found[6];
  decoded.type = ConditionTypeOf(decoded.typeName);
  decoded.op = ConditionOpOf(decoded.opName);
  // The key is normalised once here so that evaluation is a plain lookup: "  met_ann " finds the
  // flag MET_ANN.
  if (decoded.type == ConditionType::kFlag) decoded.key = Normal(name);
  if (decoded.type == ConditionType::kChoice) decoded.key = Normal(option);
  return decoded;
}

OperandRecord RecordOperand(const std::optional<json::Value>& raw) {
  OperandRecord decoded;
  const auto failed = [&](const support::Error& error) {
    decoded.status = Fail(error);
    return std::move(decoded);
  };
  if (!raw) return failed(support::Error("no value"));
  if (auto s = ExpectObject(*raw); !s) return failed(s.error());
  static constexpr std::array<std::string_view, 5> kKeys = {"kind", "value", "char", "name",
                                                            "args"};
  std::array<std::optional<json::Value>, kKeys.size()> found;
  static const KeySet kKeySet(kKeys);
  SelectMembers(*raw, kKeySet, found);
  std::string_view character;
  if (auto s = ReadStringView(kKeys[0], found[0], decoded.kindName); !s) return failed(s.error());
  if (auto s = ReadReal(kKeys[1], found[1], decoded.value); !s) return failed(s.error());
  if (auto s = ReadStringView(kKeys[2], found[2], character); !s) return failed(s.error());
  if (auto s = ReadStringView(kKeys[3], found[3], decoded.name); !s) return failed(s.error());
  if (auto s = ReadRawList(kKeys[4], found[4], decoded.args); !s) return failed(s.error());
  decoded.kind = OperandKindOf(decoded.kindName);
  // Lower-cased but not trimmed: "Mia" finds mia, while " Mia" finds nothing and reads as 0.
  if (decoded.kind == OperandKind::kAffection) decoded.key = support::ToLower(character);
  if (decoded.kind == OperandKind::kValue) {
    const std::string lower = support::ToLower(decoded.name);
    if (lower == "san") {
      decoded.account = AccountValue::kSan;
    } else if (lower == "level") {
      decoded.account = AccountValue::kLevel;
    } else if (lower == "xp") {
      decoded.account = AccountValue::kXp;
    }
    // Filled for every value operand, but accountValue uses it only when account stayed kOther.
    decoded.key = NormalAttribute(decoded.name);
  }
  return decoded;
}

Result<bool> EvaluateCondition(const std::optional<json::Value>& raw, const StoryState& state) {
  std::size_t objects = 0;
  return condition(raw, nullptr, state, 1, objects, nullptr);
}

Result<bool> EvaluateCondition(const std::optional<json::Value>& raw, const StoryState& state,
                               std::size_t& objects, RecordCache* records,
                               const RecordLink<ConditionRecord>* link) {
  // objects is not reset here, so a caller can add up the work of many evaluations in one counter.
  return condition(raw, link, state, 1, objects, records);
}

Result<double> EvaluateOperand(const std::optional<json::Value>& raw, const StoryState& state) {
  std::size_t objects = 0;
  return operand(raw, nullptr, state, 1, objects, nullptr);
}

}  // namespace player

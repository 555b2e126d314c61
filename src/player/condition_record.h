// Conditions and operands as records: what evaluating one object of a
// condition reads, decoded once per bundle (see RecordCache) so that an if
// step or a gate reached again is evaluated without reading its JSON again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "player/record_link.h"
#include "player/step.h"
#include "support/result.h"

namespace player {

enum class ConditionType : std::uint8_t { kFlag, kCheck, kChoice, kCompound, kComparison, kOther };
enum class ConditionOp : std::uint8_t {
  kAnd,
  kOr,
  kLess,
  kGreater,
  kEqual,
  kGreaterEqual,
  kNotEqual,
  kLessEqual,
  kOther,
};

// Strings are views into the story document, which outlives the record.
struct OperandRecord;

struct ConditionRecord {
  support::Status status;  // a decoding error, reported at every evaluation
  ConditionType type = ConditionType::kOther;
  ConditionOp op = ConditionOp::kOther;
  std::string_view typeName;
  std::string_view opName;
  std::string_view result;
  std::string key;  // the normalised flag name (flag) or option id (choice)
  std::optional<json::Value> left;
  std::optional<json::Value> right;
  // The records left and right decode to: conditions of a compound,
  // operands of a comparison.
  RecordLink<ConditionRecord> leftCondition;
  RecordLink<ConditionRecord> rightCondition;
  RecordLink<OperandRecord> leftOperand;
  RecordLink<OperandRecord> rightOperand;
};

enum class OperandKind : std::uint8_t { kLiteral, kAffection, kValue, kMax, kMin, kOther };
// The account values a value operand names before attributes and variables.
enum class AccountValue : std::uint8_t { kSan, kLevel, kXp, kOther };

struct OperandRecord {
  support::Status status;  // as for conditions
  OperandKind kind = OperandKind::kOther;
  AccountValue account = AccountValue::kOther;
  std::string_view kindName;
  std::string_view name;
  double value = 0;
  std::string key;  // the lower-cased character (affection) or normalised name (value)
  RawList args;
};

// raw is absent when a condition or operand key is missing, which decodes
// as the error "no value".
[[nodiscard]] ConditionRecord RecordCondition(const std::optional<json::Value>& raw);
[[nodiscard]] OperandRecord RecordOperand(const std::optional<json::Value>& raw);

}  // namespace player

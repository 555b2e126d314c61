// Condition and operand evaluation for if steps and episode gates.
//
// Both decode the raw JSON at the moment of evaluation and only read the
// story state.
#pragma once

#include <cstddef>
#include <optional>

#include "json/reader.h"
#include "player/record_link.h"
#include "player/state.h"
#include "support/nesting.h"
#include "support/result.h"

namespace player {

class RecordCache;       // record_cache.h
struct ConditionRecord;  // condition_record.h

// Compounds, comparisons and max/min operands nest; evaluation recurses
// along them as deep as any compiled story does, and stops with an error on
// a hand-written document that goes deeper.
inline constexpr int kMaxConditionDepth = static_cast<int>(support::kMaxConditionDepth);

// raw is absent when the condition key is missing (a decoding error);
// JSON null reads as a condition with an empty type.
[[nodiscard]] support::Result<bool> EvaluateCondition(const std::optional<json::Value>& raw,
                                                      const StoryState& state);
// The same, adding to objects the number of condition and operand objects
// read: a walk that evaluates one huge condition over and over bounds its
// work with it. records, when not null, is the bundle's cache of the
// objects decoded before (the result is the same either way), and link,
// when not null, where the record of raw is kept once found.
[[nodiscard]] support::Result<bool> EvaluateCondition(
    const std::optional<json::Value>& raw, const StoryState& state, std::size_t& objects,
    RecordCache* records = nullptr, const RecordLink<ConditionRecord>* link = nullptr);
[[nodiscard]] support::Result<double> EvaluateOperand(const std::optional<json::Value>& raw,
                                                      const StoryState& state);

}  // namespace player

#include "player/condition.h"

#include <array>
#include <limits>

#include "player/decode.h"
#include "player/text.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace player {

using support::Cat;
using support::Fail;
using support::Result;

namespace {

// objects counts every condition and operand object read.
Result<bool> condition(const std::optional<json::Value>& raw, const StoryState& state, int depth,
                       std::size_t& objects);
Result<double> operand(const std::optional<json::Value>& raw, const StoryState& state, int depth,
                       std::size_t& objects);

support::Error TooDeep() {
  return support::Error(Cat("condition nests deeper than ", kMaxConditionDepth, " levels"));
}

// Views into the story document, which outlives every evaluation: copying
// the strings cost an allocation per condition read.
struct Condition {
  std::string_view Type, Option, Result, Name, Op;
  std::optional<json::Value> Left, Right;
};

support::Result<Condition> decodeCondition(const std::optional<json::Value>& raw) {
  if (!raw) return Fail("no value");
  if (auto s = ExpectObject(*raw); !s) return Fail(s.error());
  static constexpr std::array<std::string_view, 7> kKeys = {"type", "option", "result", "name",
                                                            "op",   "left",   "right"};
  std::array<std::optional<json::Value>, kKeys.size()> found;
  static const KeySet kKeySet(kKeys);
  SelectMembers(*raw, kKeySet, found);
  Condition decoded;
  std::string_view* strings[] = {&decoded.Type, &decoded.Option, &decoded.Result, &decoded.Name,
                                 &decoded.Op};
  for (std::size_t i = 0; i < 5; ++i) {
    if (auto s = ReadStringView(kKeys[i], found[i], *strings[i]); !s) return Fail(s.error());
  }
  decoded.Left = found[5];
  decoded.Right = found[6];
  return decoded;
}

struct Operand {
  std::string_view Kind, Char, Name;  // views, as in Condition
  double Value = 0;
  RawList Args;
};

support::Result<Operand> decodeOperand(const std::optional<json::Value>& raw) {
  if (!raw) return Fail("no value");
  if (auto s = ExpectObject(*raw); !s) return Fail(s.error());
  static constexpr std::array<std::string_view, 5> kKeys = {"kind", "value", "char", "name",
                                                            "args"};
  std::array<std::optional<json::Value>, kKeys.size()> found;
  static const KeySet kKeySet(kKeys);
  SelectMembers(*raw, kKeySet, found);
  Operand decoded;
  if (auto s = ReadStringView(kKeys[0], found[0], decoded.Kind); !s) return Fail(s.error());
  if (auto s = ReadReal(kKeys[1], found[1], decoded.Value); !s) return Fail(s.error());
  if (auto s = ReadStringView(kKeys[2], found[2], decoded.Char); !s) return Fail(s.error());
  if (auto s = ReadStringView(kKeys[3], found[3], decoded.Name); !s) return Fail(s.error());
  if (auto s = ReadRawList(kKeys[4], found[4], decoded.Args); !s) return Fail(s.error());
  return decoded;
}

Result<bool> condition(const std::optional<json::Value>& raw, const StoryState& state, int depth,
                       std::size_t& objects) {
  if (depth > kMaxConditionDepth) return Fail(TooDeep());
  ++objects;
  auto decoded = decodeCondition(raw);
  if (!decoded) return Fail(decoded.error().Wrap("decode condition"));
  const Condition& c = *decoded;

  if (c.Type == "flag") {
    const auto found = state.Flags.find(Normal(c.Name));
    return found != state.Flags.end() && found->second;
  }
  if (c.Type == "check") return !state.LastCheck.empty() && state.LastCheck == c.Result;
  if (c.Type == "choice") {
    const auto found = state.Choices.find(Normal(c.Option));
    if (found == state.Choices.end()) return false;
    return c.Result == "any" || found->second == c.Result;
  }
  if (c.Type == "compound") {
    auto left = condition(c.Left, state, depth + 1, objects);
    if (!left) return left;
    if (c.Op == "&&") {
      if (!*left) return false;
      return condition(c.Right, state, depth + 1, objects);
    }
    if (c.Op == "||") {
      if (*left) return true;
      return condition(c.Right, state, depth + 1, objects);
    }
    return Fail(Cat("unknown compound operator ", support::Quote(c.Op)));
  }
  if (c.Type == "comparison") {
    auto left = operand(c.Left, state, depth + 1, objects);
    if (!left) return Fail(left.error());
    auto right = operand(c.Right, state, depth + 1, objects);
    if (!right) return Fail(right.error());
    const double l = *left;
    const double r = *right;
    if (c.Op == "<") return l < r;
    if (c.Op == ">") return l > r;
    if (c.Op == "==") return l == r;
    if (c.Op == ">=") return l >= r;
    if (c.Op == "!=") return l != r;
    if (c.Op == "<=") return l <= r;
    return Fail(Cat("unknown comparison operator ", support::Quote(c.Op)));
  }
  return Fail(Cat("unknown condition type ", support::Quote(c.Type)));
}

Result<double> accountValue(const Operand& o, const StoryState& state) {
  const AccountSnapshot* frozen = state.EvalAccount ? &*state.EvalAccount : nullptr;
  const std::string lower = support::ToLower(o.Name);
  if (lower == "san") return static_cast<double>(frozen ? frozen->SAN : state.Account.SAN);
  if (lower == "level") return static_cast<double>(frozen ? frozen->Level : state.Account.Level);
  if (lower == "xp") return static_cast<double>(frozen ? frozen->XP : state.Account.XP);

  const std::string attribute = NormalAttribute(o.Name);
  const auto& attributes = frozen ? frozen->Attributes : state.Account.Attributes;
  if (const auto found = attributes.find(attribute); found != attributes.end()) {
    return static_cast<double>(found->second);
  }
  const std::string name = Normal(o.Name);
  const auto value = state.Ints.find(name);
  if (value != state.Ints.end()) return value->second;
  if (state.IntNames.contains(name)) return 0.0;
  return Fail(
      Cat("unknown account value ", support::Quote(o.Name), "; provide --attr ", name, "=N"));
}

Result<double> operand(const std::optional<json::Value>& raw, const StoryState& state, int depth,
                       std::size_t& objects) {
  if (depth > kMaxConditionDepth) return Fail(TooDeep());
  ++objects;
  auto decoded = decodeOperand(raw);
  if (!decoded) return Fail(decoded.error().Wrap("decode operand"));
  const Operand& o = *decoded;

  if (o.Kind == "literal") return o.Value;
  if (o.Kind == "affection") {
    const auto found = state.Affection.find(support::ToLower(o.Char));
    return found == state.Affection.end() ? 0.0 : found->second;
  }
  if (o.Kind == "value") return accountValue(o, state);
  if (o.Kind == "max" || o.Kind == "min") {
    if (o.Args.empty()) return Fail(Cat(o.Kind, " operand has no args"));
    const bool is_max = o.Kind == "max";
    double best =
        is_max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < o.Args.size(); ++i) {
      auto value = operand(o.Args[i], state, depth + 1, objects);
      if (!value) return value;
      best = is_max ? std::max(best, *value) : std::min(best, *value);
    }
    return best;
  }
  return Fail(Cat("unknown operand kind ", support::Quote(o.Kind)));
}

}  // namespace

Result<bool> EvaluateCondition(const std::optional<json::Value>& raw, const StoryState& state) {
  std::size_t objects = 0;
  return condition(raw, state, 1, objects);
}

Result<bool> EvaluateCondition(const std::optional<json::Value>& raw, const StoryState& state,
                               std::size_t& objects) {
  return condition(raw, state, 1, objects);
}

Result<double> EvaluateOperand(const std::optional<json::Value>& raw, const StoryState& state) {
  std::size_t objects = 0;
  return operand(raw, state, 1, objects);
}

}  // namespace player

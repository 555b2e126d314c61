// The command-line flag parser of talewick-eval's commands.
//
// Written here rather than taken from a library because its syntax and its
// listing are a fixed contract that scripts and the IDE rely on: one or two
// leading dashes, the value after "=" or as the next argument, parsing
// stopping at the first non-flag or after "--", and the exact "Usage of
// <set>:" listing with its layout and defaults.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace talewick {

// The value behind one flag: Set takes one occurrence's text, String gives
// the current value as text (used for the default shown in the listing).
class FlagValue {
 public:
  virtual ~FlagValue() = default;
  [[nodiscard]] virtual support::Status Set(std::string_view text) = 0;
  [[nodiscard]] virtual std::string String() const = 0;
};

// What the listing calls a flag's value: "string", "int" or "value"; a
// switch (kBool) shows none and takes no next argument: "-name" alone sets
// it, "-name=false" clears it.
enum class FlagKind { kString, kInt, kValue, kBool };

// The error text of "-h" and "-help" when no such flag is defined.
inline constexpr std::string_view kHelpRequested = "flag: help requested";

[[nodiscard]] bool IsHelpRequested(const support::Error& error);

// A decimal, 0x, 0o or 0b integer (a leading 0 alone means octal, "_" may
// separate digits), as the flag syntax reads integers. Fails with "parse
// error" or "value out of range".
[[nodiscard]] support::Result<std::int64_t> ParseFlagInteger(std::string_view text);

class FlagSet {
 public:
  // Problems and listings are written to `output`.
  FlagSet(std::string name, std::ostream& output) : name_(std::move(name)), output_(output) {}

  void StringVar(std::string* target, std::string name, std::string default_value,
                 std::string usage);
  void Int64Var(std::int64_t* target, std::string name, std::int64_t default_value,
                std::string usage);
  void BoolVar(bool* target, std::string name, bool default_value, std::string usage);
  // A flag with a value of its own kind ("value" in the listing); it is
  // called once per occurrence, so it may accumulate.
  void Var(std::unique_ptr<FlagValue> value, std::string name, std::string usage);

  // Parses flags up to the first non-flag argument or "--". On a problem it
  // writes a line about it and the listing to the output and returns the
  // problem; "-h" and "-help" write the listing and return kHelpRequested.
  [[nodiscard]] support::Status Parse(std::span<const std::string> arguments);

  // The arguments left after the flags.
  const std::vector<std::string>& Args() const { return remaining_; }

  // "Usage of <name>:" and then every flag in name order.
  void PrintUsage() const;
  void PrintDefaults() const;

 private:
  struct Flag {
    std::unique_ptr<FlagValue> value;
    FlagKind kind = FlagKind::kValue;
    std::string usage;
    std::string default_text;
  };

  void Define(std::string name, std::unique_ptr<FlagValue> value, FlagKind kind, std::string usage);
  support::Status Failure(std::string message) const;

  std::string name_;
  std::ostream& output_;
  std::map<std::string, Flag> flags_;  // ordered: the listing is sorted by name
  std::vector<std::string> remaining_;
};

}  // namespace talewick

// The flag scanner of the commands that take named options with values
// (graph, stats): "--name value" pairs, bare switches and positional
// arguments. Unlike the fixed scanner of compile, validate, decompile and
// fix, an unknown flag or a missing value is an error here.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace dsc {

struct FlagDeclaration {
  std::string_view name;  // with its dashes: "--format", "-o"
  bool takesValue = true;
};

struct NamedFlags {
  std::vector<std::string> positionals;
  std::map<std::string, std::string, std::less<>> values;  // the last value wins
  std::vector<std::string> switches;

  std::string_view Value(std::string_view name, std::string_view fallback = {}) const;
  bool Has(std::string_view name) const;
};

[[nodiscard]] support::Result<NamedFlags> ScanNamedFlags(std::span<const std::string> args,
                                                         std::span<const FlagDeclaration> declared);

// The value of a flag that must be one of choices; "" stands for the first.
[[nodiscard]] support::Result<std::string> OneOf(const NamedFlags& flags, std::string_view name,
                                                 std::span<const std::string_view> choices);

}  // namespace dsc

// Option values shared by the play and session commands.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flags.h"

namespace talewick {

// The environment variable naming the compiler when --dsc is not given.
inline constexpr std::string_view kCompilerEnvironment = "REDUZOZEZO_COMPILER_BINARY";

// The variable's value trimmed of white space, or fallback when that is empty.
[[nodiscard]] std::string envOr(std::string_view name, std::string_view fallback);

// The default of --dsc: the environment variable, else "dsc" on the search path.
[[nodiscard]] std::string DefaultCompilerBinary();

// The handler of a repeatable NAME=VALUE attribute flag over `attributes`.
// Names are kept trimmed, letter case as typed; values must be 0 to 24.
[[nodiscard]] std::unique_ptr<FlagValue> attrFlag(std::map<std::string, std::int64_t>* attributes);

// A repeatable text flag; every value is kept unchanged, in order, but a
// blank one is refused.
[[nodiscard]] std::unique_ptr<FlagValue> addressListFlag(std::vector<std::string>* addresses);

// The lexical clean form of a path: duplicate separators, "." elements,
// ".." elements after a name and trailing separators removed, with no file
// system access ("" becomes ".").
[[nodiscard]] std::string CleanPath(std::string_view path);

}  // namespace talewick

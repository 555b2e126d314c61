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
[[nodiscard]] std::string EnvironmentOr(std::string_view name, std::string_view fallback);

// The default of --dsc: the environment variable, else "dsc" on the search path.
[[nodiscard]] std::string DefaultCompilerBinary();

// The handler of a repeatable NAME=VALUE attribute flag over `attributes`.
// Names are kept trimmed, letter case as typed; values must be 0 to 24.
[[nodiscard]] std::unique_ptr<FlagValue> AttributeFlag(
    std::map<std::string, std::int64_t>* attributes);

// A repeatable text flag; every value is kept unchanged, in order, but a
// blank one is refused.
[[nodiscard]] std::unique_ptr<FlagValue> AddressListFlag(std::vector<std::string>* addresses);

// How a command prints what it shows: as terminal text or as JSON.
enum class OutputFormat { kText, kJSON };

// The handler of --format over `format`: "text" or "json".
[[nodiscard]] std::unique_ptr<FlagValue> FormatFlag(OutputFormat* format);

// The two commands that start a player from a story address.
enum class StoryCommand { kPlay, kSessionStart };

// The flags both commands take: what compiles a source story and how its
// player starts.
struct StoryOptions {
  std::string assets;
  std::string compiler_binary;
  std::string start;
  std::int64_t seed = 42;
  std::map<std::string, std::int64_t> attributes;
};

// Declares --assets, --dsc, --start, --seed and --attr over `options`.
void DeclareStoryFlags(FlagSet& flags, StoryOptions& options, StoryCommand command);

// The lexical clean form of a path: duplicate separators, "." elements,
// ".." elements after a name and trailing separators removed, with no file
// system access ("" becomes ".").
[[nodiscard]] std::string CleanPath(std::string_view path);

}  // namespace talewick

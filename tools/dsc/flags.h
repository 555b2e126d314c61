// The argument scanner shared by every dsc command.
//
// Hand-written rather than a flag library: the accepted syntax is fixed and
// unusual. Flags are recognised only as separate arguments equal to the
// flag ("-o=x" is a positional argument), the value after "-o", "-j" or
// "--assets" is taken whatever it looks like, and every command scans the
// same way and simply ignores the options it does not use.
#pragma once

#include <span>
#include <string>

namespace dsc {

// "--check" is a flag only for fix; the other commands see it as an
// ordinary positional argument.
enum class CheckFlag { kPositional, kRecognised };

struct CommandOptions {
  std::string Target;      // first non-empty positional argument
  std::string AssetsPath;  // value after "--assets"; the last one wins
  std::string OutputPath;  // value after "-o"; the last one wins
  std::string Jobs;        // value after "-j"; the last one wins
  bool CheckOnly = false;  // "--check" appeared (with CheckFlag::kRecognised)
};

[[nodiscard]] CommandOptions ParseFlags(std::span<const std::string> arguments,
                                        CheckFlag check = CheckFlag::kPositional);

}  // namespace dsc

// The text-level fixer: repairs common authoring mistakes and legacy syntax
// in Dusk Script source and lists the problems it cannot repair.
//
// It never parses. Every repair is a line-local prefix test, scan or regular
// expression, so it also works on sources that the parser rejects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fixer {

struct FixResult {
  std::string Fixed;                // the repaired source, lines joined with "\n"
  std::vector<std::string> Fixes;   // one message per repair, in the order made
  std::vector<std::string> Errors;  // problems left in the repaired text
};

// A pure function of its input: never fails, never touches files. Problems
// come back as Errors entries; the caller decides what they mean.
[[nodiscard]] FixResult Fix(std::string_view input);

}  // namespace fixer

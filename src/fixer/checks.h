// The problems the fixer reports but does not repair.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fixer {

// Runs the checks on the repaired text in their fixed order: missing gate,
// brave options without a check, duplicate option IDs, old-format syntax.
[[nodiscard]] std::vector<std::string> checkErrors(std::string_view fixed);

}  // namespace fixer

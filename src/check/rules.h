// Every code that `dsc check` reports, with a one-line summary for tools
// that list rules (SARIF).
#pragma once

#include <string_view>

namespace check {

struct Rule {
  std::string_view Code;
  std::string_view Summary;
};

// The summary of a code; an empty text for a code this table lacks.
[[nodiscard]] std::string_view RuleSummary(std::string_view code);

}  // namespace check

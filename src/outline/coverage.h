// Reading an explorer report (`talewick-eval explore --report`) for a graph
// with coverage.
#pragma once

#include <string_view>

#include "outline/graph.h"
#include "support/result.h"

namespace outline {

// A random-mode report's counts: "visits" [{"episode_id", "count"}],
// "transitions" [{"from", "to", "count"}], "choices" [{"episode_id",
// "option_id", "count"}] and "endings" [{"episode_id", "end_type",
// "count"}]. Without "visits" (an exhaustive search), what no path reached:
// "unreached" options, and episodes of "coverage"."episodes" with steps but
// none reached; nothing when "exhausted" is false, since a cut-off search
// claims nothing. Other keys are ignored.
[[nodiscard]] support::Result<Coverage> ReadCoverage(std::string_view report);

}  // namespace outline

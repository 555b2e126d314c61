// Reading the counts of an explorer report (`talewick-eval explore
// --report`) for a graph with coverage.
#pragma once

#include <string_view>

#include "outline/graph.h"
#include "support/result.h"

namespace outline {

// Reads "episodes" [{"episode_id", "visits"}], "transitions" [{"from",
// "to", "count"}], "endings" [{"episode_id", "end_type", "count"}] and
// "options" [{"episode_id", "option_id", "count"}]; other keys are ignored.
[[nodiscard]] support::Result<Coverage> ReadCoverage(std::string_view report);

}  // namespace outline

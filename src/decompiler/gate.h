// The routing gate at the end of an episode.
#pragma once

#include <string>
#include <vector>

#include "decompiler/source_writer.h"
#include "json/reader.h"
#include "support/result.h"

namespace decompiler {

// One route of a flattened gate chain.
struct GateRoute {
  std::string condition;  // source text; empty for an unconditional route
  std::string nextTarget;
  std::string endType;
};

// Follows the chain of route objects from its head: each conditional route
// continues with its "else"; the first unconditional one ends the chain.
[[nodiscard]] support::Result<std::vector<GateRoute>> flattenGate(const json::Value& gate);

// Writes "@gate { ... }" at indent, routes as "@if (...):", "@else @if (...):"
// and "@else:" with their leaf one level deeper.
void writeGate(SourceWriter& out, const std::vector<GateRoute>& routes, int indent);

}  // namespace decompiler

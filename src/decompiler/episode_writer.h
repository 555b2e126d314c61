// Source text of one EpisodeJSON episode object.
#pragma once

#include <string>
#include <vector>

#include "decompiler/mapping.h"
#include "decompiler/warning.h"
#include "json/reader.h"
#include "support/result.h"

namespace decompiler {

// What one Decompile run collects across its episodes.
struct RunState {
  std::vector<AssetRecord> records;
  std::vector<Warning> warnings;
};

// The episode as a source file: the "@episode" header, its steps at indent
// 1, the gate (or the ending written as a gate) and the closing "}".
// Structural problems that have no source form fail; values that are merely
// missing are written empty and left for the parser to report.
[[nodiscard]] support::Result<std::string> writeEpisode(const json::Value& episode,
                                                        RunState& state);

}  // namespace decompiler

// Rebuilds Dusk Script sources and an asset mapping file from EpisodeJSON.
//
// Reading is lenient (wrong-typed values read as empty, missing numbers as
// 0) so that as much as possible comes back; what has no source form either
// becomes a warning or, for structural problems, fails the whole run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decompiler/warning.h"
#include "support/result.h"

namespace decompiler {

struct EpisodeFile {
  std::string Name;    // suggested file name: one plain component ending ".ds.md"
  std::string Source;  // the source text
};

struct Result {
  std::vector<EpisodeFile> Episodes;  // in document order
  std::string Mapping;                // the asset mapping file text
  std::vector<Warning> Warnings;      // in the order raised
};

// Accepts one episode object, an array of them, or an object whose
// "episodes" is such an array; text after the first JSON value is ignored.
// On error nothing of the run is returned.
[[nodiscard]] support::Result<Result> Decompile(std::string_view data);

}  // namespace decompiler

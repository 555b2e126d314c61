// Diagnostics for a story: every syntax error, validation error, warning
// and story-wide finding of a set of in-memory documents, with positions.
//
// The documents make up one story in the order a directory compile walks
// them. Each document is parsed and validated on its own (in parallel);
// the story-wide checks then look at all of them together. The result is
// the same whatever the number of threads.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "check/diagnostic.h"
#include "emitter/asset_resolver.h"

namespace check {

struct Document {
  std::string Name;  // printed as the diagnostics' file
  std::string Text;  // the source bytes (UTF-8; invalid bytes read as U+FFFD)
};

struct CheckOptions {
  // With a mapping: every asset handle that it lacks is a MISSING_ASSET.
  const emitter::AssetResolver* Assets = nullptr;
  // Worker threads; 0 means one per core.
  unsigned Threads = 0;
};

// Sorted by document (in the given order), line and column; findings at
// one place keep the order in which the checks raise them.
[[nodiscard]] std::vector<Diagnostic> CheckStory(std::span<const Document> documents,
                                                 const CheckOptions& options);

enum class Strictness { kErrorsFail, kWarningsFail };

// Whether the findings fail the check: any error, or with kWarningsFail
// any finding at all.
[[nodiscard]] bool Fails(std::span<const Diagnostic> diagnostics, Strictness strictness);

}  // namespace check

// The checks that look at the episodes of a story together: the same id
// twice, gates to no episode, episodes no gate reaches, loops of gates
// that never wait for the reader, and conditions on another episode's
// choices.
#pragma once

#include <span>
#include <vector>

#include "check/check.h"
#include "check/diagnostic.h"
#include "check/document_check.h"

namespace check {

// Appends DUPLICATE_EPISODE, MISSING_TARGET, UNREACHABLE_EPISODE,
// SILENT_LOOP and OTHER_EPISODE_CHOICE findings, one list per document.
void CheckEpisodes(std::span<const Document> documents, std::span<const DocumentResult> results,
                   std::vector<std::vector<Diagnostic>>& found);

}  // namespace check

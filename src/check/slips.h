// Authoring slips that the language passes over without a word: text that
// statement lists skip, "@word" directives that are misspelt keywords, and
// speakers that are misspelt names.
#pragma once

#include <span>
#include <vector>

#include "check/check.h"
#include "check/diagnostic.h"
#include "check/document_check.h"

namespace check {

// Appends SKIPPED_TEXT, UNKNOWN_DIRECTIVE and SPEAKER_TYPO findings, one
// list per document (found[i] belongs to documents[i]). Speakers are
// counted over the whole story.
void FindSlips(std::span<const Document> documents, std::span<const DocumentResult> results,
               std::vector<std::vector<Diagnostic>>& found);

}  // namespace check

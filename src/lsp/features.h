// The editor features. Each writes the result of one request, as the
// protocol shapes it, into a writer that holds nothing else yet.
#pragma once

#include <span>
#include <string>

#include "check/diagnostic.h"
#include "json/writer.h"
#include "lsp/position.h"
#include "lsp/workspace.h"

namespace lsp {

// A request about one place in one document of the workspace.
struct Place {
  const Workspace& Story;
  const std::string& Path;
  const Source& Document;
  Position At;
};

// Locations of the "@episode" heading that a "@next" target names; null
// when the place is on no target or no episode has that id.
void WriteDefinition(const Place& place, json::Writer& out);
// Every gate target naming the episode of the heading (or of the target)
// at the place, with the heading itself when include_declaration holds.
void WriteReferences(const Place& place, bool include_declaration, json::Writer& out);
// The episode, its choices and their options, nested.
void WriteDocumentSymbols(const Source& document, const Workspace& story, json::Writer& out);
void WriteHover(const Place& place, json::Writer& out);
void WriteCompletion(const Place& place, json::Writer& out);
// Quick fixes for the diagnostics that meet range, and the repairs of
// `dsc fix` for the whole document.
void WriteCodeActions(const Workspace& story, const std::string& path, const Source& document,
                      std::span<const check::Diagnostic> diagnostics, const Range& range,
                      json::Writer& out);

// The text of a stub episode file for an id: a line and an ending.
[[nodiscard]] std::string StubEpisode(std::string_view id);

// Shared by the features: a range and a location as the protocol writes them.
void WriteRange(const Range& range, json::Writer& out);
void WriteLocation(const std::string& path, const Range& range, json::Writer& out);

}  // namespace lsp

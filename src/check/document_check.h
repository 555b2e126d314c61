// Checking one document on its own: syntax, validation and asset lookups,
// plus the facts that the story-wide checks need from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ast/ast.h"
#include "check/check.h"
#include "check/diagnostic.h"
#include "emitter/asset_resolver.h"

namespace check {

struct NameUse {
  std::string Name;
  ast::Span At;
};

struct GateTarget {
  std::string Target;
  ast::Span At;       // "@next target"
  bool Taken = true;  // false after an unconditional route, which the emitter drops
};

struct ChoiceRead {
  std::string Option;
  ast::Span At;
};

struct EpisodeFacts {
  std::string Id;  // the branch key as written, which is the episode id
  ast::Span At;    // the heading
  std::int64_t Seq = 0;
  std::vector<GateTarget> Targets;
  // Some step stops the player for the reader (pause, choice, trick, CG,
  // minigame); lines alone do not.
  bool Waits = false;
  std::vector<std::string> OptionIds;  // sorted, without repeats
  std::vector<ChoiceRead> ChoiceReads;
};

struct DocumentFacts {
  std::optional<EpisodeFacts> Episode;  // absent when the document does not parse
  std::vector<ast::Span> Skipped;       // runs of statement tokens the parser passed over
  std::vector<NameUse> Speakers;        // dialogue lines (not NARRATOR or YOU), by name
  std::vector<NameUse> Directives;      // "@word" character directives, the whole statement
  std::vector<std::string> Senders;     // characters of text messages
};

struct DocumentResult {
  std::vector<Diagnostic> Diagnostics;  // SYNTAX, validation codes, MISSING_ASSET
  DocumentFacts Facts;
};

[[nodiscard]] DocumentResult CheckDocument(const Document& document,
                                           const emitter::AssetResolver* assets);

}  // namespace check

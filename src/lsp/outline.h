// What the editor features need from one parsed document: its episode,
// choices and options, check blocks, gate targets and speakers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.h"

namespace lsp {

struct OptionOutline {
  std::string Id;
  std::string Mode;
  std::string Text;
  ast::Span At;  // the heading
  std::optional<ast::CheckBlock> Check;
};

struct ChoiceOutline {
  ast::Span At;  // the whole "@choice { ... }"
  std::vector<OptionOutline> Options;
};

struct TargetOutline {
  std::string Target;
  ast::Span At;  // the target word alone
};

struct Outline {
  bool Parsed = false;
  std::string EpisodeId;
  std::string Title;
  ast::Span Heading;  // "@episode id "title""
  std::vector<ChoiceOutline> Choices;
  std::vector<TargetOutline> Targets;
  std::vector<std::string> Speakers;  // sorted, without repeats
};

// Parses text; a document that does not parse gives an outline with
// Parsed false and nothing else.
[[nodiscard]] Outline OutlineOf(std::string_view text);

}  // namespace lsp

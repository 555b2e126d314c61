/*
 * Condenses a source text into an Outline that the editor features can use without touching the
 * syntax tree. OutlineOf parses the text and copies the episode's heading data, then walk gathers
 * speakers and choices from the body, and the gate's routes supply the targets.
 */
#include "lsp/outline.h"

#include <algorithm>
#include <memory>

#include "parser/parser.h"

namespace lsp {
namespace {

// Descends into option bodies and both branches of an if, appending to the one outline, so choices
// nested at any depth end up in a single flat list.
void walk(const ast::NodeList& nodes, Outline& outline) {
  for (const std::unique_ptr<ast::Node>& node : nodes) {
    switch (node->kind) {
      case ast::NodeKind::kDialogue:
        outline.Speakers.push_back(ast::As<ast::DialogueNode>(*node).Character);
        break;
      case ast::NodeKind::kChoice: {
        const auto& choice = ast::As<ast::ChoiceNode>(*node);
        ChoiceOutline summary{choice.At, {}};
        for (const ast::OptionNode& option : choice.Options) {
          summary.Options.push_back(
              OptionOutline{option.ID, option.Mode, option.Text, option.At, option.Check});
        }
        // Added before the option bodies are walked, so an outer choice precedes those nested in
        // it.
        outline.Choices.push_back(std::move(summary));
        for (const ast::OptionNode& option : choice.Options) walk(option.Body, outline);
        break;
      }
      case ast::NodeKind::kIf: {
        const auto& branch = ast::As<ast::IfNode>(*node);
        walk(branch.Then, outline);
        walk(branch.Else, outline);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

Outline OutlineOf(std::string_view text) {
  Outline outline;
  auto parsed = parser::ParseSource(text);
  if (!parsed) return outline;
  const ast::Episode& episode = **parsed;
  outline.Parsed = true;
  outline.EpisodeId = episode.BranchKey;
  outline.Title = episode.Title;
  outline.Heading = episode.At;
  walk(episode.Body, outline);
  if (episode.Gate) {
    for (const ast::GateRoute& route : episode.Gate->Routes) {
      // A route without a leaf, or with a leaf of another kind, names no episode.
      if (!route.Leaf || route.Leaf->kind != ast::GateLeafKind::kNext) continue;
      const auto& next = static_cast<const ast::NextLeaf&>(*route.Leaf);
      // The leaf spans "@next target" on one line; the target ends it.
      ast::Span at = next.At;
      // Narrows the span to the target by counting back from its end: "@next b:1" from column 5 to
      // 14 gives 14 - 3 = 11.
      at.Line = at.EndLine;
      at.Col = at.EndCol - static_cast<std::int64_t>(next.Target.size());
      outline.Targets.push_back(TargetOutline{next.Target, at});
    }
  }
  // std::unique drops only adjacent repeats, so the sort has to come first.
  std::sort(outline.Speakers.begin(), outline.Speakers.end());
  outline.Speakers.erase(std::unique(outline.Speakers.begin(), outline.Speakers.end()),
                         outline.Speakers.end());
  return outline;
}

}  // namespace lsp

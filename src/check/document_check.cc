/*
 * Turns one document into its own diagnostics and the facts that story-wide checks need. The text
 * is parsed first; if that fails, the result holds one SYNTAX error and the passed-over runs, but
 * no episode. Otherwise the validator's errors are added, and a single walk of the body feeds
 * FactCollector, which adds asset warnings and fills the episode's facts; the gate is read after
 * that. Diagnostics stay in the order of these passes and are not sorted by place here. Nothing is
 * kept between calls.
 */
#include "check/document_check.h"

#include <algorithm>
#include <utility>

#include "check/source_text.h"
#include "emitter/episode_key.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/quote.h"
#include "support/strings.h"
#include "validator/validator.h"
#include "validator/walk.h"

namespace check {
namespace {

using support::Cat;
using support::Quote;

// A position that is never 0, for findings of trees without one.
ast::Span placed(ast::Span span) {
  if (span.Known()) return span;
  return ast::Span{1, 1, 1, 1};
}

// Takes the file name from the document and leaves the suggestion empty. Every diagnostic of this
// file is built here, so each position passes through placed.
Diagnostic makeDiagnostic(const Document& document, ast::Span at, Severity severity,
                          std::string code, std::string message) {
  return Diagnostic{document.Name, placed(at), severity, std::move(code), std::move(message), {}};
}

// Every choice condition below a condition, left before right.
void collectChoiceReads(const ast::Condition* root, std::vector<ChoiceRead>& reads) {
  // An explicit stack replaces recursion, so a deeply nested condition cannot exhaust the call
  // stack. A null root, as an unconditional gate route has, adds nothing.
  std::vector<const ast::Condition*> stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    const ast::Condition* condition = stack.back();
    stack.pop_back();
    switch (condition->kind) {
      case ast::ConditionKind::kChoice: {
        const auto& choice = ast::As<ast::ChoiceCondition>(*condition);
        reads.push_back(ChoiceRead{choice.Option, choice.At});
        break;
      }
      case ast::ConditionKind::kCompound: {
        const auto& compound = ast::As<ast::CompoundCondition>(*condition);
        // The right side goes in first because the stack hands back the last entry first. For
        // "a.any && (b.any || c.any)" the reads come out as a, b, c.
        if (compound.Right) stack.push_back(compound.Right.get());
        if (compound.Left) stack.push_back(compound.Left.get());
        break;
      }
      case ast::ConditionKind::kFlag:
      case ast::ConditionKind::kCheck:
      case ast::ConditionKind::kComparison:
        break;
    }
  }
}

// One walk of the body for the facts and the asset lookups.
class FactCollector {
 public:
  // Keeps references only, so the document, source, result and episode must outlive the walk.
  FactCollector(const Document& document, const SourceText& source,
                const emitter::AssetResolver* assets, DocumentResult& result, EpisodeFacts& episode)
      : document_(document), source_(source), assets_(assets), result_(result), episode_(episode) {}

  // Repeated ids are kept here; CheckDocument removes them after the walk.
  void Option(const ast::ChoiceNode&, const ast::OptionNode& option) {
    episode_.OptionIds.push_back(option.ID);
  }

  // One waiting statement is enough to set Waits, even if it stands in a branch that may not be
  // taken, and nothing clears it again. The switch has no default, so a compiler warning can point
  // out a node kind added later; one that stops the player has to set Waits here.
  void Statement(const ast::Node& node, validator::CheckScope) {
    switch (node.kind) {
      case ast::NodeKind::kPause:
      case ast::NodeKind::kTrick:
      case ast::NodeKind::kChoice:
        episode_.Waits = true;
        return;
      case ast::NodeKind::kCgShow: {
        // Set before the asset test, since the episode waits whether or not a mapping was given.
        episode_.Waits = true;
        const auto& cg = ast::As<ast::CgShowNode>(node);
        if (assets_ != nullptr) lookup(node, "cg_show ", cg.Name, assets_->ResolveCg(cg.Name));
        return;
      }
      case ast::NodeKind::kMinigame: {
        episode_.Waits = true;
        const auto& game = ast::As<ast::MinigameNode>(node);
        if (assets_ != nullptr) {
          lookup(node, "minigame ", game.Name, assets_->ResolveMinigame(game.Name));
        }
        return;
      }
      case ast::NodeKind::kBgSet: {
        const auto& bg = ast::As<ast::BgSetNode>(node);
        if (assets_ != nullptr) lookup(node, "bg ", bg.Name, assets_->ResolveBg(bg.Name));
        return;
      }
      case ast::NodeKind::kMusicSet: {
        const auto& music = ast::As<ast::MusicSetNode>(node);
        if (assets_ != nullptr) {
          lookup(node, "music ", music.Name, assets_->ResolveMusic(music.Name));
        }
        return;
      }
      case ast::NodeKind::kSfx: {
        const auto& sfx = ast::As<ast::SfxNode>(node);
        if (assets_ != nullptr) lookup(node, "sfx ", sfx.Name, assets_->ResolveSfx(sfx.Name));
        return;
      }
      case ast::NodeKind::kCharShow: {
        const auto& show = ast::As<ast::CharShowNode>(node);
        noteDirective(node, show.Char);
        if (assets_ != nullptr) {
          // A character needs both a name and a look, so the message is put together here instead
          // of in lookup, in the form char_show "alice"/"smile" followed by the resolver's reason.
          auto url = assets_->ResolveCharacter(show.Char, show.Look);
          if (!url) {
            addAsset(node, Cat("char_show ", Quote(show.Char), "/", Quote(show.Look), ": ",
                               url.error().message()));
          }
        }
        return;
      }
      case ast::NodeKind::kCharBubble:
        noteDirective(node, ast::As<ast::CharBubbleNode>(node).Char);
        return;
      case ast::NodeKind::kDialogue:
        // One entry for each line, repeats included, so that a speaker's lines can be counted.
        result_.Facts.Speakers.push_back(
            NameUse{ast::As<ast::DialogueNode>(node).Character, node.At});
        return;
      case ast::NodeKind::kTextMessage:
        result_.Facts.Senders.push_back(ast::As<ast::TextMessageNode>(node).Char);
        return;
      case ast::NodeKind::kIf:
        collectChoiceReads(ast::As<ast::IfNode>(node).Condition.get(), episode_.ChoiceReads);
        return;
      case ast::NodeKind::kPhoneShow:
      case ast::NodeKind::kMusicStop:
      case ast::NodeKind::kAffection:
      case ast::NodeKind::kSignal:
      case ast::NodeKind::kAchievement:
      case ast::NodeKind::kButterfly:
      case ast::NodeKind::kNarrator:
      case ast::NodeKind::kYou:
        return;
    }
  }

 private:
  // A show of a posed dialogue line starts at the speaker; only a show
  // written as a directive starts with "@" or "&".
  void noteDirective(const ast::Node& node, const std::string& name) {
    // The name alone cannot tell the two apart, so the source text decides: "@musik rain" is
    // noted, while the show that belongs to "Music [smile]: La." starts with "M" and is not. The
    // test for empty text must come first, as front() on an empty view is undefined.
    const std::string_view text = source_.Slice(node.At);
    if (text.empty() || (text.front() != '@' && text.front() != '&')) return;
    result_.Facts.Directives.push_back(NameUse{name, node.At});
  }

  // Only a failure matters; a resolved URL is dropped. Callers test assets_ for null before they
  // resolve, since the URL is computed before this call.
  void lookup(const ast::Node& node, std::string_view kind, const std::string& name,
              const support::Result<std::string>& url) {
    if (!url) addAsset(node, Cat(kind, Quote(name), ": ", url.error().message()));
  }

  void addAsset(const ast::Node& node, std::string message) {
    result_.Diagnostics.push_back(makeDiagnostic(document_, node.At, Severity::kWarning,
                                                 "MISSING_ASSET", std::move(message)));
  }

  const Document& document_;
  const SourceText& source_;
  const emitter::AssetResolver* assets_;
  DocumentResult& result_;
  EpisodeFacts& episode_;
};

// Collects the targets and the conditions of all routes, dropped ones included. In "@next e:02
// @next e:03" the first target is taken and the second is not. In "@if (A): @next e:03 @else:
// @next e:02" both are taken, because the flag changes only after the unconditional route itself
// has been stored.
void collectGate(const ast::Episode& episode, EpisodeFacts& facts) {
  if (!episode.Gate) return;
  bool taken = true;
  for (const ast::GateRoute& route : episode.Gate->Routes) {
    collectChoiceReads(route.Condition.get(), facts.ChoiceReads);
    if (route.Leaf && route.Leaf->kind == ast::GateLeafKind::kNext) {
      const auto& next = static_cast<const ast::NextLeaf&>(*route.Leaf);
      facts.Targets.push_back(GateTarget{next.Target, next.At, taken});
    }
    // The emitter keeps the routes up to the first unconditional one.
    if (!route.Condition) taken = false;
  }
}

}  // namespace

DocumentResult CheckDocument(const Document& document, const emitter::AssetResolver* assets) {
  DocumentResult result;
  parser::Parser parser{lexer::Lexer(document.Text)};
  auto episode = parser.Parse();
  // Read before the error test, so that a document that fails to parse still reports what the
  // parser had passed over.
  result.Facts.Skipped = parser.Skipped();
  if (!episode) {
    result.Diagnostics.push_back(makeDiagnostic(document, parser.ErrorAt(), Severity::kError,
                                                "SYNTAX", episode.error().message()));
    return result;
  }
  // Validation errors do not stop the work: the tree is complete, so its facts still count for the
  // rest of the story.
  for (validator::Error& error : validator::Validate(**episode)) {
    result.Diagnostics.push_back(makeDiagnostic(document, error.At, Severity::kError,
                                                std::move(error.Code), std::move(error.Message)));
  }

  const SourceText source(document.Text);
  EpisodeFacts facts;
  facts.Id = (*episode)->BranchKey;
  facts.At = (*episode)->At;
  facts.Seq = emitter::extractSeq(facts.Id);
  FactCollector collector(document, source, assets, result, facts);
  validator::WalkBody((*episode)->Body, validator::CheckScope::kRejected, collector);
  collectGate(**episode, facts);
  // unique drops only neighbouring repeats, hence the sort: b, a, b becomes a, b, b and then a, b.
  std::sort(facts.OptionIds.begin(), facts.OptionIds.end());
  facts.OptionIds.erase(std::unique(facts.OptionIds.begin(), facts.OptionIds.end()),
                        facts.OptionIds.end());
  // The collector still refers to facts, so this move has to stay behind the walk and collectGate.
  result.Facts.Episode = std::move(facts);
  return result;
}

}  // namespace check

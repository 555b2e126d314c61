/*
 * Turns one source text into a SourceOutcome by one of two routes. A large source bound for a sink
 * may be streamed, and a streamed result is returned as it stands. Everything else goes through
 * parse, validate and emit in turn, with Reached advanced before each later stage, so that an
 * early return already names the stage it stopped in.
 */
#include "compilation/compile_source.h"

#include <optional>
#include <utility>

#include "ast/keep_until_exit.h"
#include "compilation/stream_source.h"
#include "parser/parser.h"

namespace compilation {
namespace {

// Hands the parsed tree on as release says, however the compile ends.
class ReleasedTree {
 public:
  ReleasedTree(std::unique_ptr<ast::Episode>& tree, TreeRelease release)
      : tree_(tree), release_(release) {}
  ~ReleasedTree() {
    if (release_ == TreeRelease::kKeptToExit) ast::KeepUntilExit(std::move(tree_));
  }
  ReleasedTree(const ReleasedTree&) = delete;
  ReleasedTree& operator=(const ReleasedTree&) = delete;

 private:
  // A reference, not an owner: with kFreed the destructor does nothing and the caller's pointer
  // frees the tree.
  std::unique_ptr<ast::Episode>& tree_;
  TreeRelease release_;
};

}  // namespace

SourceOutcome CompileSource(std::string_view source, const emitter::AssetResolver& resolver,
                            Emission emission, std::size_t indent_levels, json::Sink* sink,
                            TreeRelease release, unsigned threads) {
  if (sink != nullptr && emission == Emission::kWhenValid && sink->Restartable() &&
      source.size() >= kMinStreamedBytes) {
    std::optional<SourceOutcome> streamed =
        StreamSource(source, resolver, indent_levels, *sink, threads);
    if (streamed) return *std::move(streamed);
    // The stream may have handed over some sections before it stopped; the whole compile below
    // writes the document from its beginning.
    sink->Restart();
  }
  if (sink != nullptr && emission == Emission::kWhenValid && !sink->Restartable() &&
      source.size() >= kMinTrialStreamedBytes && StreamCompletes(source, threads)) {
    std::optional<SourceOutcome> streamed =
        StreamSource(source, resolver, indent_levels, *sink, threads);
    if (streamed) return *std::move(streamed);
    // The trial ran the same parse and checks, so this is never reached;
    // were it, part of the document is out already and must not be
    // followed by a whole one.
    SourceOutcome stopped;
    stopped.Reached = Stage::kEmit;
    stopped.Failure = support::Error("the streamed document stopped part way");
    return stopped;
  }

  SourceOutcome outcome;
  auto episode = parser::ParseSourceOnThreads(source, threads);
  if (!episode) {
    outcome.Failure = std::move(episode).error();
    return outcome;
  }
  // Declared after episode, so it is destroyed first, while the tree it refers to still exists, on
  // every return below.
  const ReleasedTree released(*episode, release);
  outcome.Reached = Stage::kValidate;
  outcome.Errors = validator::Validate(**episode, threads);
  // With kAlways an episode that breaks rules can still reach kComplete; Compiled() is then false
  // because Errors is not empty.
  const bool emit =
      emission == Emission::kAlways || (emission == Emission::kWhenValid && outcome.Errors.empty());
  if (!emit) return outcome;

  outcome.Reached = Stage::kEmit;
  emitter::Emitter emitter(resolver);
  emitter.Threads(threads);
  if (sink != nullptr) {
    if (support::Status emitted = emitter.Emit(**episode, *sink, indent_levels); !emitted) {
      outcome.Failure = std::move(emitted).error();
      return outcome;
    }
  } else {
    support::Result<std::string> json = emitter.Emit(**episode, indent_levels);
    if (!json) {
      outcome.Failure = std::move(json).error();
      return outcome;
    }
    outcome.Json = *std::move(json);
  }
  outcome.Reached = Stage::kComplete;
  // Moved only here, so an outcome whose emit failed carries no warnings.
  outcome.Warnings = std::move(emitter.Warnings);
  return outcome;
}

}  // namespace compilation

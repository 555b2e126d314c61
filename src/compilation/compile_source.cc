#include "compilation/compile_source.h"

#include <utility>

#include "parser/parser.h"

namespace compilation {

SourceOutcome CompileSource(std::string_view source, const emitter::AssetResolver& resolver,
                            Emission emission, std::size_t indent_levels, json::Sink* sink) {
  SourceOutcome outcome;
  auto episode = parser::ParseSource(source);
  if (!episode) {
    outcome.Failure = std::move(episode).error();
    return outcome;
  }
  outcome.Reached = Stage::kValidate;
  outcome.Errors = validator::Validate(**episode);
  const bool emit =
      emission == Emission::kAlways || (emission == Emission::kWhenValid && outcome.Errors.empty());
  if (!emit) return outcome;

  outcome.Reached = Stage::kEmit;
  emitter::Emitter emitter(resolver);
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
  outcome.Warnings = std::move(emitter.Warnings);
  return outcome;
}

}  // namespace compilation

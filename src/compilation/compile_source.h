// Compiling one Dusk Script source: parse, validate and emit, with the
// findings of each stage handed back as values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "emitter/asset_resolver.h"
#include "emitter/emitter.h"
#include "json/writer.h"
#include "support/result.h"
#include "validator/validator.h"

namespace compilation {

// The last stage a compile ran.
enum class Stage {
  kParse,     // the source does not parse; Failure says why
  kValidate,  // validation ran and nothing was emitted
  kEmit,      // emitting failed; Failure says why
  kComplete,  // every stage ran and Json holds the document
};

// When the episode is emitted.
enum class Emission {
  kWhenValid,  // only when validation found no errors (a compile)
  kAlways,     // also despite validation errors (an emit trial of the mapping)
  kNever,      // validation only
};

// What becomes of the syntax tree once the compile is done.
enum class TreeRelease {
  kFreed,       // freed before the call returns
  kKeptToExit,  // left to the end of the process (ast::KeepUntilExit), which
                // spares a one-shot command the walk that freeing it takes
};

struct SourceOutcome {
  Stage Reached = Stage::kParse;
  support::Error Failure;                  // for kParse and kEmit
  std::vector<validator::Error> Errors;    // the rules the episode breaks, in order
  std::vector<emitter::Warning> Warnings;  // from a completed emit, in order
  // The EpisodeJSON document when kComplete, unless it went to a sink.
  std::string Json;

  // Compiled without a failure or a validation error.
  bool Compiled() const { return Reached == Stage::kComplete && Errors.empty(); }
};

// The resolver turns asset handles into URLs; it is only used while this
// call runs. The document is laid out nested indent_levels deep (one for an
// element of a directory's array). With a sink, the document is handed to
// it in pieces as it is written instead of being kept in Json; everything
// that stops a compile is known before the first piece (a parsed episode
// always nests within what the emitter writes), except with a sink that
// can start again: a large source is then streamed section by section
// (StreamSource), and restarted for the whole compile wherever that stops.
// A very large source going to a sink that cannot start again is streamed
// too, once a trial that emits nothing has found that the stream completes
// (StreamCompletes); otherwise it is compiled whole, with nothing written.
// A large source is parsed, validated and streamed to a sink on up to
// threads threads, with the same result on any number.
SourceOutcome CompileSource(std::string_view source, const emitter::AssetResolver& resolver,
                            Emission emission = Emission::kWhenValid, std::size_t indent_levels = 0,
                            json::Sink* sink = nullptr, TreeRelease release = TreeRelease::kFreed,
                            unsigned threads = 1);

}  // namespace compilation

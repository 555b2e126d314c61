// A one-file compile into an output that can be started again, with the
// body parsed, checked and written section by section: only the sections
// in flight are held, not the whole tree, and the steps are written while
// later sections parse.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "compilation/compile_source.h"
#include "emitter/asset_resolver.h"
#include "json/writer.h"

namespace compilation {

// Sources smaller than this are compiled whole: their tree is small, and
// the stream's set-up would cost more than it saves.
inline constexpr std::size_t kMinStreamedBytes = 256u << 10;

// An output that cannot start again gets the stream only from this size:
// its trial parses the source once more, which costs more than the whole
// compile below about this size (measured: a quarter slower at 4 MB, about
// even from 6 MB, with under half the peak memory).
inline constexpr std::size_t kMinTrialStreamedBytes = 8u << 20;

// The completed outcome of compiling source into sink, which is what
// CompileSource makes of it. Empty when the stream stopped: the source has
// an error of any kind, or its shape is one the stream does not settle
// (its gate is not on a line of its own). The sink may then hold part of a
// document, which the caller must drop before compiling the source whole.
std::optional<SourceOutcome> StreamSource(std::string_view source,
                                          const emitter::AssetResolver& resolver,
                                          std::size_t indent_levels, json::Sink& sink,
                                          unsigned threads);

// Whether StreamSource completes on source: the same parse, checks and
// order of sections, with nothing emitted (a parsed episode always nests
// within what the emitter writes). An output that cannot start again gets
// the stream only once this has said it completes.
bool StreamCompletes(std::string_view source, unsigned threads);

}  // namespace compilation

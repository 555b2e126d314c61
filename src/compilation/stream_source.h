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

// The completed outcome of compiling source into sink, which is what
// CompileSource makes of it. Empty when the stream stopped: the source has
// an error of any kind, or its shape is one the stream does not settle
// (its gate is not on a line of its own). The sink may then hold part of a
// document, which the caller must drop before compiling the source whole.
std::optional<SourceOutcome> StreamSource(std::string_view source,
                                          const emitter::AssetResolver& resolver,
                                          std::size_t indent_levels, json::Sink& sink,
                                          unsigned threads);

}  // namespace compilation

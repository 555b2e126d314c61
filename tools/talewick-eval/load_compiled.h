// Loading one story address as EpisodeJSON, compiling it through dsc when
// it is source.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "source/load.h"
#include "support/result.h"

namespace talewick {

// Loads the address; JSON is returned as it is, anything else is compiled
// with the compiler binary (after loading the assets address, when one is
// given) and "Compiling %s via local %s ...\n" is written to progress first.
[[nodiscard]] support::Result<std::string> LoadCompiled(const source::LoadContext& context,
                                                        std::string_view address,
                                                        std::string_view assets_address,
                                                        const std::string& compiler_binary,
                                                        std::ostream& progress);

// The progress line printed before each compile.
[[nodiscard]] std::string CompilingLine(std::string_view document_name,
                                        std::string_view compiler_binary);

}  // namespace talewick

// Writing the fixer's output back to disk.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace fixer {

// Replaces the content of the file being repaired so that a failure at any
// point leaves the old content in place (support::ReplaceFileAtomically with
// support::kUserFileOptions): the file keeps its permission bits, a symbolic
// link stays a link and the file it names gets the new content, and a pipe
// or a device is written to directly.
[[nodiscard]] support::Status ReplaceFileAtomically(const std::string& path,
                                                    std::string_view content);

}  // namespace fixer

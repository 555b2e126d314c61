// Writing the fixer's output back to disk.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace fixer {

// Replaces the content of an existing file so that a failure at any point
// leaves the old content in place: the new text goes to a temporary file in
// the same directory with the original's permission bits, is flushed to
// stable storage and renamed over the target. The temporary file is removed
// on every failure. A symbolic link is followed, so the link stays a link
// and the file it names gets the new content. Devices and pipes cannot be
// replaced without destroying them and are written to directly.
[[nodiscard]] support::Status ReplaceFileAtomically(const std::string& path,
                                                    std::string_view content);

// Writes content to path, creating it with permission bits 0644 or
// truncating it.
[[nodiscard]] support::Status WriteFile(const std::string& path, std::string_view content);

}  // namespace fixer

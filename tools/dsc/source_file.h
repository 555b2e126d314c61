// Reading the files that dsc commands are pointed at.
#pragma once

#include <string>

#include "support/result.h"

namespace dsc {

// The whole file as bytes. Errors name the operation and the path, as in
// "open story.ds: no such file or directory".
[[nodiscard]] support::Result<std::string> readWholeFile(const std::string& path);

}  // namespace dsc

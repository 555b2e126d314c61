// Reading a whole file into memory.
#pragma once

#include <string>

#include "support/result.h"

namespace support {

// The whole file as bytes. Errors name the operation and the path, as in
// "open story.ds: no such file or directory".
[[nodiscard]] Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace support

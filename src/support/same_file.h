// Whether two paths name one file, so that an output never replaces an
// input that a typo named twice.
#pragma once

#include <string>

namespace support {

// True when both paths exist and name the same file (device and inode,
// links followed), whatever their spelling.
[[nodiscard]] bool NamesSameFile(const std::string& first, const std::string& second);

}  // namespace support

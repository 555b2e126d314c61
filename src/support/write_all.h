// Writing every byte to a descriptor, through short writes and EINTR.
#pragma once

#include <span>
#include <string_view>

#include "support/result.h"

namespace support {

// Fails with "write <path>: <reason>".
[[nodiscard]] Status WriteAll(int fd, std::string_view bytes, std::string_view path);

// The pieces in order, as many as the system takes in one call (writev)
// at a time, so that many small pieces cost few system calls and no copy.
[[nodiscard]] Status WriteAll(int fd, std::span<const std::string_view> pieces,
                              std::string_view path);

}  // namespace support

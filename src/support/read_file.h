// Reading a whole file into memory.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "support/expected.h"
#include "support/file_descriptor.h"
#include "support/result.h"

namespace support {

// Which step of opening a file for reading failed.
enum class OpenStep {
  kOpen,     // open(2) itself
  kExamine,  // the path names a directory, a device, a pipe or a socket
};

struct OpenFailure {
  OpenStep step;
  std::string reason;  // "no such file or directory", "not a regular file", ...
};

// Opens path for reading when it names a regular file, links followed. A
// pipe, a device (/dev/zero) or a socket is refused with "not a regular
// file" and a directory with "is a directory"; a pipe is opened without
// waiting for a writer, so that refusing it cannot hang.
[[nodiscard]] Expected<FileDescriptor, OpenFailure> OpenRegularFile(const std::string& path);

// "open <path>: <reason>" when open(2) failed, "read <path>: <reason>"
// when the path names something other than a regular file.
[[nodiscard]] Error OpenError(std::string_view path, const OpenFailure& failure);

// Room kept after the end of a file read whole, so that a parser which
// reads a little past the end of its input (simdjson reads up to 64 bytes
// beyond it) can take the buffer as it is.
inline constexpr std::size_t kReadSlackBytes = 64;

// Reserves in bytes room for what remains of the open file as fstat gives
// its size (at most max_bytes), plus kReadSlackBytes, and asks for huge
// pages there: a file then read in chunks fills one buffer that is never
// grown or copied. Only a hint: a file whose size changes still reads in
// full, and a failed fstat reserves nothing.
void ReserveForFile(int descriptor, std::string& bytes, std::size_t max_bytes);

// No size limit beyond what memory allows.
inline constexpr std::size_t kUnlimitedBytes = std::numeric_limits<std::size_t>::max();

// The whole regular file as bytes. Errors name the operation and the path,
// as in "open story.ds: no such file or directory" or "read /dev/zero: not a
// regular file"; a file larger than max_bytes gives "<path> exceeds <max>
// bytes", and memory running out gives "read <path>: out of memory".
[[nodiscard]] Result<std::string> ReadWholeFile(const std::string& path,
                                                std::size_t max_bytes = kUnlimitedBytes);

}  // namespace support

// Whole-file reads and writes for the records the player front end leaves
// behind, with errors that name the operation, the path and the system's text.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.h"

namespace record {

// Receipts and traces are local review evidence: owner read and write only.
inline constexpr mode_t kPrivateFileMode = 0600;
// Session files are read by the editor that drives the session.
inline constexpr mode_t kSharedFileMode = 0644;
inline constexpr mode_t kDirectoryMode = 0755;

// Session files are whole stories held in memory; anything larger than this
// is not a file this program wrote, and is refused instead of exhausting memory.
inline constexpr std::size_t kMaxReadBytes = std::size_t{256} << 20;

[[nodiscard]] support::Result<std::string> ReadWholeFile(const std::string& path);

// Creates or truncates path and writes bytes into it (not atomic).
[[nodiscard]] support::Status WriteFileInPlace(const std::string& path, std::string_view bytes,
                                               mode_t mode);

// Creates dir and any missing parents with the given mode.
[[nodiscard]] support::Status MakeDirectories(const std::string& dir, mode_t mode);

// dir joined with name, as the path helpers of the session directory need.
[[nodiscard]] std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace record

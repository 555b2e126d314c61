// The base protocol's framing: a header block of "Name: value" lines, each
// ended by CRLF, an empty line, then Content-Length bytes of JSON.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace lsp {

// A body larger than this is refused rather than held in memory: a story
// file is a few megabytes at most, so 64 MiB leaves ample room.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;
// A header line longer than this is not a header line.
inline constexpr std::size_t kMaxHeaderLineBytes = 8192;

enum class FrameKind {
  kMessage,    // Body holds one message
  kMalformed,  // the header block was unreadable; Problem says why
  kEnd,        // the input ended (possibly inside a message)
};

struct Frame {
  FrameKind Kind = FrameKind::kEnd;
  std::string Body;
  std::string Problem;
};

// Reads the next frame. After a malformed header block the reader has
// passed its empty line (or the refused body), so the next call starts at
// the next message.
[[nodiscard]] Frame ReadFrame(std::istream& in);

// Writes one message with its Content-Length header and flushes.
void WriteFrame(std::ostream& out, std::string_view body);

}  // namespace lsp

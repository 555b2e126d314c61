/*
 * Loops over write and writev until the kernel has taken every byte, since either call may accept
 * only part of what it is offered. The overload for pieces gathers them for writev and leaves a
 * piece cut in the middle to the single-buffer overload. Both go round again after EINTR and turn
 * any other error into a Status naming the path.
 */
#include "support/write_all.h"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "support/system_error.h"

namespace support {

Status WriteAll(int fd, std::string_view bytes, std::string_view path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("write", path, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status WriteAll(int fd, std::span<const std::string_view> pieces, std::string_view path) {
  std::vector<iovec> vectors;
  vectors.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
  std::size_t next = 0;
  while (next < pieces.size()) {
    vectors.clear();
    for (std::size_t i = next; i < pieces.size() && vectors.size() < IOV_MAX; ++i) {
      if (pieces[i].empty()) continue;
      vectors.push_back({const_cast<char*>(pieces[i].data()), pieces[i].size()});
    }
    // Only empty pieces were left from next on, so every byte is already out.
    if (vectors.empty()) return {};
    ssize_t written = ::writev(fd, vectors.data(), static_cast<int>(vectors.size()));
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("write", path, errno));
    }
    // Past the pieces written whole; a piece written in part is finished
    // on its own.
    auto done = static_cast<std::size_t>(written);
    // With pieces of 3, 0 and 5 bytes and 4 written, done drops to 1 and next stops at the third
    // piece, whose last 4 bytes go out below. Empty pieces, which took no slot above, are passed
    // here because done >= 0 holds.
    while (next < pieces.size() && done >= pieces[next].size()) {
      done -= pieces[next].size();
      ++next;
    }
    if (done > 0) {
      if (auto rest = WriteAll(fd, pieces[next].substr(done), path); !rest) return rest;
      ++next;
    }
  }
  return {};
}

}  // namespace support

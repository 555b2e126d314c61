#include "support/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/file_descriptor.h"
#include "support/huge_pages.h"
#include "support/system_error.h"

namespace support {
namespace {

// Room added when a read fills the buffer (pipes, a file that grew).
constexpr std::size_t kReadChunk = 1 << 16;

struct Filled {
  std::size_t end = 0;  // how far the buffer holds file bytes
  bool at_end = false;
  int error = 0;
};

// Reads into data[begin, size) until it is full, the file ends or a read
// fails.
Filled readInto(int descriptor, char* data, std::size_t begin, std::size_t size) {
  Filled filled{begin};
  while (filled.end < size) {
    const ssize_t count = ::read(descriptor, data + filled.end, size - filled.end);
    if (count < 0) {
      if (errno == EINTR) continue;
      filled.error = errno;
      break;
    }
    if (count == 0) {
      filled.at_end = true;
      break;
    }
    filled.end += static_cast<std::size_t>(count);
  }
  return filled;
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path) {
  support::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return support::Fail(support::SystemError("open", path, errno));
  // A regular file is read straight into a buffer of its size, with one byte
  // more so that the read which meets the end of the file has room.
  struct stat info {};
  std::size_t room = kReadChunk;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    room = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::string bytes;
  Filled filled;
  while (!filled.at_end && filled.error == 0) {
    const std::size_t begin = bytes.size();
    bytes.resize_and_overwrite(std::max(room, begin + kReadChunk),
                               [&](char* data, std::size_t size) {
                                 support::AdviseHugePages(data + begin, size - begin);
                                 filled = readInto(file.get(), data, begin, size);
                                 return filled.end;
                               });
    room = 2 * bytes.size();
  }
  if (filled.error != 0) return support::Fail(support::SystemError("read", path, filled.error));
  return bytes;
}

}  // namespace support

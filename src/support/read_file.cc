#include "support/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "support/file_descriptor.h"
#include "support/huge_pages.h"
#include "support/strings.h"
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

// Opens a regular file and fills info with what fstat says of it.
Expected<FileDescriptor, OpenFailure> openRegular(const std::string& path, struct stat& info) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return Unexpected(OpenFailure{OpenStep::kOpen, SystemErrorText(errno)});
  if (::fstat(file.get(), &info) != 0) {
    return Unexpected(OpenFailure{OpenStep::kOpen, SystemErrorText(errno)});
  }
  if (S_ISDIR(info.st_mode)) {
    return Unexpected(OpenFailure{OpenStep::kExamine, SystemErrorText(EISDIR)});
  }
  if (!S_ISREG(info.st_mode)) {
    return Unexpected(OpenFailure{OpenStep::kExamine, "not a regular file"});
  }
  // O_NONBLOCK stays set: reads and writes of a regular file never wait
  // whatever it says, and clearing it would cost two calls per file.
  return file;
}

}  // namespace

Expected<FileDescriptor, OpenFailure> OpenRegularFile(const std::string& path) {
  struct stat info {};
  return openRegular(path, info);
}

Error OpenError(std::string_view path, const OpenFailure& failure) {
  return Error(
      Cat(failure.step == OpenStep::kOpen ? "open " : "read ", path, ": ", failure.reason));
}

void ReserveForFile(int descriptor, std::string& bytes, std::size_t max_bytes) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || info.st_size <= 0) return;
  const std::size_t size = std::min(static_cast<std::size_t>(info.st_size), max_bytes);
  try {
    bytes.reserve(bytes.size() + size + kReadSlackBytes);
  } catch (const std::bad_alloc&) {
    return;  // the reads then grow the buffer, and fail there if they must
  }
  AdviseHugePages(bytes.data() + bytes.size(), bytes.capacity() - bytes.size());
}

Result<std::string> ReadWholeFile(const std::string& path, std::size_t max_bytes) {
  struct stat info {};
  auto opened = openRegular(path, info);
  if (!opened) return Fail(OpenError(path, opened.error()));
  const FileDescriptor file = std::move(*opened);
  // The file is read straight into a buffer of its size, with one byte more
  // so that the read which meets the end of the file has room.
  std::size_t room = kReadChunk;
  if (info.st_size > 0) room = static_cast<std::size_t>(info.st_size) + 1;
  // A file that says it is too large, or grows past the limit, is refused
  // after at most one byte more than the limit is held.
  const auto too_large = [&] { return Fail(Cat(path, " exceeds ", max_bytes, " bytes")); };
  if (max_bytes != kUnlimitedBytes) {
    if (room > max_bytes + 1) return too_large();
  }
  std::string bytes;
  Filled filled;
  try {
    while (!filled.at_end && filled.error == 0) {
      const std::size_t begin = bytes.size();
      std::size_t size = std::max(room, begin + kReadChunk);
      if (max_bytes != kUnlimitedBytes) size = std::min(size, max_bytes + 1);
      if (size <= begin) break;
      bytes.resize_and_overwrite(size, [&](char* data, std::size_t room_size) {
        AdviseHugePages(data + begin, room_size - begin);
        filled = readInto(file.get(), data, begin, room_size);
        return filled.end;
      });
      room = 2 * bytes.size();
    }
  } catch (const std::bad_alloc&) {
    // A huge file must end in an error, not in an abort of the program.
    return Fail(Cat("read ", path, ": out of memory"));
  }
  if (filled.error != 0) return Fail(SystemError("read", path, filled.error));
  if (bytes.size() > max_bytes) return too_large();
  return bytes;
}

}  // namespace support

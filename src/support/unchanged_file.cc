#include "support/unchanged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "support/file_descriptor.h"

namespace support {
namespace {

// The piece of the file compared at a time: on the stack, and large enough
// that a generated file of usual size is read in one call.
constexpr std::size_t kCompareChunkBytes = 64 * 1024;

// Opens the file without following a link and without waiting on a pipe
// that replaced the file since it was examined; O_NOATIME, which only the
// owner may ask for, keeps a read-only check from writing the inode.
FileDescriptor openForCompare(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(path.c_str(), kFlags | O_NOATIME);
  if (fd >= 0 || errno != EPERM) return FileDescriptor(fd);
  return FileDescriptor(::open(path.c_str(), kFlags));
}

}  // namespace

bool HoldsExactly(const std::string& path, std::string_view bytes) {
  // Examined before it is opened, so that a device at the name is never
  // opened (which for some devices is itself an action).
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  if (named.st_uid != ::geteuid() || static_cast<std::size_t>(named.st_size) != bytes.size()) {
    return false;
  }
  const FileDescriptor file = openForCompare(path);
  if (!file.valid()) return false;
  // The file opened must be the one examined.
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return false;
  }
  std::array<char, kCompareChunkBytes> buffer;
  std::size_t offset = 0;
  while (true) {
    // One byte more than remains, so that a file grown since it was
    // examined shows up as a mismatch.
    const std::size_t wanted = std::min(buffer.size(), bytes.size() - offset + 1);
    const ssize_t got = ::read(file.get(), buffer.data(), wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return offset == bytes.size();
    const auto count = static_cast<std::size_t>(got);
    if (count > bytes.size() - offset ||
        std::memcmp(buffer.data(), bytes.data() + offset, count) != 0) {
      return false;
    }
    offset += count;
  }
}

Status ReplaceGeneratedFileUnlessUnchanged(const std::string& path, std::string_view bytes,
                                           ReplaceSteps& steps) {
  if (HoldsExactly(path, bytes)) return {};
  return ReplaceFileAtomically(path, bytes, kGeneratedDirectoryFileOptions, steps);
}

}  // namespace support

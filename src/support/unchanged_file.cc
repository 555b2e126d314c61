#include "support/unchanged_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "support/file_descriptor.h"
#include "support/plain_file.h"

namespace support {
namespace {

// The piece of the file compared at a time: on the stack, and large enough
// that a generated file of usual size is read in one call.
constexpr std::size_t kCompareChunkBytes = 64 * 1024;

}  // namespace

bool HoldsExactly(const std::string& path, std::string_view bytes) {
  const std::optional<struct stat> named = ExaminePlainFile(path);
  if (!named || named->st_uid != ::geteuid() ||
      static_cast<std::size_t>(named->st_size) != bytes.size()) {
    return false;
  }
  const FileDescriptor file = OpenExaminedFile(path, *named);
  if (!file.valid()) return false;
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

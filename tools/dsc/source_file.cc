/*
 * Reads a file into a string through POSIX calls. A failed call becomes an error built from the
 * operation, the path and the errno text, while a small owner class closes the descriptor.
 */
#include "source_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "support/strings.h"

namespace dsc {
namespace {

// System error texts in the lower-case style of the toolchain's messages.
std::string systemErrorText(int error_number) {
  std::string text = std::strerror(error_number);
  if (!text.empty()) {
    // std::tolower is undefined for negative values, hence the cast to unsigned char first.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

support::Error systemError(std::string_view operation, const std::string& path, int error_number) {
  return support::Error(support::Cat(operation, " ", path, ": ", systemErrorText(error_number)));
}

// Closes the descriptor on every way out of readWholeFile.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  // A copy would close the same descriptor twice.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

constexpr std::size_t kReadChunk = 1 << 16;

}  // namespace

support::Result<std::string> readWholeFile(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // errno is passed by value, so building the message cannot change it.
  if (file.get() < 0) return support::Fail(systemError("open", path, errno));
  std::string bytes;
  char buffer[kReadChunk];
  for (;;) {
    ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      // A signal interrupted the read before any bytes arrived, so it is tried again.
      if (errno == EINTR) continue;
      return support::Fail(systemError("read", path, errno));
    }
    // Zero means end of file; a short read is just appended and the loop goes on.
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

}  // namespace dsc

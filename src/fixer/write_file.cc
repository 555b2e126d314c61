#include "fixer/write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/atomic_file.h"
#include "support/strings.h"

namespace fixer {
namespace {

using support::Cat;
using support::Fail;

constexpr mode_t kCreatedFileMode = 0644;

// System error texts in the lower-case style of the toolchain's messages.
std::string systemError(int error_number) {
  std::string text = std::strerror(error_number);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

support::Status writeAll(int descriptor, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = ::write(descriptor, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(Cat("write ", path, ": ", systemError(errno)));
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

support::Status ReplaceFileAtomically(const std::string& path, std::string_view content) {
  return support::ReplaceFileAtomically(path, content, support::kUserFileOptions);
}

support::Status WriteFile(const std::string& path, std::string_view content) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kCreatedFileMode);
  if (descriptor < 0) return Fail(Cat("open ", path, ": ", systemError(errno)));
  support::Status written = writeAll(descriptor, content, path);
  if (::close(descriptor) != 0 && written) {
    return Fail(Cat("close ", path, ": ", systemError(errno)));
  }
  return written;
}

}  // namespace fixer

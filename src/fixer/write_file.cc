#include "fixer/write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/atomic_file.h"
#include "support/strings.h"
#include "support/system_error.h"

namespace fixer {
namespace {

using support::Cat;
using support::Fail;

constexpr mode_t kCreatedFileMode = 0644;

support::Status writeAll(int descriptor, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = ::write(descriptor, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(Cat("write ", path, ": ", support::SystemErrorText(errno)));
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
  if (descriptor < 0) return Fail(Cat("open ", path, ": ", support::SystemErrorText(errno)));
  support::Status written = writeAll(descriptor, content, path);
  if (::close(descriptor) != 0 && written) {
    return Fail(Cat("close ", path, ": ", support::SystemErrorText(errno)));
  }
  return written;
}

}  // namespace fixer

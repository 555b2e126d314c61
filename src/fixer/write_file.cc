#include "fixer/write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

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

// The file that an in-place write must replace: the target of a symbolic
// link rather than the link itself.
support::Result<std::string> resolveTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) return Fail(Cat("resolve ", path, ": ", systemError(error.value())));
  return resolved.string();
}

// Owns the temporary file until it has been renamed into place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  support::Status Create(const std::string& directory, const std::string& base) {
    std::string pattern = Cat(directory, "/.", base, ".tmp-XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    descriptor_ = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
      return Fail(Cat("create temporary file in ", directory, ": ", systemError(errno)));
    }
    path_ = buffer.data();
    return {};
  }

  support::Status Close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) return Fail(Cat("close ", path_, ": ", systemError(errno)));
    return {};
  }

  // After a successful rename there is nothing left to remove.
  void Release() { path_.clear(); }

  int descriptor() const { return descriptor_; }
  const std::string& path() const { return path_; }

 private:
  int descriptor_ = -1;
  std::string path_;
};

// Makes the rename itself durable; a failure here cannot undo the
// replacement, so it is not reported.
void syncDirectory(const std::string& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  (void)::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

support::Status ReplaceFileAtomically(const std::string& path, std::string_view content) {
  const support::Result<std::string> resolved = resolveTarget(path);
  if (!resolved) return Fail(resolved.error());
  const std::string& target = *resolved;

  mode_t mode = kCreatedFileMode;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    // A rename would put a regular file in place of a device or a pipe;
    // those are written to directly instead.
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return WriteFile(target, content);
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Fail(Cat("stat ", target, ": ", systemError(errno)));
  }

  const std::filesystem::path target_path(target);
  const std::string directory =
      target_path.has_parent_path() ? target_path.parent_path().string() : std::string(1, '.');
  const std::string base = target_path.filename().string();

  TemporaryFile temporary;
  if (auto created = temporary.Create(directory, base); !created) return created;
  if (auto written = writeAll(temporary.descriptor(), content, temporary.path()); !written) {
    return written;
  }
  if (::fchmod(temporary.descriptor(), mode) != 0) {
    return Fail(Cat("chmod ", temporary.path(), ": ", systemError(errno)));
  }
  if (::fsync(temporary.descriptor()) != 0) {
    return Fail(Cat("sync ", temporary.path(), ": ", systemError(errno)));
  }
  if (auto closed = temporary.Close(); !closed) return closed;
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    return Fail(Cat("replace ", target, ": ", systemError(errno)));
  }
  temporary.Release();
  syncDirectory(directory);
  return {};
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

/*
 * Creates a uniquely named directory, writes files into it and deletes the whole tree when the
 * owning object is destroyed. Creation and write failures come back as errors built from errno. An
 * empty path_ marks a moved-from object, which deletes nothing.
 */
#include "dsc_client/workspace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/system_error.h"

namespace dsc_client {
namespace {

std::filesystem::path TemporaryDirectory() {
  std::error_code error;
  std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (error || directory.empty()) return "/tmp";
  return directory;
}

}  // namespace

support::Result<Workspace> Workspace::Create() {
  std::string pattern = (TemporaryDirectory() / "talewick-eval-compile-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return support::Fail(support::SystemError("mkdir", pattern, errno));
  }
  return Workspace(std::filesystem::path(pattern));
}

Workspace::~Workspace() {
  if (path_.empty()) return;
  // A workspace that cannot be removed is left behind silently.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

support::Status Workspace::WriteOwnerOnly(std::string_view name, std::string_view data) const {
  const std::string path = File(name).string();
  const auto failure = [&](std::string_view operation) {
    return support::Fail(support::SystemError(operation, path, errno));
  };
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0) return failure("open");
  // A write may be partial: 4 of 10 bytes taken leaves 6 for the next pass.
  while (!data.empty()) {
    const ssize_t written = ::write(file, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // The status is built before close, which could overwrite errno.
      auto status = failure("write");
      ::close(file);
      return status;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(file) != 0) return failure("close");
  return {};
}

}  // namespace dsc_client

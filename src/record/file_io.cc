/*
 * Reads whole files up to a size limit, writes files in place, creates directory chains and joins
 * paths. Failed system calls become a Status or Result naming the operation and path, with errno
 * saved before another call can change it.
 */
#include "record/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/read_file.h"
#include "support/strings.h"
#include "support/system_error.h"
#include "support/write_all.h"

namespace record {

support::Result<std::string> ReadWholeFile(const std::string& path) {
  auto opened = support::OpenRegularFile(path);
  if (!opened) return support::Fail(support::OpenError(path, opened.error()));
  const support::FileDescriptor file = std::move(*opened);
  const int fd = file.get();
  std::string bytes;
  // Only reserves space from the file's size; the loop below still enforces the limit on what is
  // really read.
  support::ReserveForFile(fd, bytes, kMaxReadBytes);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before any data arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      const int error_number = errno;
      return support::Fail(support::SystemError("read", path, error_number));
    }
    if (got == 0) break;
    // Checked before appending, so bytes never exceeds the limit, even if the file grows
    // meanwhile. Exactly 268435456 bytes is still accepted.
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxReadBytes) {
      return support::Fail(
          support::Cat("read ", path, ": file is larger than ", kMaxReadBytes, " bytes"));
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

support::Status WriteFileInPlace(const std::string& path, std::string_view bytes, mode_t mode) {
  // The mode applies only when the file is created, and the umask reduces it; an existing file
  // keeps its permissions.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return support::Fail(support::SystemError("open", path, errno));
  if (auto written = support::WriteAll(fd, bytes, path); !written) {
    ::close(fd);
    return written;
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return support::Fail(support::SystemError("close", path, errno));
  return {};
}

support::Status MakeDirectories(const std::string& dir, mode_t mode) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    // Something other than a directory already has this name, so the error is chosen here; stat
    // succeeded and set none.
    return support::Fail(support::SystemError("mkdir", dir, ENOTDIR));
  }
  // Create each missing element from the top down.
  std::size_t end = 0;
  while (end != std::string::npos) {
    // Searching from end + 1 skips a leading slash. For "/a/b" the prefixes are "/a" and then,
    // once no slash is left, the whole "/a/b".
    end = dir.find('/', end + 1);
    const std::string prefix = dir.substr(0, end);
    if (prefix.empty() || prefix == "/") continue;
    if (::mkdir(prefix.c_str(), mode) == 0) continue;
    const int error_number = errno;
    // An existing directory is fine, including one that another process created just now; an
    // existing file is not.
    if (error_number == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      continue;
    }
    return support::Fail(support::SystemError("mkdir", prefix, error_number));
  }
  return {};
}

// An empty dir leaves name relative, and a trailing slash is not doubled: "s" and "s/" with "x"
// both give "s/x".
std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return support::Cat(dir, name);
  return support::Cat(dir, "/", name);
}

}  // namespace record

#include "support/plain_file.h"

#include <fcntl.h>

#include <cerrno>

namespace support {

std::optional<struct stat> ExaminePlainFile(const std::string& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return std::nullopt;
  return named;
}

FileDescriptor OpenExaminedFile(const std::string& path, const struct stat& examined) {
  // O_NONBLOCK so that a pipe put there since is not waited on; O_NOATIME,
  // which only the owner may ask for, keeps a read-only use from writing
  // the inode.
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), kFlags);
  FileDescriptor file(fd);
  if (!file.valid()) return file;
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_dev != examined.st_dev || opened.st_ino != examined.st_ino) {
    return FileDescriptor(-1);
  }
  return file;
}

}  // namespace support

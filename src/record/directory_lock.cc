#include "record/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "record/file_io.h"
#include "support/system_error.h"

namespace record {

support::Result<DirectoryLock> DirectoryLock::Acquire(const std::string& dir) {
  const std::string path = JoinPath(dir, kLockFileName);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kSharedFileMode);
  if (fd < 0) return support::Fail(support::SystemError("open", path, errno).Wrap("lock session"));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error_number = errno;
    ::close(fd);
    return support::Fail(support::SystemError("flock", path, error_number).Wrap("lock session"));
  }
  return DirectoryLock(fd);
}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
}

}  // namespace record

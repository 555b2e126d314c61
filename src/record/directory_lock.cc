/*
 * Takes an exclusive flock on a lock file inside the directory and ties it to the life of a
 * DirectoryLock. Acquire opens and checks the file, then polls until it gets the lock or the
 * deadline passes. The descriptor is the lock: moving the object moves it, and -1 marks an object
 * that holds nothing.
 */
#include "record/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "record/file_io.h"
#include "support/file_descriptor.h"
#include "support/strings.h"
#include "support/system_error.h"

namespace record {

support::Result<DirectoryLock> DirectoryLock::Acquire(const std::string& dir,
                                                      std::chrono::milliseconds wait) {
  const std::string path = JoinPath(dir, kLockFileName);
  // Never through a link, and never a pipe or a device: another user who
  // can write the directory must not make this process create or open a
  // file elsewhere.
  support::FileDescriptor file(::open(
      path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kSharedFileMode));
  if (!file.valid()) {
    // With O_NOFOLLOW, open reports ELOOP when the last path element is a link.
    if (errno == ELOOP) {
      return support::Fail(support::Cat("lock session: ", path, " is a symbolic link"));
    }
    return support::Fail(support::SystemError("open", path, errno).Wrap("lock session"));
  }
  struct stat info {};
  // Checks the opened descriptor, not the path, so the file examined is the very one that gets
  // locked.
  if (::fstat(file.get(), &info) != 0) {
    return support::Fail(support::SystemError("stat", path, errno).Wrap("lock session"));
  }
  if (!S_ISREG(info.st_mode)) {
    return support::Fail(support::Cat("lock session: ", path, " is not a regular file"));
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // LOCK_NB makes flock return at once; a blocking call could not keep to the deadline.
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      return support::Fail(support::SystemError("flock", path, errno).Wrap("lock session"));
    }
    // Tested after a failed attempt, so even a wait of zero tries once.
    if (std::chrono::steady_clock::now() >= deadline) {
      // Whole seconds are shown as such: 30000 gives "30 s", 200 gives "200 ms".
      const std::string waited = wait.count() % 1000 == 0 ? support::Cat(wait.count() / 1000, " s")
                                                          : support::Cat(wait.count(), " ms");
      return support::Fail(
          support::Cat("lock session: ", path, " is still held by another command after ", waited));
    }
    std::this_thread::sleep_for(kLockPollInterval);
  }
  // release gives up ownership, so the local file object does not close the descriptor and drop
  // the lock.
  return DirectoryLock(file.release());
}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    // A lock already held here is released before the other one is taken over.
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

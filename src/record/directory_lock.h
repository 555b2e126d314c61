// An exclusive lock on a session directory, so that two commands on the same
// session run one after the other instead of both replaying the same old
// record and the later save dropping the earlier response.
#pragma once

#include <string>

#include "support/result.h"

namespace record {

// The lock file inside a session directory. It is never removed: removing
// it while another command waits on it would let a third one lock a new file.
inline constexpr char kLockFileName[] = ".session.lock";

class DirectoryLock {
 public:
  // Waits until no other process holds the lock of dir, then holds it. The
  // directory must exist.
  [[nodiscard]] static support::Result<DirectoryLock> Acquire(const std::string& dir);

  DirectoryLock(DirectoryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();  // releases the lock

 private:
  explicit DirectoryLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace record

// An exclusive lock on a session directory, so that two commands on the same
// session run one after the other instead of both replaying the same old
// record and the later save dropping the earlier response.
#pragma once

#include <chrono>
#include <string>

#include "support/result.h"

namespace record {

// The lock file inside a session directory. It is never removed: removing
// it while another command waits on it would let a third one lock a new file.
inline constexpr char kLockFileName[] = ".session.lock";

// A session command takes well under a second; one still holding the lock
// after this long has hung or belongs to someone else.
inline constexpr std::chrono::milliseconds kLockWait{30000};
// How often a waiting command tries the lock again.
inline constexpr std::chrono::milliseconds kLockPollInterval{20};

class DirectoryLock {
 public:
  // Waits until no other process holds the lock of dir, then holds it; gives
  // up with an error after wait. The directory must exist. A link, pipe or
  // device at the lock file's name is refused, never followed.
  [[nodiscard]] static support::Result<DirectoryLock> Acquire(
      const std::string& dir, std::chrono::milliseconds wait = kLockWait);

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

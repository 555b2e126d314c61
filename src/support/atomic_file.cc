#include "support/atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "support/interrupt.h"
#include "support/strings.h"
#include "support/system_error.h"
#include "support/write_all.h"

namespace support {
namespace {

// Pipes and devices take the bytes as a stream.
Status writeThrough(const std::string& path, const WriteContents& write, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Fail(SystemError("open", path, errno));
  ReplacementContents contents(fd, path, false);
  if (auto written = write(contents); !written) {
    ::close(fd);
    return written;
  }
  if (::close(fd) != 0) return Fail(SystemError("close", path, errno));
  return {};
}

// The signals that end a program by default, which DeferredSignals holds
// back.
constexpr int kDeferredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t deferredSignalSet() {
  sigset_t deferred;
  sigemptyset(&deferred);
  for (const int signal_number : kDeferredSignals) {
    sigaddset(&deferred, signal_number);
  }
  return deferred;
}

// The first held-back signal that waits, or 0.
int waitingSignal() {
  sigset_t waiting;
  if (::sigpending(&waiting) != 0) return 0;
  for (const int signal_number : kDeferredSignals) {
    if (sigismember(&waiting, signal_number) == 1) return signal_number;
  }
  return 0;
}

// The directory that holds the temporary file, and the final element of the
// path that its name is built from.
struct PathParts {
  std::string directory;
  std::string base;
};

PathParts splitPath(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
  if (slash == std::string::npos) return {".", path.substr(0, end)};
  return {slash == 0 ? std::string("/") : path.substr(0, slash),
          path.substr(slash + 1, end - slash - 1)};
}

std::string joinPath(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return Cat(directory, name);
  return Cat(directory, "/", name);
}

// The file an update must replace: the one a symbolic link names rather
// than the link itself.
Result<std::string> resolveLink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) return Fail(SystemError("resolve", path, error.value()));
  return resolved.string();
}

// An update replaces the file by a rename, which only needs the directory;
// it must still be refused where a plain write of the file would be (a
// read-only file, someone else's file), and must not split hard links
// silently. Root may write any file, as a plain write would; it keeps the
// file's owner and group.
Status checkUpdatable(const std::string& path, const struct stat& info) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return Fail(SystemError("open", path, errno));
  }
  if (info.st_nlink > 1) {
    return Fail(Cat(path, " has ", info.st_nlink,
                    " hard links, which replacing it would split; write to another file with -o"));
  }
  return {};
}

// Holds back the signals that end a program by default (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) while a temporary file exists, so that one arriving then
// takes effect only once the file has been placed or removed: no hidden
// temporary file is ever left behind. Declared before the TemporaryFile, so
// that it is destroyed after it.
class DeferredSignals {
 public:
  DeferredSignals() {
    const sigset_t deferred = deferredSignalSet();
    active_ = ::pthread_sigmask(SIG_BLOCK, &deferred, &previous_) == 0;
  }
  ~DeferredSignals() {
    if (active_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

 private:
  sigset_t previous_;
  bool active_ = false;
};

// Removes the temporary file on every way out unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void markPlaced() { placed_ = true; }

 private:
  std::string path_;
  int fd_;
  bool placed_ = false;
};

// Makes the rename itself durable. A failure here cannot undo the
// replacement, which has already happened, so it is not reported.
void syncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Status ReplaceSteps::Sync(int fd, const std::string& temporary_path) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return Fail(SystemError("sync", temporary_path, errno));
  }
  return {};
}

Status ReplaceSteps::Rename(const std::string& temporary_path, const std::string& path) {
  if (::rename(temporary_path.c_str(), path.c_str()) != 0) {
    return Fail(SystemError("rename", Cat(temporary_path, " ", path), errno));
  }
  return {};
}

ReplaceSteps& SystemReplaceSteps() {
  static ReplaceSteps steps;
  return steps;
}

Status ReplacementContents::Write(std::string_view bytes) {
  if (auto waiting = checkSignals(); !waiting) return waiting;
  return WriteAll(fd_, bytes, path_);
}

Status ReplacementContents::Write(std::span<const std::string_view> pieces) {
  if (auto waiting = checkSignals(); !waiting) return waiting;
  return WriteAll(fd_, pieces, path_);
}

Status ReplacementContents::Restart() {
  if (!provisional_) return Fail(Cat("cannot start ", path_, " again: it is written directly"));
  if (::ftruncate(fd_, 0) != 0) return Fail(SystemError("truncate", path_, errno));
  if (::lseek(fd_, 0, SEEK_SET) != 0) return Fail(SystemError("seek", path_, errno));
  return {};
}

Status ReplacementContents::checkSignals() const {
  if (!provisional_) return {};
  // Once per write, so that a long run of writes still stops promptly.
  if (const int signal_number = waitingSignal(); signal_number != 0) {
    return Fail(InterruptedError(signal_number));
  }
  return {};
}

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                             const AtomicWriteOptions& options, ReplaceSteps& steps) {
  return ReplaceFileAtomically(
      path, [bytes](ReplacementContents& contents) { return contents.Write(bytes); }, options,
      steps);
}

Status ReplaceFileAtomically(const std::string& path, const WriteContents& write,
                             const AtomicWriteOptions& options, ReplaceSteps& steps) {
  const bool update = options.target == TargetPolicy::kUpdateTarget;
  std::string target = path;
  if (update) {
    Result<std::string> resolved = resolveLink(path);
    if (!resolved) return Fail(resolved.error());
    target = std::move(*resolved);
  }
  mode_t mode = options.mode;
  // The owner and group of the file being updated, kept where the process may.
  std::optional<std::pair<uid_t, gid_t>> owner;
  if (update || options.permissions == PermissionPolicy::kKeepExisting) {
    // A path that is replaced is examined itself: the bits of a file that a
    // planted link names are not copied.
    struct stat info {};
    if ((update ? ::stat(target.c_str(), &info) : ::lstat(target.c_str(), &info)) == 0) {
      if (update && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return writeThrough(target, write, mode);
      }
      if (options.permissions == PermissionPolicy::kKeepExisting && S_ISREG(info.st_mode)) {
        mode = info.st_mode & 07777;
      }
      if (update && S_ISREG(info.st_mode)) {
        if (auto allowed = checkUpdatable(target, info); !allowed) return allowed;
        owner = std::pair{info.st_uid, info.st_gid};
      }
    } else if (errno != ENOENT) {
      return Fail(SystemError("stat", target, errno));
    }
  }

  const PathParts parts = splitPath(target);
  const std::string prefix = joinPath(parts.directory, Cat(".", parts.base, ".tmp-"));
  // mkostemp fills in the random suffix and creates the file exclusively.
  std::string name_template = prefix + "XXXXXX";
  std::vector<char> buffer(name_template.begin(), name_template.end());
  buffer.push_back('\0');
  const DeferredSignals deferred;
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return Fail(SystemError("createtemp", prefix + "*", errno));
  TemporaryFile temporary(std::string(buffer.data()), fd);

  // Before the bits, since a change of owner clears the set-id bits. A
  // process that may not give the file away (not root, not a member of its
  // group) leaves it its own, as any editor would.
  if (owner) (void)::fchown(temporary.fd(), owner->first, owner->second);
  if (::fchmod(temporary.fd(), mode) != 0) {
    return Fail(SystemError("chmod", temporary.path(), errno));
  }
  ReplacementContents contents(temporary.fd(), temporary.path(), true);
  if (auto written = write(contents); !written) return written;
  if (options.durability == Durability::kFlushToStorage) {
    if (auto synced = steps.Sync(temporary.fd(), temporary.path()); !synced) return synced;
  }
  if (::close(temporary.release()) != 0) {
    return Fail(SystemError("close", temporary.path(), errno));
  }
  if (auto renamed = steps.Rename(temporary.path(), target); !renamed) return renamed;
  temporary.markPlaced();
  if (options.durability == Durability::kFlushToStorage) syncDirectory(parts.directory);
  return {};
}

}  // namespace support

#include "record/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "record/file_io.h"
#include "support/strings.h"

namespace record {

namespace {

// Splits path into the directory that will hold the temporary file and the
// final element, as the temporary name is built from it.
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

}  // namespace

support::Status ReplaceSteps::Sync(int fd, const std::string& temporary_path) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return support::Fail(SystemError("sync", temporary_path, errno));
  }
  return {};
}

support::Status ReplaceSteps::Rename(const std::string& temporary_path, const std::string& path) {
  if (::rename(temporary_path.c_str(), path.c_str()) != 0) {
    return support::Fail(SystemError("rename", support::Cat(temporary_path, " ", path), errno));
  }
  return {};
}

ReplaceSteps& SystemReplaceSteps() {
  static ReplaceSteps steps;
  return steps;
}

support::Status writeFileAtomic(const std::string& path, std::string_view bytes, mode_t mode,
                                ReplaceSteps& steps) {
  const PathParts parts = splitPath(path);
  const std::string prefix = JoinPath(parts.directory, support::Cat(".", parts.base, ".tmp-"));
  // mkstemp fills in the random suffix and creates the file exclusively.
  std::string name_template = prefix + "XXXXXX";
  std::vector<char> buffer(name_template.begin(), name_template.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return support::Fail(SystemError("createtemp", prefix + "*", errno));
  TemporaryFile temporary(std::string(buffer.data()), fd);

  if (::fchmod(temporary.fd(), mode) != 0) {
    return support::Fail(SystemError("chmod", temporary.path(), errno));
  }
  if (auto written = WriteAll(temporary.fd(), bytes, temporary.path()); !written) return written;
  if (auto synced = steps.Sync(temporary.fd(), temporary.path()); !synced) return synced;
  if (::close(temporary.release()) != 0) {
    return support::Fail(SystemError("close", temporary.path(), errno));
  }
  if (auto renamed = steps.Rename(temporary.path(), path); !renamed) return renamed;
  temporary.markPlaced();
  return {};
}

}  // namespace record

// A tiny tmpfs for resource-fault tests: it can be filled to the last byte
// or remounted read-only, which works even for root (permission bits do
// not stop root). Mounting needs CAP_SYS_ADMIN; tests skip without it.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "support/strings.h"

namespace test_support {

class SmallFilesystem {
 public:
  // A fresh directory under the temporary directory with a tmpfs of
  // `bytes` mounted on it.
  [[nodiscard]] static support::Result<std::unique_ptr<SmallFilesystem>> Mount(std::size_t bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "small_fs.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return support::Fail(support::Cat("mkdtemp: ", std::strerror(errno)));
    }
    const std::string options = support::Cat("size=", bytes, ",mode=0755");
    if (::mount("tmpfs", pattern.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      const int error_number = errno;
      ::rmdir(pattern.c_str());
      return support::Fail(support::Cat("mount -t tmpfs -o ", options, " ", pattern, ": ",
                                        std::strerror(error_number)));
    }
    return std::unique_ptr<SmallFilesystem>(new SmallFilesystem(pattern));
  }

  ~SmallFilesystem() {
    ::umount2(path_.c_str(), MNT_DETACH);
    ::rmdir(path_.c_str());
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  const std::string& path() const { return path_; }
  [[nodiscard]] std::string Path(std::string_view name) const {
    return support::Cat(path_, "/", name);
  }

  // Writes a filler file until the file system has no byte left.
  [[nodiscard]] support::Status Fill() const {
    const std::string filler = Path("filler");
    const int file = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) return support::Fail(support::Cat("open ", filler, ": ", std::strerror(errno)));
    const std::vector<char> block(4096, 'x');
    int error_number = 0;
    for (;;) {
      const ssize_t count = ::write(file, block.data(), block.size());
      if (count < 0) {
        error_number = errno;
        if (error_number == EINTR) continue;
        break;
      }
    }
    ::close(file);
    if (error_number != ENOSPC) {
      return support::Fail(support::Cat("fill ", path_, ": ", std::strerror(error_number)));
    }
    return {};
  }

  // Remounts the file system read-only: every create, write or rename fails
  // with EROFS.
  [[nodiscard]] support::Status MakeReadOnly() const {
    if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return support::Fail(support::Cat("remount read-only ", path_, ": ", std::strerror(errno)));
    }
    return {};
  }

  // The names in dir (relative to the mount), sorted; "." and ".." left out.
  [[nodiscard]] std::vector<std::string> Names(std::string_view dir = "") const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Path(dir), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  explicit SmallFilesystem(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace test_support

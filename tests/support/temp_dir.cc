/*
 * Makes uniquely named directories for tests and deletes each one when its owner is destroyed or
 * assigned over. Ownership is a non-empty path_: Create sets it, a move hands it on and clears the
 * source, and remove does nothing once it is empty. Create, Write and ReadFileBytes hand failures
 * back as a Result, while the Must functions turn them into test failures.
 */
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "support/strings.h"

namespace test_support {

support::Result<TempDir> TempDir::Create() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return support::Fail(support::Cat("temporary directory: ", error.message()));
  std::string pattern = (base / "dusk-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so pattern must be a writable string and
  // holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return support::Fail(support::Cat("mkdtemp ", pattern, ": ", std::strerror(errno)));
  }
  return TempDir(std::filesystem::path(pattern));
}

TempDir::~TempDir() { remove(); }

// A moved-from path has an unspecified value, so it is cleared explicitly; otherwise both objects
// could delete the same directory.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  // Without this check, a self-move would delete the directory it is meant to keep.
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void TempDir::remove() {
  if (path_.empty()) return;
  std::error_code error;
  // Tests may leave read-only or unreadable entries behind; make the tree
  // writable again so that it can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // is_directory follows links, so the symlink test keeps the permission change from reaching a
    // target outside the tree. The change comes before the increment, which is what descends into
    // the directory.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
  path_.clear();
}

std::string TempDir::Path(std::string_view name) const { return (path_ / name).string(); }

support::Result<std::string> TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::filesystem::path file = path_ / name;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error)
    return support::Fail(
        support::Cat("create ", file.parent_path().string(), ": ", error.message()));
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the one check below covers a failed open, write or flush.
  stream.close();
  if (!stream) return support::Fail(support::Cat("write ", file.string(), ": failed"));
  return file.string();
}

std::string TempDir::MustWrite(std::string_view name, std::string_view bytes) const {
  auto written = Write(name, bytes);
  EXPECT_TRUE(written) << written.error().message();
  return Path(name);
}

std::vector<std::string> TempDir::Names(std::string_view dir) const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_ / dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TempDir MustTempDir() {
  auto dir = TempDir::Create();
  if (!dir) {
    ADD_FAILURE() << dir.error().message();
    std::abort();
  }
  return std::move(*dir);
}

support::Result<std::string> ReadFileBytes(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return support::Fail(support::Cat("open ", path, ": failed"));
  std::ostringstream bytes;
  // An empty file sets failbit on bytes, not on stream, and so yields an empty string rather than
  // an error.
  bytes << stream.rdbuf();
  if (stream.bad()) return support::Fail(support::Cat("read ", path, ": failed"));
  return bytes.str();
}

std::string MustRead(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  EXPECT_TRUE(bytes) << path << ": " << bytes.error().message();
  return bytes ? *bytes : "";
}

}  // namespace test_support

// A temporary directory for one test, removed with everything in it when
// the object goes away.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace test_support {

class TempDir {
 public:
  // Creates a fresh directory with a random name under the system's
  // temporary directory.
  [[nodiscard]] static support::Result<TempDir> Create();

  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The path of name inside the directory.
  [[nodiscard]] std::string Path(std::string_view name) const;

  // Writes bytes to name inside the directory (creating parent
  // directories) and returns its path.
  [[nodiscard]] support::Result<std::string> Write(std::string_view name,
                                                   std::string_view bytes) const;

  // As Write, with a test failure when the file cannot be written; the
  // path either way.
  std::string MustWrite(std::string_view name, std::string_view bytes) const;

  // The names in dir (relative to this directory), sorted.
  [[nodiscard]] std::vector<std::string> Names(std::string_view dir = "") const;

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();

  std::filesystem::path path_;
};

// A fresh temporary directory; the test program stops with a failure when
// none can be made, since no test could run without one.
[[nodiscard]] TempDir MustTempDir();

// The whole file as bytes.
[[nodiscard]] support::Result<std::string> ReadFileBytes(const std::string& path);

// The file's bytes, or "" with a test failure naming the path.
[[nodiscard]] std::string MustRead(const std::string& path);

}  // namespace test_support

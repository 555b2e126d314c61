// The dsc client's throw-away directory: created fresh for one compile and
// removed with everything in it however the compile ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.h"

namespace dsc_client {

class Workspace {
 public:
  // A new directory "talewick-eval-compile-" + random suffix in the system
  // temporary directory.
  [[nodiscard]] static support::Result<Workspace> Create();

  Workspace(Workspace&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  Workspace& operator=(Workspace&&) = delete;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path File(std::string_view name) const { return path_ / name; }

  // Writes a new file readable and writable by the owner only (staged
  // stories may be unpublished work).
  [[nodiscard]] support::Status WriteOwnerOnly(std::string_view name, std::string_view data) const;

 private:
  explicit Workspace(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace dsc_client

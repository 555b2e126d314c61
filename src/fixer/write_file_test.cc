#include "fixer/write_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fixer {
namespace {

namespace fs = std::filesystem;

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "fixer-write-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// The policy itself is tested with support::ReplaceFileAtomically; this is
// the choice of it for a source file being repaired.
TEST(ReplaceFileAtomically, SourceKeepsItsBitsAndItsLink) {
  TemporaryDirectory directory;
  const fs::path real = directory.path() / "episode.ds";
  const fs::path link = directory.path() / "link.ds";
  writeText(real, "old text that is longer than the new one");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::create_symlink(real, link);
  ASSERT_TRUE(ReplaceFileAtomically(link.string(), "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readAll(real), "new");
  EXPECT_EQ(modeOf(real), 0640u);
  EXPECT_EQ(entries(directory.path()), (std::vector<std::string>{"episode.ds", "link.ds"}));
}

TEST(WriteFile, CreatesWith0644AndTruncates) {
  TemporaryDirectory directory;
  const fs::path target = directory.path() / "out.ds.md";
  const mode_t previous_mask = ::umask(022);
  ASSERT_TRUE(WriteFile(target.string(), "first, longer text"));
  ::umask(previous_mask);
  EXPECT_EQ(modeOf(target), 0644u);
  ASSERT_TRUE(WriteFile(target.string(), "second"));
  EXPECT_EQ(readAll(target), "second");
}

TEST(WriteFile, UnwritablePathFails) {
  TemporaryDirectory directory;
  const support::Status status = WriteFile((directory.path() / "no" / "x").string(), "x");
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message().find("open "), std::string::npos);
}

}  // namespace
}  // namespace fixer

/*
 * Checks the fixer's file replacement by writing through a symbolic link in a temporary directory,
 * then examining the link, the target's bytes and mode, and the directory listing.
 */
#include "fixer/write_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace fixer {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration order is unspecified, so sorting makes the result comparable with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  // Drops the file type bits: a regular file's 0100640 becomes 0640.
  return info.st_mode & 07777;
}

// The policy itself is tested with support::ReplaceFileAtomically; this is
// the choice of it for a source file being repaired.
TEST(ReplaceFileAtomically, SourceKeepsItsBitsAndItsLink) {
  auto directory = test_support::TempDir::Create();
  ASSERT_TRUE(directory) << directory.error().message();
  auto real = directory->Write("episode.ds", "old text that is longer than the new one");
  ASSERT_TRUE(real) << real.error().message();
  const std::string link = directory->Path("link.ds");
  ASSERT_EQ(::chmod(real->c_str(), 0640), 0);
  fs::create_symlink(*real, link);
  ASSERT_TRUE(ReplaceFileAtomically(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test_support::ReadFileBytes(*real).value_or("<unreadable>"), "new");
  EXPECT_EQ(modeOf(*real), 0640u);
  // Comparing the whole listing also catches a temporary file left behind by the replacement.
  EXPECT_EQ(entries(directory->path()), (std::vector<std::string>{"episode.ds", "link.ds"}));
}

}  // namespace
}  // namespace fixer

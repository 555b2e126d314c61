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
#include <thread>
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

TEST(ReplaceFileAtomically, ReplacesContentAndKeepsPermissionBits) {
  TemporaryDirectory directory;
  for (const mode_t mode : {mode_t{0600}, mode_t{0755}, mode_t{0640}}) {
    const fs::path target = directory.path() / "episode.ds";
    writeText(target, "old text that is longer than the new one");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(ReplaceFileAtomically(target.string(), "new"));
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(modeOf(target), mode);
    EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"episode.ds"});
  }
}

TEST(ReplaceFileAtomically, RelativePathInWorkingDirectory) {
  TemporaryDirectory directory;
  const fs::path previous = fs::current_path();
  fs::current_path(directory.path());
  writeText("a.ds", "x");
  const support::Status status = ReplaceFileAtomically("a.ds", "y");
  fs::current_path(previous);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(readAll(directory.path() / "a.ds"), "y");
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"a.ds"});
}

TEST(ReplaceFileAtomically, FollowsSymbolicLink) {
  TemporaryDirectory directory;
  fs::create_directory(directory.path() / "real");
  const fs::path real = directory.path() / "real" / "episode.ds";
  const fs::path link = directory.path() / "link.ds";
  writeText(real, "old");
  fs::create_symlink(real, link);
  ASSERT_TRUE(ReplaceFileAtomically(link.string(), "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readAll(real), "new");
  EXPECT_EQ(entries(directory.path() / "real"), std::vector<std::string>{"episode.ds"});
}

TEST(ReplaceFileAtomically, FailedRenameKeepsTargetAndRemovesTemporaryFile) {
  // Renaming a file over a non-empty directory fails for every user, root
  // included, after the temporary file has been written and flushed.
  TemporaryDirectory directory;
  const fs::path target = directory.path() / "episode.ds";
  fs::create_directory(target);
  writeText(target / "inside", "kept");
  const support::Status status = ReplaceFileAtomically(target.string(), "new");
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message().find(target.string()), std::string::npos)
      << status.error().message();
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"episode.ds"});
  EXPECT_EQ(readAll(target / "inside"), "kept");
}

TEST(ReplaceFileAtomically, PipeIsWrittenNotReplaced) {
  TemporaryDirectory directory;
  const fs::path pipe = directory.path() / "episode.ds";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readAll(pipe); });
  const support::Status status = ReplaceFileAtomically(pipe.string(), "new");
  reader.join();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(received, "new");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"episode.ds"});
}

TEST(ReplaceFileAtomically, MissingDirectoryFails) {
  TemporaryDirectory directory;
  const fs::path target = directory.path() / "absent" / "episode.ds";
  const support::Status status = ReplaceFileAtomically(target.string(), "new");
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message().find("absent"), std::string::npos);
}

TEST(ReplaceFileAtomically, ReadOnlyDirectoryKeepsOriginal) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  TemporaryDirectory directory;
  const fs::path target = directory.path() / "episode.ds";
  writeText(target, "old");
  ASSERT_EQ(::chmod(directory.path().c_str(), 0500), 0);
  const support::Status status = ReplaceFileAtomically(target.string(), "new");
  ASSERT_EQ(::chmod(directory.path().c_str(), 0700), 0);
  ASSERT_FALSE(status);
  EXPECT_EQ(readAll(target), "old");
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"episode.ds"});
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

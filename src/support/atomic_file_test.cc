#include "support/atomic_file.h"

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

namespace support {
namespace {

namespace fs = std::filesystem;

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "atomic-file-XXXXXX").string();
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
  std::string file(const std::string& name) const { return (path_ / name).string(); }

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

const AtomicWriteOptions kPrivate{0600, PermissionPolicy::kUseMode, TargetPolicy::kReplacePath};

TEST(ReplaceFileAtomically, PermissionPolicies) {
  struct Case {
    const char* name;
    AtomicWriteOptions options;
    mode_t old_mode;
    mode_t want_new_file;  // a file that did not exist before
    mode_t want_replaced;  // over a file with old_mode
  };
  const Case cases[] = {
      {"mode is used as given", {0600, PermissionPolicy::kUseMode}, 0666, 0600, 0600},
      {"shared mode", {0644, PermissionPolicy::kUseMode}, 0600, 0644, 0644},
      {"existing bits are kept", kUserFileOptions, 0600, 0644, 0600},
      {"existing executable bits are kept", kUserFileOptions, 0755, 0644, 0755},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TemporaryDirectory directory;
    const fs::path target = directory.path() / "episode.ds";
    ASSERT_TRUE(ReplaceFileAtomically(target.string(), "first", test.options));
    EXPECT_EQ(readAll(target), "first");
    EXPECT_EQ(modeOf(target), test.want_new_file);

    writeText(target, "old text that is longer than the new one");
    ASSERT_EQ(::chmod(target.c_str(), test.old_mode), 0);
    ASSERT_TRUE(ReplaceFileAtomically(target.string(), "new", test.options));
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(modeOf(target), test.want_replaced);
    EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"episode.ds"});
  }
}

TEST(ReplaceFileAtomically, RelativePathInWorkingDirectory) {
  for (const AtomicWriteOptions& options : {kPrivate, kUserFileOptions}) {
    TemporaryDirectory directory;
    const fs::path previous = fs::current_path();
    fs::current_path(directory.path());
    writeText("a.ds", "x");
    const Status status = ReplaceFileAtomically("a.ds", "y", options);
    fs::current_path(previous);
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(readAll(directory.path() / "a.ds"), "y");
    EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"a.ds"});
  }
}

TEST(ReplaceFileAtomically, SymbolicLinkIsFollowedOnlyWhenUpdatingTheTarget) {
  TemporaryDirectory directory;
  fs::create_directory(directory.path() / "real");
  const fs::path real = directory.path() / "real" / "episode.ds";
  const fs::path link = directory.path() / "link.ds";
  writeText(real, "old");
  fs::create_symlink(real, link);

  ASSERT_TRUE(ReplaceFileAtomically(link.string(), "new", kUserFileOptions));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readAll(real), "new");
  EXPECT_EQ(entries(directory.path() / "real"), std::vector<std::string>{"episode.ds"});

  ASSERT_TRUE(ReplaceFileAtomically(link.string(), "replaced", kPrivate));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(readAll(link), "replaced");
  EXPECT_EQ(readAll(real), "new");
}

TEST(ReplaceFileAtomically, PipeIsWrittenThroughWhenUpdatingTheTarget) {
  TemporaryDirectory directory;
  const fs::path pipe = directory.path() / "episode.ds";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readAll(pipe); });
  const Status status = ReplaceFileAtomically(pipe.string(), "new", kUserFileOptions);
  reader.join();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(received, "new");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"episode.ds"});

  // Replacing the path puts a plain file where the pipe was.
  ASSERT_TRUE(ReplaceFileAtomically(pipe.string(), "file", kPrivate));
  EXPECT_TRUE(fs::is_regular_file(pipe));
  EXPECT_EQ(readAll(pipe), "file");
}

TEST(ReplaceFileAtomically, FailedRenameKeepsTargetAndRemovesTemporaryFile) {
  // Renaming a file over a non-empty directory fails for every user, root
  // included, after the temporary file has been written and flushed.
  for (const AtomicWriteOptions& options : {kPrivate, kUserFileOptions}) {
    TemporaryDirectory directory;
    const fs::path target = directory.path() / "episode.ds";
    fs::create_directory(target);
    writeText(target / "inside", "kept");
    const Status status = ReplaceFileAtomically(target.string(), "new", options);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message().rfind("rename " + directory.file(".episode.ds.tmp-"), 0), 0u)
        << status.error().message();
    EXPECT_NE(status.error().message().find(" " + target.string() + ": "), std::string::npos)
        << status.error().message();
    EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"episode.ds"});
    EXPECT_EQ(readAll(target / "inside"), "kept");
  }
}

TEST(ReplaceFileAtomically, MissingDirectoryIsReportedWithTheSystemText) {
  TemporaryDirectory directory;
  const std::string target = directory.file("absent/episode.ds");
  for (const AtomicWriteOptions& options : {kPrivate, kUserFileOptions}) {
    const Status status = ReplaceFileAtomically(target, "new", options);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "createtemp " + directory.file("absent/.episode.ds.tmp-*") +
                                            ": no such file or directory");
  }
  EXPECT_TRUE(entries(directory.path()).empty());
}

TEST(ReplaceFileAtomically, ReadOnlyDirectoryKeepsOriginal) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  TemporaryDirectory directory;
  const fs::path target = directory.path() / "episode.ds";
  writeText(target, "old");
  ASSERT_EQ(::chmod(directory.path().c_str(), 0500), 0);
  const Status status = ReplaceFileAtomically(target.string(), "new", kUserFileOptions);
  ASSERT_EQ(::chmod(directory.path().c_str(), 0700), 0);
  ASSERT_FALSE(status);
  EXPECT_EQ(readAll(target), "old");
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"episode.ds"});
}

// Fails one of the steps after the bytes are written, and checks on the way
// that the temporary file already holds every byte.
class FailingSteps : public ReplaceSteps {
 public:
  enum class Stage { kSync, kRename };
  explicit FailingSteps(Stage stage) : stage_(stage) {}

  Status Sync(int fd, const std::string& temporary_path) override {
    if (stage_ == Stage::kSync) return Fail("sync " + temporary_path + ": injected");
    return ReplaceSteps::Sync(fd, temporary_path);
  }
  Status Rename(const std::string& temporary_path, const std::string& path) override {
    seen_temporary = temporary_path;
    temporary_contents = readAll(temporary_path);
    if (stage_ == Stage::kRename) return Fail("rename: injected");
    return ReplaceSteps::Rename(temporary_path, path);
  }

  std::string seen_temporary;
  std::string temporary_contents;

 private:
  Stage stage_;
};

TEST(ReplaceFileAtomically, FailureBetweenWriteAndRenameLeavesTheOldFileAndNoTemporary) {
  struct Case {
    FailingSteps::Stage stage;
    std::string want_error;
  };
  const Case cases[] = {
      {FailingSteps::Stage::kSync, "injected"},
      {FailingSteps::Stage::kRename, "rename: injected"},
  };
  for (const AtomicWriteOptions& options : {kPrivate, kUserFileOptions}) {
    for (const Case& test : cases) {
      TemporaryDirectory directory;
      const std::string target = directory.file("receipt.json");
      ASSERT_TRUE(ReplaceFileAtomically(target, "old\n", options));
      FailingSteps steps(test.stage);
      const Status written = ReplaceFileAtomically(target, "new\n", options, steps);
      ASSERT_FALSE(written);
      EXPECT_NE(written.error().message().find(test.want_error), std::string::npos)
          << written.error().message();
      if (test.stage == FailingSteps::Stage::kRename) {
        EXPECT_EQ(steps.temporary_contents, "new\n");  // written in full, not placed
        const std::string prefix = directory.file(".receipt.json.tmp-");
        EXPECT_EQ(steps.seen_temporary.rfind(prefix, 0), 0u) << steps.seen_temporary;
        EXPECT_GT(steps.seen_temporary.size(), prefix.size());
      }
      EXPECT_EQ(readAll(target), "old\n");
      EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"receipt.json"});

      // With no old file, a failure leaves nothing at all.
      fs::remove(target);
      ASSERT_FALSE(ReplaceFileAtomically(target, "new\n", options, steps));
      EXPECT_TRUE(entries(directory.path()).empty());
    }
  }
}

// Generated output is placed by rename alone: no flush, and a failed rename
// still leaves the old file and no temporary one.
TEST(ReplaceFileAtomically, RenameOnlySkipsTheFlushButStaysAtomic) {
  TemporaryDirectory directory;
  const std::string target = directory.file("out.json");
  ASSERT_TRUE(ReplaceFileAtomically(target, "old", kGeneratedFileOptions));
  FailingSteps sync_would_fail(FailingSteps::Stage::kSync);
  ASSERT_TRUE(ReplaceFileAtomically(target, "new", kGeneratedFileOptions, sync_would_fail));
  EXPECT_EQ(readAll(target), "new");

  FailingSteps rename_fails(FailingSteps::Stage::kRename);
  ASSERT_FALSE(ReplaceFileAtomically(target, "newer", kGeneratedFileOptions, rename_fails));
  EXPECT_EQ(readAll(target), "new");
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"out.json"});
  EXPECT_EQ(modeOf(target), 0644u);
}

}  // namespace
}  // namespace support

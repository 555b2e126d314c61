#include "support/unchanged_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace support {
namespace {

namespace fs = std::filesystem;

// The system's steps, counting the renames: a file left alone needs none.
class CountingSteps : public ReplaceSteps {
 public:
  Status Rename(const std::string& temporary_path, const std::string& path) override {
    ++renames;
    return ReplaceSteps::Rename(temporary_path, path);
  }
  int renames = 0;
};

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// An old time of change, so that a replacement cannot keep it by chance.
void backdate(const fs::path& path) {
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

enum class Outcome { kKept, kReplaced };

TEST(ReplaceGeneratedFileUnlessUnchanged, KeepsOnlyARegularFileWithExactlyTheBytes) {
  const std::string large(200 * 1024, 'x');  // more than one piece compared
  std::string large_changed_at_end = large;
  large_changed_at_end.back() = 'y';
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(const fs::path&)> prepare;  // what stands at the name before
    Outcome want;
  };
  const Case cases[] = {
      {"same bytes", "@episode x {\n}\n",
       [](const fs::path& p) { writeText(p, "@episode x {\n}\n"); }, Outcome::kKept},
      {"both empty", "", [](const fs::path& p) { writeText(p, ""); }, Outcome::kKept},
      {"same large bytes", large, [&](const fs::path& p) { writeText(p, large); }, Outcome::kKept},
      {"unreadable, same bytes", "secret",
       [](const fs::path& p) {
         writeText(p, "secret");
         ASSERT_EQ(::chmod(p.c_str(), 0), 0);
       },
       // Root reads it and leaves it; anyone else replaces it, keeping its bits.
       ::geteuid() == 0 ? Outcome::kKept : Outcome::kReplaced},
      {"no file", "new", [](const fs::path&) {}, Outcome::kReplaced},
      {"same size, other bytes", "abcd", [](const fs::path& p) { writeText(p, "abce"); },
       Outcome::kReplaced},
      {"shorter", "abcd", [](const fs::path& p) { writeText(p, "abc"); }, Outcome::kReplaced},
      {"longer", "abcd", [](const fs::path& p) { writeText(p, "abcde"); }, Outcome::kReplaced},
      {"large, last byte differs", large,
       [&](const fs::path& p) { writeText(p, large_changed_at_end); }, Outcome::kReplaced},
      {"link to a file with the bytes", "linked",
       [](const fs::path& p) {
         writeText(p.string() + ".real", "linked");
         fs::create_symlink(p.filename().string() + ".real", p);
       },
       Outcome::kReplaced},
      {"pipe", "piped", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       Outcome::kReplaced},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const test_support::TempDir directory = test_support::MustTempDir();
    const fs::path target = directory.path() / "episode.ds.md";
    test.prepare(target);
    struct stat before {};
    const bool existed = ::lstat(target.c_str(), &before) == 0;
    if (existed) {
      backdate(target);
      ASSERT_EQ(::lstat(target.c_str(), &before), 0);
    }

    CountingSteps steps;
    const Status status = ReplaceGeneratedFileUnlessUnchanged(target.string(), test.bytes, steps);
    ASSERT_TRUE(status) << status.error().message();

    struct stat after {};
    ASSERT_EQ(::lstat(target.c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    // Readable again, so that a test not run as root can see the bytes.
    if ((after.st_mode & S_IRUSR) == 0) {
      ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    EXPECT_EQ(test_support::MustRead(target.string()), test.bytes);
    // The bits of a file there before are kept either way.
    if (existed && S_ISREG(before.st_mode)) {
      EXPECT_EQ(after.st_mode, before.st_mode);
    }
    if (test.want == Outcome::kKept) {
      EXPECT_EQ(steps.renames, 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    } else {
      EXPECT_EQ(steps.renames, 1);
      if (existed) {
        EXPECT_NE(after.st_ino, before.st_ino);
      }
    }
    for (const std::string& name : directory.Names()) {
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
    if (fs::exists(target.string() + ".real")) {
      EXPECT_EQ(test_support::MustRead(target.string() + ".real"), "linked");
    }
  }
}

// A directory at the name fails as the replacement always has, and is left.
TEST(ReplaceGeneratedFileUnlessUnchanged, DirectoryAtTheNameFailsAndStays) {
  const test_support::TempDir directory = test_support::MustTempDir();
  const fs::path target = directory.path() / "episode.ds.md";
  fs::create_directories(target / "inside");
  const Status status = ReplaceGeneratedFileUnlessUnchanged(target.string(), "bytes");
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message().find("rename "), std::string::npos)
      << status.error().message();
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"episode.ds.md"});
}

// A file someone else owns is replaced, as it always was, so that the file
// at the name is this user's either way.
TEST(ReplaceGeneratedFileUnlessUnchanged, FileOfAnotherOwnerIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  const test_support::TempDir directory = test_support::MustTempDir();
  const fs::path target = directory.path() / "episode.ds.md";
  writeText(target, "same");
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
  EXPECT_FALSE(HoldsExactly(target.string(), "same"));
  ASSERT_TRUE(ReplaceGeneratedFileUnlessUnchanged(target.string(), "same"));
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(test_support::MustRead(target.string()), "same");
}

}  // namespace
}  // namespace support

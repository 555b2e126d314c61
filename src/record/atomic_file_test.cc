/*
 * Exercises writeFileAtomic and writeAtomicJSON on real files in a temporary directory. Tests
 * write a target, then read back its bytes, its mode and the directory listing, so a wrong
 * permission or a leftover temporary file shows up. Failures are injected through FailingSteps,
 * passed in place of the system steps.
 */
#include "record/atomic_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "failing_steps.h"
#include "gtest/gtest.h"
#include "record/file_io.h"
#include "temp_dir.h"

namespace record {
namespace {

namespace fs = std::filesystem;

// Every test gets a fixture object of its own, hence a fresh directory, so entries can be compared
// with an exact list.
class AtomicFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.Path(name); }
  std::vector<std::string> entries() const { return dir_.Names(); }

  const test_support::TempDir dir_ = test_support::MustTempDir();
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The mask 07777 drops the file type but keeps the set-id and sticky bits, so an unexpected one of
// those also fails a comparison.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

using test_support::FailingSteps;

// The replacement itself is support's, tested there; these tests cover the
// choices made here: the mode, the path replaced rather than followed, and
// the flush before the rename.

TEST_F(AtomicFileTest, WritesBytesWithTheGivenModeAndLeavesNothingElse) {
  const std::string target = path("r.json");
  ASSERT_TRUE(writeFileAtomic(target, "first", 0600));
  EXPECT_EQ(contents(target), "first");
  EXPECT_EQ(modeOf(target), 0600u);

  // Replacing an existing file also replaces its permissions.
  ::chmod(target.c_str(), 0666);
  ASSERT_TRUE(writeFileAtomic(target, "second", 0644));
  EXPECT_EQ(contents(target), "second");
  EXPECT_EQ(modeOf(target), 0644u);
  EXPECT_EQ(entries(), std::vector<std::string>{"r.json"});

  // A symbolic link at the path is replaced, not followed.
  const std::string link = path("link.json");
  fs::create_symlink(target, link);
  ASSERT_TRUE(writeFileAtomic(link, "third", 0600));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(contents(link), "third");
  // The old target still reads "second", which proves the bytes did not go through the link.
  EXPECT_EQ(contents(target), "second");
}

TEST_F(AtomicFileTest, FailureBetweenWriteAndRenameLeavesTheOldFileAndNoTemporary) {
  struct Case {
    FailingSteps::Stage stage;
    std::string want_error;
  };
  // One failure comes at the flush and one at the rename; both are after the bytes were written
  // and before the target changes.
  const Case cases[] = {
      {FailingSteps::Stage::kSync, "injected"},
      {FailingSteps::Stage::kRename, "rename: injected"},
  };
  for (const Case& test : cases) {
    const std::string target = path("receipt.json");
    ASSERT_TRUE(writeFileAtomic(target, "old receipt\n", 0600));
    FailingSteps steps(test.stage);
    auto written = writeFileAtomic(target, "new receipt\n", 0600, steps);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message().find(test.want_error), std::string::npos)
        << written.error().message();
    if (test.stage == FailingSteps::Stage::kRename) {
      EXPECT_EQ(steps.temporary_contents, "new receipt\n");  // written in full, not placed
    }
    EXPECT_EQ(contents(target), "old receipt\n");
    // The exact listing would reveal a temporary file left behind by the failed replace.
    EXPECT_EQ(entries(), std::vector<std::string>{"receipt.json"});
    // The next case then starts from an empty directory, as the first did.
    fs::remove(target);
  }
}

struct Sample {
  std::string text;
};
// writeAtomicJSON finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as Sample.
void writeJSON(json::Writer& writer, const Sample& sample) {
  writer.BeginObject();
  writer.StringMember("text", sample.text);
  writer.EndObject();
}

TEST_F(AtomicFileTest, JSONIsIndentedEndsWithOneNewlineAndIsPrivate) {
  const std::string target = path("sample.json");
  ASSERT_TRUE(writeAtomicJSON(target, Sample{"a<b"}));
  EXPECT_EQ(contents(target), "{\n  \"text\": \"a\\u003cb\"\n}\n");
  EXPECT_EQ(modeOf(target), kPrivateFileMode);
}

}  // namespace
}  // namespace record

#include "support/release_by_kernel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/file_descriptor.h"
#include "temp_dir.h"

namespace support {
namespace {

namespace fs = std::filesystem;

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A message with the test directory's path taken out, to compare the
// messages of two directories.
std::string withoutDirectory(std::string message, const test_support::TempDir& dir) {
  const std::string path = dir.Path("");
  for (std::size_t at; (at = message.find(path)) != std::string::npos;)
    message.erase(at, path.size());
  return message;
}

// Every kind of thing at the name gets what the system's rename gives it:
// the same result, the same error, the new file in place. No descriptor is
// left open, and a file handed over keeps its bytes for whoever still has
// it open.
TEST(ReleaseByKernelSteps, RenamesAsTheSystemDoesAndKeepsNothingOpen) {
  struct Case {
    const char* name;
    std::function<void(const test_support::TempDir&)> place;  // what stands at "target"
    bool renamed;
    const char* old_bytes;  // the replaced file's, read through a descriptor opened before
  };
  const Case cases[] = {
      {"a regular file",
       [](const test_support::TempDir& dir) { dir.MustWrite("target", "old bytes"); }, true,
       "old bytes"},
      {"nothing", [](const test_support::TempDir&) {}, true, nullptr},
      {"a link, replaced itself",
       [](const test_support::TempDir& dir) {
         dir.MustWrite("other", "other bytes");
         fs::create_symlink(dir.Path("other"), dir.Path("target"));
       },
       true, nullptr},
      {"a pipe, replaced unopened",
       [](const test_support::TempDir& dir) {
         ASSERT_EQ(::mkfifo(dir.Path("target").c_str(), 0600), 0);
       },
       true, nullptr},
      {"a file that cannot be opened",
       [](const test_support::TempDir& dir) {
         fs::permissions(dir.MustWrite("target", "old bytes"), fs::perms::none);
       },
       true, nullptr},
      {"a directory with a file in it",
       [](const test_support::TempDir& dir) {
         fs::create_directory(dir.Path("target"));
         dir.MustWrite("target/inside", "x");
       },
       false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::TempDir by_system = test_support::MustTempDir();
    const test_support::TempDir by_kernel = test_support::MustTempDir();
    for (const test_support::TempDir* dir : {&by_system, &by_kernel}) {
      c.place(*dir);
      dir->MustWrite("new", "new bytes");
    }
    const FileDescriptor old_file(
        c.old_bytes ? ::open(by_kernel.Path("target").c_str(), O_RDONLY | O_CLOEXEC) : -1);
    const std::size_t open_before = openDescriptors();
    const Status expected =
        SystemReplaceSteps().Rename(by_system.Path("new"), by_system.Path("target"));
    const Status got =
        ReleaseByKernelSteps().Rename(by_kernel.Path("new"), by_kernel.Path("target"));
    EXPECT_EQ(openDescriptors(), open_before);
    ASSERT_EQ(static_cast<bool>(got), c.renamed);
    ASSERT_EQ(static_cast<bool>(expected), c.renamed);
    if (!c.renamed) {
      EXPECT_EQ(withoutDirectory(got.error().message(), by_kernel),
                withoutDirectory(expected.error().message(), by_system));
      EXPECT_TRUE(fs::exists(by_kernel.Path("new")));
      continue;
    }
    EXPECT_EQ(test_support::MustRead(by_kernel.Path("target")), "new bytes");
    EXPECT_FALSE(fs::exists(by_kernel.Path("new")));
    if (c.old_bytes != nullptr) {
      ASSERT_TRUE(old_file.valid());
      char bytes[64] = {};
      ASSERT_GT(::pread(old_file.get(), bytes, sizeof bytes - 1, 0), 0);
      EXPECT_STREQ(bytes, c.old_bytes);
    }
  }
}

}  // namespace
}  // namespace support

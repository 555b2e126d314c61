// End-to-end tests of talewick-eval against hostile or unusual surroundings:
// special files as stories, planted links, signals, failing output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e.h"

namespace talewick_e2e {
namespace {

namespace fs = std::filesystem;

// A device that never ends or a pipe without a writer is refused at once.
TEST(SafetyTest, StoryThatIsNotARegularFileIsRefused) {
  auto dir = MustTempDir();
  const std::string fifo = dir.Path("story.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.Path("zero.ds");
  fs::create_symlink("/dev/zero", link);
  for (const std::string& path : {std::string("/dev/zero"), link, fifo}) {
    SCOPED_TRACE(path);
    const auto run = RunEval({"play", path});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "error: read " + path + ": not a regular file\n");
  }
}

}  // namespace
}  // namespace talewick_e2e

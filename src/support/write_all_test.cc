/*
 * Runs both WriteAll overloads against real descriptors: a temporary file that is read back and
 * compared, and /dev/full, where writes fail for lack of space.
 */
#include "support/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.h"

namespace support {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// More pieces than one system call takes, empty ones among them, in order.
TEST(WriteAllTest, PiecesArriveInOrderWhateverTheirNumber) {
  const test_support::TempDir directory = test_support::MustTempDir();
  const std::string path = directory.Path("out");
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) {
    // Every seventh and every thirteenth text is empty, which leaves 3955 of the 5000 with bytes
    // in them. That is well past the usual IOV_MAX of 1024, so the gathering loop has to go round
    // several times.
    texts.push_back(i % 7 == 0 ? "" : std::string(static_cast<std::size_t>(i % 13), 'a' + i % 26));
  }
  // The views point into texts, which must stay unchanged while pieces is in use.
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string want;
  for (const std::string& text : texts) want += text;

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteAll(fd, pieces, path));
  // Uses the same descriptor, so its bytes land right after the pieces.
  EXPECT_TRUE(WriteAll(fd, std::string_view("end"), path));
  ::close(fd);
  EXPECT_EQ(readAll(path), want + "end");
}

TEST(WriteAllTest, AFailedWriteNamesThePath) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string_view pieces[] = {"a", "b"};
  const Status gathered = WriteAll(fd, pieces, "/dev/full");
  const Status single = WriteAll(fd, std::string_view("a"), "/dev/full");
  ::close(fd);
  ASSERT_FALSE(gathered);
  EXPECT_EQ(gathered.error().message(), "write /dev/full: no space left on device");
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error().message(), gathered.error().message());
}

}  // namespace
}  // namespace support

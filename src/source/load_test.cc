#include "source/load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace source {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

TEST(IsJSONTest, LooksOnlyAtTheFirstCharacter) {
  struct Case {
    std::string bytes;
    bool want;
  };
  const Case cases[] = {
      {"  [", true},
      {"{\"episode_id\": 1}", true},
      {"\n\t [1, 2]\n", true},
      {"", false},
      {"   ", false},
      {"@episode ep:1 \"Title\"", false},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark is not white space
      {"\xC2\xA0{}", true},       // U+00A0 is
      {"null", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(IsJSON(test.bytes), test.want) << "bytes: " << test.bytes;
  }
}

TEST(FileNameTest, TakesTheLastElement) {
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"story.ds", "story.ds"},
      {"a/b/story.ds.md", "story.ds.md"},
      {"/abs/dir/", "dir"},
      {"dir//", "dir"},
      {"", ""},
      {"///", ""},
      {"/x", "x"},
      {"./e.json", "e.json"},
  };
  for (const auto& test : cases) EXPECT_EQ(FileName(test.path), test.want) << test.path;
}

TEST(LoadTest, StandardInputIsReadWhole) {
  std::istringstream in("@episode x\nline\n");
  const LoadContext context{&in};
  auto document = Load(context, "-");
  ASSERT_TRUE(document) << document.error().message();
  EXPECT_EQ(document->Name, "stdin.ds");
  EXPECT_EQ(document->Data, "@episode x\nline\n");
}

TEST(LoadTest, StandardInputCapIsEnforcedWhileReading) {
  std::string exact(kMaxDocumentBytes, 'a');
  std::istringstream in_exact(exact);
  auto document = Load(LoadContext{&in_exact}, "-");
  ASSERT_TRUE(document) << document.error().message();
  EXPECT_EQ(document->Data.size(), kMaxDocumentBytes);

  exact += "bb";
  std::istringstream in_over(exact);
  auto refused = Load(LoadContext{&in_over}, "-");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "stdin exceeds 33554432 bytes");
  // At most one byte past the cap was taken from the stream.
  EXPECT_EQ(in_over.tellg(), static_cast<std::streampos>(kMaxDocumentBytes + 1));
}

TEST(LoadTest, LocalFilesUpToTheCap) {
  const TempDir dir = test_support::MustTempDir();
  const std::string exact = dir.MustWrite("exact.ds", std::string(kMaxDocumentBytes, 'x'));
  auto document = Load(LoadContext{}, exact);
  ASSERT_TRUE(document) << document.error().message();
  EXPECT_EQ(document->Name, "exact.ds");
  EXPECT_EQ(document->Data.size(), kMaxDocumentBytes);

  const std::string over = dir.MustWrite("over.ds", std::string(kMaxDocumentBytes + 1, 'x'));
  auto refused = Load(LoadContext{}, over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), over + " exceeds 33554432 bytes");
}

TEST(LoadTest, UnreadablePathsNameTheAddress) {
  const TempDir dir = test_support::MustTempDir();
  struct Case {
    std::string address;
    std::string want;
  };
  const std::string missing = (dir.path() / "missing.ds").string();
  const Case cases[] = {
      {missing, "read " + missing + ": no such file or directory"},
      {dir.path().string(), "read " + dir.path().string() + ": is a directory"},
      // Other schemes are local paths.
      {"ftp://example.com/story.ds", "read ftp://example.com/story.ds: no such file or directory"},
      {"file:///etc/hostname", "read file:///etc/hostname: no such file or directory"},
      // http addresses no URL parser accepts are paths too, shown without their password.
      {"http://ann:s3cret@/story.ds", "read http://ann:xxxxx@/story.ds: no such file or directory"},
      {"HTTPS://ann:s3cret@exa mple.com/x",
       "read HTTPS://ann:xxxxx@exa mple.com/x: no such file or directory"},
      {"http://ann:s3cret@host:99999/",
       "read http://ann:xxxxx@host:99999/: no such file or directory"},
  };
  for (const auto& test : cases) {
    auto result = Load(LoadContext{}, test.address);
    ASSERT_FALSE(result) << test.address;
    EXPECT_EQ(result.error().message(), test.want);
  }
}

TEST(LoadTest, LocalNameIsTheLastElement) {
  const TempDir dir = test_support::MustTempDir();
  const std::string path = dir.MustWrite("ep1.json", "{}");
  auto document = Load(LoadContext{}, path);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->Name, "ep1.json");
  EXPECT_EQ(document->Data, "{}");
}

}  // namespace
}  // namespace source

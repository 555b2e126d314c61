#include "record/session_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"
#include "temp_dir.h"

namespace record {
namespace {

namespace fs = std::filesystem;

class SessionDirectoryTest : public ::testing::Test {
 protected:
  const test_support::TempDir temp_ = test_support::MustTempDir();
  // Not made yet: saving creates it.
  const fs::path root_ = temp_.path() / "root";
};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(SessionFileTest, FreshSessionEncodesWithEmptyContainersAndNoFinalNewline) {
  SessionFile session;
  session.Version = 1;
  session.Address = "story.ds.md";
  session.Seed = 42;
  EXPECT_EQ(encodeSessionFile(session),
            "{\n"
            "  \"version\": 1,\n"
            "  \"address\": \"story.ds.md\",\n"
            "  \"seed\": 42,\n"
            "  \"attributes\": {},\n"
            "  \"start\": \"\",\n"
            "  \"responses\": [],\n"
            "  \"ended\": false\n"
            "}");
}

TEST(SessionFileTest, AttributesAreSortedAndResponsesKeptAsGiven) {
  SessionFile session;
  session.Version = 1;
  session.Address = "a&b<c>.json";
  session.Seed = -9;
  session.Attributes = {{"smart", 3}, {"BOLD", 12}, {"Sweet", 0}};
  session.Start = "ep:2";
  session.Responses = {"", "  1 ", "BOLD=2 SMART=1"};
  session.Ended = true;
  const std::string text = encodeSessionFile(session);
  EXPECT_EQ(text,
            "{\n"
            "  \"version\": 1,\n"
            "  \"address\": \"a\\u0026b\\u003cc\\u003e.json\",\n"
            "  \"seed\": -9,\n"
            "  \"attributes\": {\n"
            "    \"BOLD\": 12,\n"
            "    \"Sweet\": 0,\n"
            "    \"smart\": 3\n"
            "  },\n"
            "  \"start\": \"ep:2\",\n"
            "  \"responses\": [\n"
            "    \"\",\n"
            "    \"  1 \",\n"
            "    \"BOLD=2 SMART=1\"\n"
            "  ],\n"
            "  \"ended\": true\n"
            "}");
  auto decoded = decodeSessionFile(text);
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(*decoded, session);
}

TEST(SessionFileTest, DecodingIgnoresUnknownKeysAndZeroesMissingOnes) {
  auto decoded = decodeSessionFile(
      R"({"version": 1, "extra": [1, 2, 123456789012345678901234567890, 1e400], "seed": null})");
  ASSERT_TRUE(decoded) << decoded.error().message();
  SessionFile want;
  want.Version = 1;
  EXPECT_EQ(*decoded, want);
}

TEST(SessionFileTest, MalformedRecordsAreErrors) {
  const char* cases[] = {
      "",
      "{",
      "[]",
      R"({"version": "1"})",
      R"({"seed": 1.5})",
      R"({"attributes": {"BOLD": "x"}})",
      R"({"attributes": []})",
      R"({"responses": [1]})",
      R"({"responses": "1"})",
      R"({"ended": 1})",
  };
  for (const char* text : cases) {
    auto decoded = decodeSessionFile(text);
    EXPECT_FALSE(decoded) << text;
  }
}

TEST(StoredAddressTest, PasswordsInURLsAreNeverStored) {
  struct Case {
    std::string address;
    std::string want;
  };
  const Case cases[] = {
      {"story.ds.md", "story.ds.md"},
      {"./dir//story.json", "./dir//story.json"},
      {"-", "-"},
      {"https://example.com/story.json", "https://example.com/story.json"},
      {"http://example.com", "http://example.com"},  // kept as typed
      {"https://reader@example.com/s.json", "https://reader@example.com/s.json"},
      {"https://reader:hunter2@example.com/s.json?x=1",
       "https://reader:xxxxx@example.com/s.json?x=1"},
      {"HTTP://reader:hunter2@example.com/s.json", "http://reader:xxxxx@example.com/s.json"},
      // curl refuses an address without a host; its password is hidden all the same.
      {"http://reader:hunter2@/s.json", "http://reader:xxxxx@/s.json"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(storedAddress(test.address), test.want) << test.address;
  }
}

TEST_F(SessionDirectoryTest, SaveCreatesTheDirectoryAndLoadReadsItBack) {
  const fs::path dir = root_ / "nested" / "session";
  SessionFile session;
  session.Version = 1;
  session.Address = "story.json";
  session.Seed = 7;
  session.Responses = {"1"};
  ASSERT_TRUE(saveSession(dir.string(), session, "[{\"episode_id\": \"a\"}]"));
  EXPECT_EQ(modeOf(dir) & 0700, 0700u);
  EXPECT_EQ(modeOf(dir / "session.json"), 0644u);
  EXPECT_EQ(contents(dir / "bundle.json"), "[{\"episode_id\": \"a\"}]");
  EXPECT_EQ(contents(dir / "session.json").back(), '}');

  auto loaded = loadSession(dir.string());
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->Session, session);
  EXPECT_EQ(loaded->Bundle, "[{\"episode_id\": \"a\"}]");

  session.Responses.push_back("2");
  ASSERT_TRUE(saveSessionFile(dir.string(), session));
  EXPECT_EQ(loadSession(dir.string())->Session.Responses.size(), 2u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bundle.json", "session.json"}));
}

TEST_F(SessionDirectoryTest, LoadFailuresNameTheirStage) {
  const fs::path dir = root_ / "s";
  struct Case {
    const char* session;  // null: no session.json
    bool bundle;
    std::string want_prefix;
  };
  const Case cases[] = {
      {nullptr, true,
       "read session: open " + (dir / "session.json").string() + ": no such file or directory"},
      {"{\"version\": ", true, "decode session: "},
      {R"({"version": 2})", true, "unsupported session version 2"},
      {R"({"responses": []})", true, "unsupported session version 0"},
      {R"({"version": 1})", false,
       "read bundle: open " + (dir / "bundle.json").string() + ": no such file or directory"},
  };
  for (const Case& test : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (test.session != nullptr) std::ofstream(dir / "session.json") << test.session;
    if (test.bundle) std::ofstream(dir / "bundle.json") << "[]";
    auto loaded = loadSession(dir.string());
    ASSERT_FALSE(loaded) << test.want_prefix;
    EXPECT_EQ(loaded.error().message().substr(0, test.want_prefix.size()), test.want_prefix)
        << loaded.error().message();
  }
}

TEST_F(SessionDirectoryTest, SaveIntoAFileFails) {
  fs::create_directories(root_);
  std::ofstream(root_ / "plain") << "x";
  SessionFile session;
  auto saved = saveSession((root_ / "plain").string(), session, "{}");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "mkdir " + (root_ / "plain").string() + ": not a directory");
}

TEST(SessionConfigTest, NeverStopsAfterAnEpisode) {
  SessionFile session;
  session.Seed = 11;
  session.Attributes = {{"bold", 14}};
  const player::Config config = session.Config();
  EXPECT_TRUE(config.StopAfterEpisodeID.empty());
  EXPECT_EQ(config.Seed, 11);
  EXPECT_EQ(config.Attributes, session.Attributes);
}

}  // namespace
}  // namespace record

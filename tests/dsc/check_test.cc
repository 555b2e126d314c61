/*
 * Runs the built dsc program as a child process and compares its standard output, standard error
 * and exit code with exact expectations for the check command. Findings are expected on standard
 * output, while argument and file access failures go to standard error with nothing on standard
 * output. The exit code is 1 for errors, and for warnings only under --strict.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

using test_support::ReadFileBytes;
using test_support::RunProgram;
using test_support::TempDir;

test_support::ProgramRun MustRun(const std::vector<std::string>& args) {
  auto run = RunProgram(DSC_PATH, args);
  EXPECT_TRUE(run.has_value()) << run.error().message();
  return run ? *run : test_support::ProgramRun{-1, "", ""};
}

TEST(DscCheckTest, ExampleStoryChecksClean) {
  const std::string examples = DSC_EXAMPLES;
  for (const char* format : {"text", "json"}) {
    SCOPED_TRACE(format);
    // With --strict even one warning would give exit code 1. A story without findings prints
    // nothing at all, in json as in text.
    const auto run = MustRun(
        {"check", examples, "--assets", examples + "/assets.json", "--strict", "--format", format});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

// A story directory with every kind of mistake gives the exact list in each
// form: the golden files story.txt, story.jsonl and story.sarif beside it.
// Run from the fixture folder, so that the files are named story/...
TEST(DscCheckTest, StoryWithEveryKindOfMistake) {
  const std::string fixtures = std::string(DSC_FIXTURES) + "/check";
  test_support::RunOptions options;
  options.working_directory = fixtures;
  struct Case {
    std::vector<std::string> format;
    std::string golden;
  };
  // The first two cases share a golden file, which pins text as the format used when no --format
  // is given.
  const std::vector<Case> cases = {
      {{}, "story.txt"},
      {{"--format", "text"}, "story.txt"},
      {{"--format", "json"}, "story.jsonl"},
      {{"--format", "sarif"}, "story.sarif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::vector<std::string> args = {"check", "story", "--assets", "assets.json"};
    args.insert(args.end(), c.format.begin(), c.format.end());
    auto run = RunProgram(DSC_PATH, args, "", options);
    // Must be an ASSERT: run is dereferenced below, which is only valid when it holds a value.
    ASSERT_TRUE(run.has_value()) << run.error().message();
    auto want = ReadFileBytes(fixtures + "/" + c.golden);
    ASSERT_TRUE(want.has_value()) << want.error().message();
    EXPECT_EQ(run->out, *want);
    EXPECT_EQ(run->err, "");
    EXPECT_EQ(run->exit_code, 1);  // the story holds errors
  }
}

TEST(DscCheckTest, OneFileIsAStoryOfItsOwn) {
  const std::string fixtures = std::string(DSC_FIXTURES) + "/check";
  test_support::RunOptions options;
  options.working_directory = fixtures;
  auto run = RunProgram(DSC_PATH, {"check", "story/02_storm.ds"}, "", options);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->out,
            "story/02_storm.ds:5:11: warning: [MISSING_TARGET] @next \"main:03\" names no episode "
            "of the story\n");
  EXPECT_EQ(run->exit_code, 0);
}

TEST(DscCheckTest, BadArgumentsNameWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // In the second case json must be taken as the value of --format; read as the target, it would
  // not give the missing argument error.
  const std::vector<Case> cases = {
      {{"check"}, "error: check requires a file or directory argument\n"},
      {{"check", "--strict", "--format", "json"},
       "error: check requires a file or directory argument\n"},
      {{"check", DSC_EXAMPLES, "--format", "xml"},
       "error: unknown format \"xml\" (valid: text, json, sarif)\n"},
      {{"check", "/nonexistent/story"},
       "error: stat /nonexistent/story: no such file or directory\n"},
      {{"check", DSC_EXAMPLES, "--assets", "/nonexistent/map.json"},
       "error: resolver: read mapping file: open /nonexistent/map.json: no such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const auto run = MustRun(c.args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_code, 1);
  }
}

TEST(DscCheckTest, WarningsFailOnlyWhenStrict) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  // The stray text follows two spaces on the second line, hence the position 2:3 in the expected
  // warning.
  auto path =
      dir->Write("a.ds", "@episode e:01 \"T\" {\n  bg pier\n  @gate { @end complete }\n}\n");
  ASSERT_TRUE(path.has_value()) << path.error().message();
  const std::string want = *path +
                           ":2:3: warning: [SKIPPED_TEXT] skipped text \"bg pier\": a directive "
                           "starts with \"@\"; did you mean \"@bg pier\"?\n";
  const auto relaxed = MustRun({"check", *path});
  EXPECT_EQ(relaxed.out, want);
  EXPECT_EQ(relaxed.exit_code, 0);
  // The same source must print the same warning, and only the exit code changes. The flag stands
  // before the path here and after it in the example story test, so both orders are covered.
  const auto strict = MustRun({"check", "--strict", *path});
  EXPECT_EQ(strict.out, want);
  EXPECT_EQ(strict.exit_code, 1);
}

}  // namespace

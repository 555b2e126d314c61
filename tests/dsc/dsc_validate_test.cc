/*
 * Runs dsc validate on fixture files and on files made in a temporary directory, and pins what it
 * prints, on which stream, and its exit code. Expected text comes either from golden files beside
 * the fixtures or, where a path varies from run to run, from strings built in the test. Findings
 * and errors are expected on standard error with exit code 1. Beyond the plain fixtures, the tests
 * cover how the target is picked from the arguments, what an asset mapping adds, and how files
 * that cannot be opened or read are reported.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

using test_support::ReadFileBytes;
using test_support::RunProgram;
using test_support::TempDir;

// DSC_FIXTURES is a string literal set by the build; wrapping it in std::string lets + join it to
// the rest.
std::string Fixture(const std::string& name) {
  return std::string(DSC_FIXTURES) + "/validate/" + name;
}

// Each fixture <name>.ds sits beside <name>.stdout and <name>.stderr, the
// exact bytes dsc validate must print for it.
TEST(DscValidateTest, Fixtures) {
  struct Case {
    std::string name;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"valid", 0},         // every kind of statement, no findings
      {"invalid_utf8", 0},  // stray bytes become U+FFFD and parse
      {"errors", 1},        // findings of several passes, grouped by pass
      {"gate_errors", 1},   // gate fallback and leaf numbering
      {"syntax_error", 1},  // the parser's message, without a path
      {"byte_order_mark", 1}, {"empty", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both golden files are read before the program runs, so an absent one stops the test with its
    // own message instead of showing up as a difference in the output.
    auto want_out = ReadFileBytes(Fixture(c.name + ".stdout"));
    auto want_err = ReadFileBytes(Fixture(c.name + ".stderr"));
    ASSERT_TRUE(want_out.has_value()) << want_out.error().message();
    ASSERT_TRUE(want_err.has_value()) << want_err.error().message();
    auto run = RunProgram(DSC_PATH, {"validate", Fixture(c.name + ".ds")});
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->out, *want_out);
    EXPECT_EQ(run->err, *want_err);
    EXPECT_EQ(run->exit_code, c.exit_code);
  }
}

TEST(DscValidateTest, IgnoresOutputFlagAndExtraPositionals) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  test_support::RunOptions options;
  // The relative name out.json resolves against this directory, so the check after the loop knows
  // where the file would have appeared.
  options.working_directory = dir->path().string();
  // The first non-empty positional argument is the target. Were errors.ds read as well in the
  // third case, its findings would replace "OK"; in the fourth the empty argument is passed over.
  // A trailing -o without a value is accepted.
  const std::vector<std::vector<std::string>> cases = {
      {"validate", "-o", "out.json", Fixture("valid.ds")},
      {"validate", Fixture("valid.ds"), "-o", "out.json"},
      {"validate", Fixture("valid.ds"), Fixture("errors.ds")},
      {"validate", "", Fixture("valid.ds")},
      {"validate", Fixture("valid.ds"), "-o"},
  };
  for (const auto& args : cases) {
    auto run = RunProgram(DSC_PATH, args, "", options);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->out, "OK\n");
    EXPECT_EQ(run->err, "");
    EXPECT_EQ(run->exit_code, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir->path() / "out.json"));
}

TEST(DscValidateTest, FlagJoinedWithEqualsIsTheTarget) {
  // "-o=x.json" is not recognised as the flag -o, so it becomes the first positional argument and
  // thereby the target. The valid fixture after it is then an ignored extra, which is why the run
  // fails.
  auto run = RunProgram(DSC_PATH, {"validate", "-o=x.json", Fixture("valid.ds")});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err, "error: open -o=x.json: no such file or directory\n");
  EXPECT_EQ(run->exit_code, 1);
}

TEST(DscValidateTest, UnreadableTargetNamesOperationAndPath) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  const std::string missing = dir->Path("missing.ds");
  const std::string directory = dir->path().string();
  struct Case {
    std::string target;
    std::string err;
  };
  // The operation differs because a directory can be opened for reading on POSIX systems and fails
  // only when its bytes are read, while a missing file already fails at open.
  const std::vector<Case> cases = {
      {missing, "error: open " + missing + ": no such file or directory\n"},
      {directory, "error: read " + directory + ": is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto run = RunProgram(DSC_PATH, {"validate", c.target});
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->out, "");
    EXPECT_EQ(run->err, c.err);
    EXPECT_EQ(run->exit_code, 1);
  }
}

TEST(DscValidateTest, EmitTrialWarningsComeBeforeValidationEntries) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  // The mapping is well-formed JSON, so loading succeeds, but its table is empty; that gives the
  // emitter something to warn about.
  auto mapping = dir->Write("assets.json", R"({"base_url": "https://cdn.example/", "bg": {}})");
  ASSERT_TRUE(mapping.has_value()) << mapping.error().message();
  // The same golden file serves the run without --assets, so a mapping must leave the validation
  // entries unchanged and only put text before them.
  auto entries = ReadFileBytes(Fixture("errors.stderr"));
  ASSERT_TRUE(entries.has_value());

  auto run = RunProgram(DSC_PATH, {"validate", Fixture("errors.ds"), "--assets", *mapping});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->out, "");
  // Strictly greater means at least one warning was printed. It also keeps the unsigned
  // subtractions below from wrapping around.
  ASSERT_GT(run->err.size(), entries->size());
  ASSERT_EQ(run->err.substr(run->err.size() - entries->size()), *entries);
  // Everything before the entries is the emitter's warnings, one per line.
  const std::string warnings = run->err.substr(0, run->err.size() - entries->size());
  std::size_t start = 0;
  // Walks line by line: for "warning: a\nwarning: b\n" start goes 0, 11, 22 and stops at the size,
  // 22. A last line without a newline fails the assertion inside the loop.
  while (start < warnings.size()) {
    std::size_t end = warnings.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(warnings.compare(start, 9, "warning: "), 0) << warnings.substr(start, end - start);
    start = end + 1;
  }
}

TEST(DscValidateTest, UnloadableMappingFailsBeforeAnyEntry) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  // errors.ds has findings of its own, so their absence from the output shows that the failed
  // mapping ends the run before they are printed.
  auto run = RunProgram(DSC_PATH,
                        {"validate", "--assets", dir->Path("missing.json"), Fixture("errors.ds")});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->out, "");
  // One line, the loader's error; none of the validation entries.
  EXPECT_EQ(run->err.rfind("error: ", 0), 0u) << run->err;
  EXPECT_NE(run->err.find(dir->Path("missing.json")), std::string::npos) << run->err;
  // The first newline is also the last byte, hence exactly one line. On empty output both sides
  // would equal npos, a case that the check for "error: " above rules out.
  EXPECT_EQ(run->err.find('\n'), run->err.size() - 1) << run->err;
}

TEST(DscValidateTest, FileWithoutReadPermission) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  auto source = ReadFileBytes(Fixture("valid.ds"));
  ASSERT_TRUE(source.has_value());
  auto path = dir->Write("locked.ds", *source);
  ASSERT_TRUE(path.has_value());
  // The directory is open to everyone, the file to no one; the program runs
  // unprivileged, so that this binds under root as well.
  std::filesystem::permissions(
      dir->path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                       std::filesystem::perms::others_exec);
  // Comes after the write, since it replaces all permission bits and leaves none.
  std::filesystem::permissions(*path, std::filesystem::perms::none);
  test_support::RunOptions options;
  options.unprivileged = true;
  auto run = RunProgram(DSC_PATH, {"validate", *path}, "", options);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->err, "error: open " + *path + ": permission denied\n");
  EXPECT_EQ(run->exit_code, 1);
}

}  // namespace

/*
 * Runs the dsc program as a child process and checks its exit code, standard output and standard
 * error where no source file is processed: the usage text, validate without a target, and the
 * version. Each test hands an argument list to RunProgram together with DSC_PATH, leaves at once
 * if the run itself failed, and then compares the three results. The tests share nothing but the
 * constant usage text, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

using test_support::RunProgram;

// Byte for byte: two spaces before "Rebuild", five before "Fix and write",
// twelve before "Dry run".
const std::string kUsage =
    "dsc - Vavozadozor interpreter\n"
    "\n"
    "Usage:\n"
    "  dsc compile <file.ds|file.ds.md|dir/> [--assets mapping.json] [-o output.json] [-j N]\n"
    "  dsc decompile <output.json> [-o output-dir]  Rebuild .ds.md + assets_mapping.json\n"
    "  dsc validate <file.ds|file.ds.md> [--assets mapping.json]\n"
    "  dsc fix <file.ds|file.ds.md> [-o output.ds.md]     Fix and write (in-place if no -o)\n"
    "  dsc fix <file.ds|file.ds.md> --check            Dry run: report issues, don't write\n"
    "  dsc graph <file|dir|story.json> [--format dot|mermaid|json] [--level episodes|choices]\n"
    "            [--coverage report.json] [-o output]  Draw episodes, gates and endings\n"
    "  dsc stats <file|dir|story.json> [--format text|json|csv] [--wpm N]  Count words per "
    "speaker\n"
    "  dsc check <file|dir> [--assets mapping.json] [--format text|json|sarif] [--strict]\n"
    "  dsc lsp [--stdio]                            Serve editors (Language Server Protocol)\n"
    "  dsc version                                  Print the version and the commit\n";

TEST(DscUsageTest, NoCommandOrUnknownCommandPrintsUsage) {
  // None of these first arguments is accepted as a command: matching is case-sensitive
  // ("Compile"), a longer word does not match its beginning ("validate-all"), and an empty string
  // or a flag counts as unknown too. Even help exits with 1 and prints to standard error.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"help"}, {"--help"}, {"Compile", "a.ds"}, {"validate-all"}, {""}, {"-o", "x"},
  };
  for (const auto& args : cases) {
    // front() on an empty vector is undefined, so the run without arguments gets a label of its
    // own.
    SCOPED_TRACE(args.empty() ? "(no arguments)" : args.front());
    auto run = RunProgram(DSC_PATH, args);
    // ASSERT leaves the test here because the lines below dereference run. The streamed message is
    // evaluated only on failure, so error() is not called on a successful result.
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_EQ(run->out, "");
    EXPECT_EQ(run->err, kUsage);
  }
}

TEST(DscUsageTest, CommandsWithoutTargetNameWhatTheyNeed) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A flag's value is not taken for the target: in "validate -o out.json" the name belongs to -o
  // and no file is left. An empty argument counts as no target either.
  const std::vector<Case> cases = {
      {{"validate"}, "error: validate requires a file argument\n"},
      {{"validate", "-o", "out.json"}, "error: validate requires a file argument\n"},
      {{"validate", "--assets", "m.json"}, "error: validate requires a file argument\n"},
      {{"validate", ""}, "error: validate requires a file argument\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    auto run = RunProgram(DSC_PATH, c.args);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_EQ(run->out, "");
    EXPECT_EQ(run->err, c.err);
  }
}

// The version as the build set it, then the commit: a full git revision, or
// "dev" outside a checkout. Extra arguments are ignored, as elsewhere.
TEST(DscUsageTest, VersionPrintsVersionAndCommit) {
  const std::string prefix = std::string(DSC_VERSION) + "\ncommit ";
  for (const auto& args : std::vector<std::vector<std::string>>{{"version"}, {"version", "x"}}) {
    auto run = RunProgram(DSC_PATH, args);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->err, "");
    ASSERT_TRUE(run->out.starts_with(prefix)) << run->out;
    ASSERT_TRUE(run->out.ends_with("\n")) << run->out;
    // Strips the prefix and the final newline: 61 bytes of output after a 20-byte prefix leave 61
    // - 20 - 1 = 40. The prefix ends in a space, so output that also ends in a newline is longer
    // than it and the length cannot wrap below zero.
    const std::string commit = run->out.substr(prefix.size(), run->out.size() - prefix.size() - 1);
    if (commit != "dev") {
      EXPECT_EQ(commit.size(), 40u) << commit;
      EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << commit;
    }
  }
}

// "--version" stays what it always was: not a command, so the usage text.
TEST(DscUsageTest, VersionFlagIsNotACommand) {
  auto run = RunProgram(DSC_PATH, {"--version"});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err, kUsage);
}

}  // namespace

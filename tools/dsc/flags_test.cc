/*
 * Checks how the argument scanner sorts command-line words into a target, option values and the
 * dry-run switch. The main table pairs an argument list and a scanner mode with the options
 * expected back, and one loop runs every row through ParseFlags. Expected options come from a
 * small builder that leaves Jobs unset, and the loop does not compare Jobs, so "-j" has a test and
 * a row type of its own.
 */
#include "flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dsc {
namespace {

// The expected CheckOnly result, kept apart from CheckFlag, which is the scanner's mode. The two
// can differ: a row may recognise "--check" and still expect kOff because the flag never appears.
enum class Check { kOff, kOn };

// The three strings share a type, so a swapped pair still compiles: the order is target, assets,
// output.
CommandOptions Options(std::string target, std::string assets, std::string output, Check check) {
  CommandOptions options;
  options.Target = std::move(target);
  options.AssetsPath = std::move(assets);
  options.OutputPath = std::move(output);
  options.CheckOnly = check == Check::kOn;
  return options;
}

// The name is only a label for failure messages; check goes into the scanner and want is compared
// with what comes out.
struct Case {
  std::string name;
  std::vector<std::string> arguments;
  CheckFlag check;
  CommandOptions want;
};

TEST(ParseFlagsTest, Table) {
  // For example, "-o", "--check", "a.ds", "b.ds" with kRecognised stores "--check" as the output
  // path, turns the dry run on and skips past that value. "a.ds" then fills the empty target, and
  // "b.ds" is dropped because the target is taken.
  const std::vector<Case> cases = {
      {"nothing", {}, CheckFlag::kPositional, Options("", "", "", Check::kOff)},
      {"target only", {"a.ds"}, CheckFlag::kPositional, Options("a.ds", "", "", Check::kOff)},
      {"all options, flags first",
       {"--assets", "m.json", "-o", "out.json", "a.ds"},
       CheckFlag::kPositional,
       Options("a.ds", "m.json", "out.json", Check::kOff)},
      {"only the first positional is the target",
       {"a.ds", "b.ds", "c.ds"},
       CheckFlag::kPositional,
       Options("a.ds", "", "", Check::kOff)},
      {"the value after -o is taken whatever it looks like",
       {"-o", "--assets", "a.ds"},
       CheckFlag::kPositional,
       Options("a.ds", "", "--assets", Check::kOff)},
      {"the value after --assets may be -o",
       {"--assets", "-o", "a.ds"},
       CheckFlag::kPositional,
       Options("a.ds", "-o", "", Check::kOff)},
      {"trailing -o is ignored",
       {"a.ds", "-o"},
       CheckFlag::kPositional,
       Options("a.ds", "", "", Check::kOff)},
      {"trailing --assets is ignored",
       {"a.ds", "--assets"},
       CheckFlag::kPositional,
       Options("a.ds", "", "", Check::kOff)},
      {"the last repeated flag wins",
       {"-o", "1", "--assets", "x", "a.ds", "-o", "2", "--assets", "y"},
       CheckFlag::kPositional,
       Options("a.ds", "y", "2", Check::kOff)},
      {"a flag joined with = is positional",
       {"-o=out.json", "a.ds"},
       CheckFlag::kPositional,
       Options("-o=out.json", "", "", Check::kOff)},
      {"--assets=m.json is positional too",
       {"--assets=m.json"},
       CheckFlag::kPositional,
       Options("--assets=m.json", "", "", Check::kOff)},
      {"an empty argument leaves the target open",
       {"", "a.ds"},
       CheckFlag::kPositional,
       Options("a.ds", "", "", Check::kOff)},
      {"flags are case-sensitive",
       {"-O", "x"},
       CheckFlag::kPositional,
       Options("-O", "", "", Check::kOff)},
      {"--check is positional outside fix",
       {"--check", "a.ds"},
       CheckFlag::kPositional,
       Options("--check", "", "", Check::kOff)},
      {"--check before the target",
       {"--check", "a.ds"},
       CheckFlag::kRecognised,
       Options("a.ds", "", "", Check::kOn)},
      {"--check after the target",
       {"a.ds", "--check"},
       CheckFlag::kRecognised,
       Options("a.ds", "", "", Check::kOn)},
      {"--check alone leaves no target",
       {"--check"},
       CheckFlag::kRecognised,
       Options("", "", "", Check::kOn)},
      {"-o takes --check as its value, and the dry run is still on",
       {"-o", "--check", "a.ds", "b.ds"},
       CheckFlag::kRecognised,
       Options("a.ds", "", "--check", Check::kOn)},
      {"--assets takes --check as its value too",
       {"a.ds", "--assets", "--check"},
       CheckFlag::kRecognised,
       Options("a.ds", "--check", "", Check::kOn)},
      {"--check between a flag's value and the target",
       {"-o", "out.ds", "--check", "a.ds"},
       CheckFlag::kRecognised,
       Options("a.ds", "", "out.ds", Check::kOn)},
      {"--check as the value of -o outside fix is only a value",
       {"-o", "--check", "a.ds"},
       CheckFlag::kPositional,
       Options("a.ds", "", "--check", Check::kOff)},
      {"no --check, no check mode",
       {"a.ds", "-o", "b.ds"},
       CheckFlag::kRecognised,
       Options("a.ds", "", "b.ds", Check::kOff)},
  };
  for (const Case& c : cases) {
    // Names the row in any failure below, since the expectations themselves are the same for all
    // rows.
    SCOPED_TRACE(c.name);
    const CommandOptions got = ParseFlags(c.arguments, c.check);
    // Compared field by field, so a new option needs its own line here to be covered by the table.
    EXPECT_EQ(got.Target, c.want.Target);
    EXPECT_EQ(got.AssetsPath, c.want.AssetsPath);
    EXPECT_EQ(got.OutputPath, c.want.OutputPath);
    EXPECT_EQ(got.CheckOnly, c.want.CheckOnly);
  }
}

TEST(ParseFlagsTest, JobsTakeTheNextArgumentLikeTheOtherValues) {
  struct JobsCase {
    std::vector<std::string> arguments;
    std::string target;
    std::string jobs;
  };
  // In the second row "2" is stored first and "8" overwrites it. In the third, "-o" is consumed as
  // the value of "-j", so "dir" becomes the target and not an output path. "-j8" does not equal
  // "-j", so it takes the target and "dir" is dropped.
  const JobsCase cases[] = {
      {{"dir", "-j", "4"}, "dir", "4"},   {{"-j", "2", "dir", "-j", "8"}, "dir", "8"},
      {{"-j", "-o", "dir"}, "dir", "-o"}, {{"dir", "-j"}, "dir", ""},
      {{"-j8", "dir"}, "-j8", ""},
  };
  for (const JobsCase& c : cases) {
    const CommandOptions got = ParseFlags(c.arguments);
    // The first argument labels a failure, so a row here must not have an empty argument list.
    EXPECT_EQ(got.Target, c.target) << c.arguments.front();
    EXPECT_EQ(got.Jobs, c.jobs) << c.arguments.front();
  }
}

}  // namespace
}  // namespace dsc

/*
 * Runs talewick-eval as a program and compares its exit code, standard output and standard error,
 * mostly as exact text. The two longest expected texts, the top-level usage and the listing of
 * play's flags, are built once above the tests that compare against them. The tests go from help,
 * version and unknown commands through flag parsing to option checks made ahead of loading, and
 * end with a play run that succeeds. They share no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "e2e.h"

namespace talewick_e2e {
namespace {

// Compared byte for byte, so a change to a space or a line break in the program's help has to be
// made here too. Adjacent literals join with nothing between them: an entry split over two
// literals, such as the one for --dsc, is still one printed line, because a line ends only at an
// explicit \n.
const std::string kUsage =
    "talewick-eval — play Dusk Script stories without reading ahead\n"
    "\n"
    "Usage:\n"
    "  talewick-eval play [flags] <path-or-url>\n"
    "  talewick-eval session start --session-dir <dir> [flags] <path-or-url>\n"
    "  talewick-eval session step --session-dir <dir> [--format text|json] <response>\n"
    "  talewick-eval session show --session-dir <dir> [--format text|json]\n"
    "  talewick-eval explore [flags] <path-or-url>\n"
    "  talewick-eval compat (--session-dir <dir> | --trace <file>) [--format text|json] "
    "[--migrate] <new-story-address>...\n"
    "  talewick-eval version\n"
    "\n"
    "Input:\n"
    "  Compiled EpisodeJSON object or array: loaded directly.\n"
    "  .ds / .ds.md source: compiled through the IDE-bundled local dsc binary.\n"
    "\n"
    "Play flags:\n"
    "  --assets <path-or-url>  Optional asset mapping for DS compilation.\n"
    "  --dsc <path>            Local dsc compiler (default $REDUZOZEZO_COMPILER_BINARY, then "
    "PATH).\n"
    "  --episode <path-or-url> Additional episode to preload; repeatable.\n"
    "  --receipt <path>        Atomic spoiler-safe ad-hoc terminal receipt.\n"
    "  --trace <path>          Atomic local trace of only the experienced path.\n"
    "  --start <episode-id>    Start episode for a compiled multi-episode bundle.\n"
    "  --stop-after-episode <episode-id>  Finish this episode as slice_completed; preserve its "
    "real exit.\n"
    "  --seed <integer>        Deterministic D20 seed (default 42).\n"
    "  --format <text|json>    Terminal text, or a JSON Lines transcript of moments and "
    "responses.\n"
    "  --attr <NAME=VALUE>     Account attribute override; repeatable, cap 24.\n";

// The default is inserted exactly as given, so callers pass it with its quotes, as in "\"dsc\"".
// Flags appear here with one dash and in alphabetical order, unlike the two-dash forms in kUsage.
std::string Listing(const std::string& compiler_default) {
  return "Usage of play:\n"
         "  -assets string\n"
         "    \toptional local path or URL to assets mapping JSON\n"
         "  -attr value\n"
         "    \taccount attribute override, repeatable (for example BOLD=12)\n"
         "  -dsc string\n"
         "    \tlocal dsc compiler binary (default " +
         compiler_default +
         ")\n"
         "  -episode value\n"
         "    \tadditional episode path or URL; repeat before the primary address\n"
         "  -format value\n"
         "    \toutput: terminal text, or json for a JSON Lines transcript (default text)\n"
         "  -receipt string\n"
         "    \twrite an atomic spoiler-safe terminal receipt\n"
         "  -seed int\n"
         "    \tdeterministic D20 random seed (default 42)\n"
         "  -start string\n"
         "    \tstart episode_id when the JSON contains multiple episodes\n"
         "  -stop-after-episode string\n"
         "    \tstop after the specified episode and preserve its resolved exit as "
         "slice_completed\n"
         "  -trace string\n"
         "    \twrite an atomic local experienced-path trace after play\n";
}

TEST(UsageTest, HelpFormsPrintTheUsage) {
  // The first entry is an empty argument list: running with no command counts as asking for help
  // and succeeds. The last shows that "help play" gives the general usage, not the flag listing
  // that "play -h" prints.
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{}, {"help"}, {"-h"}, {"--help"}, {"help", "play"}}) {
    const auto run = RunEval(arguments);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.err, "");
  }
}

TEST(UsageTest, Version) {
  for (const std::string form : {"version", "--version"}) {
    const auto run = RunEval({form});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, std::string(TALEWICK_EVAL_VERSION) + "\n");
    EXPECT_EQ(run.err, "");
  }
}

// Output that cannot be written is a failure, not a quiet success.
TEST(UsageTest, UnwritableStandardOutputFails) {
  // The shell is there for the redirection, since every write to /dev/full fails with "no space
  // left". With exec the program takes the shell's place, so the exit code and standard error
  // compared below are its own. The inner quotes keep a path with spaces in one piece.
  const auto run = test_support::RunProgram(
      "/bin/sh", {"-c", std::string("exec \"") + TALEWICK_EVAL_PATH + "\" version > /dev/full"},
      "");
  // Stops the test here when the program could not be started, because the lines below dereference
  // the result.
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->err, "error: write standard output failed\n");
}

TEST(UsageTest, UnknownCommands) {
  // Command names are matched with case, "-v" is no short form of "version", and an empty string
  // is an unknown command rather than a missing one.
  for (const std::string command : {"Play", "-v", "", "p\tlay"}) {
    const auto run = RunEval({command, "story.json"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    // The message shows the command quoted and escaped: the tab in the last case comes out as a
    // backslash and a t, while the other commands just gain quotes around them.
    const std::string quoted = command == "p\tlay" ? "\"p\\tlay\"" : "\"" + command + "\"";
    EXPECT_EQ(run.err, "error: unknown command " + quoted +
                           "; use talewick-eval play <address> or talewick-eval session start "
                           "<address>\n");
  }
}

TEST(UsageTest, PlayHelpListsTheFlags) {
  struct Case {
    Environment environment;
    std::string shown_default;
  };
  // The compiler named by the environment is trimmed of surrounding white space before it is
  // shown, so "  /opt/ide/dsc \n" is listed as "/opt/ide/dsc". A value of nothing but blanks
  // counts as unset and leaves "dsc".
  const Case cases[] = {
      {{}, "\"dsc\""},
      {{{"REDUZOZEZO_COMPILER_BINARY", "  /opt/ide/dsc \n"}}, "\"/opt/ide/dsc\""},
      {{{"REDUZOZEZO_COMPILER_BINARY", " \t "}}, "\"dsc\""},
  };
  for (const auto& test : cases) {
    const auto run = RunEval({"play", "-h"}, "", test.environment);
    // Help asked of a subcommand ends as an error, with the listing on standard error and exit
    // code 1, whereas the top-level help forms print to standard output and return 0.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Listing(test.shown_default) + "error: flag: help requested\n");
  }
}

// Play and session start declare their common flags in one place; the
// session listing keeps its own flags and wording.
TEST(UsageTest, SessionStartHelpListsTheFlags) {
  const auto run = RunEval({"session", "start", "-h"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  // Written out in full because Listing does not fit: -session-dir is added, -receipt,
  // -stop-after-episode and -trace are absent, and the help for -attr, -episode and -format is
  // worded differently.
  EXPECT_EQ(run.err,
            "Usage of session start:\n"
            "  -assets string\n"
            "    \toptional local path or URL to assets mapping JSON\n"
            "  -attr value\n"
            "    \taccount attribute override, repeatable (BOLD=12)\n"
            "  -dsc string\n"
            "    \tlocal dsc compiler binary (default \"dsc\")\n"
            "  -episode value\n"
            "    \tadditional episode path or URL; repeatable\n"
            "  -format value\n"
            "    \toutput format: text or json (default text)\n"
            "  -seed int\n"
            "    \tdeterministic D20 random seed (default 42)\n"
            "  -session-dir string\n"
            "    \tsession directory (required)\n"
            "  -start string\n"
            "    \tstart episode_id when the JSON contains multiple episodes\n"
            "error: flag: help requested\n");
}

TEST(UsageTest, FlagProblems) {
  struct Case {
    std::vector<std::string> arguments;
    // Empty when parsing itself succeeds and the one-line usage error is expected instead.
    std::string problem;
  };
  // 25 and -1 lie just outside the accepted range of 0 to 24. In "-attr=BOLD=-1" the first equals
  // sign ends the flag's name, so the value is "BOLD=-1". In the last case parsing stops at
  // branch.json, which leaves "--receipt" as a second address and not as a flag lacking its value.
  const Case cases[] = {
      {{"play", "--colour", "red", "branch.json"}, "flag provided but not defined: -colour"},
      {{"play", "--seed", "lots", "branch.json"},
       "invalid value \"lots\" for flag -seed: parse error"},
      {{"play", "--episode", "  ", "branch.json"},
       "invalid value \"  \" for flag -episode: episode address cannot be empty"},
      {{"play", "--attr", "BOLD=25", "branch.json"},
       "invalid value \"BOLD=25\" for flag -attr: attribute BOLD must be an integer from 0 to 24"},
      {{"play", "-attr=BOLD=-1", "branch.json"},
       "invalid value \"BOLD=-1\" for flag -attr: attribute BOLD must be an integer from 0 to 24"},
      {{"play", "--attr", "BOLD=x", "branch.json"},
       "invalid value \"BOLD=x\" for flag -attr: attribute BOLD must be an integer from 0 to 24"},
      {{"play", "--attr", "=3", "branch.json"},
       "invalid value \"=3\" for flag -attr: attribute must use NAME=VALUE"},
      {{"play", "--attr", "BOLD", "branch.json"},
       "invalid value \"BOLD\" for flag -attr: attribute must use NAME=VALUE"},
      {{"play", "branch.json", "--receipt"}, ""},  // extra arguments are not flags
  };
  for (const auto& test : cases) {
    const auto run = RunEval(test.arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    if (test.problem.empty()) {
      EXPECT_EQ(run.err, "error: usage: talewick-eval play [flags] <path-or-url>\n");
    } else {
      // A parse problem is printed twice, first on its own line ahead of the listing and again
      // after "error: " at the end.
      EXPECT_EQ(run.err,
                test.problem + "\n" + Listing("\"dsc\"") + "error: " + test.problem + "\n");
    }
  }
}

TEST(UsageTest, OptionChecksComeBeforeLoading) {
  struct Case {
    std::vector<std::string> arguments;
    // The text between "error: " and the line break. These failures come after parsing, so no flag
    // listing is printed with them.
    std::string want;
  };
  // The address does not exist: none of these gets as far as reading it.
  const Case cases[] = {
      {{"play"}, "usage: talewick-eval play [flags] <path-or-url>"},
      {{"play", "missing.json", "--seed", "7"}, "usage: talewick-eval play [flags] <path-or-url>"},
      {{"play", "a.json", "b.json"}, "usage: talewick-eval play [flags] <path-or-url>"},
      {{"play", "--receipt", "-", "missing.json"}, "--receipt must be a file path, not stdout"},
      {{"play", "--trace=-", "missing.json"}, "--trace must be a file path, not stdout"},
      {{"play", "--receipt", "out/r.json", "--trace", "out/./r.json", "missing.json"},
       "--receipt and --trace must use different paths"},
      {{"play", "--receipt", "out//r.json", "--trace", "x/../out/r.json/", "missing.json"},
       "--receipt and --trace must use different paths"},
  };
  // The two output paths are compared after being normalised, not as typed: "out/./r.json" becomes
  // "out/r.json", and "x/../out/r.json/" loses both its detour and its trailing slash, so it
  // matches "out//r.json".
  for (const auto& test : cases) {
    const auto run = RunEval(test.arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: " + test.want + "\n");
  }
}

TEST(UsageTest, FlagsAcceptBothDashFormsAndTerminator) {
  const auto run = RunEval({"-play"});  // commands are not flags
  EXPECT_EQ(run.exit_code, 1);
  // Mixes one and two dashes, and values after an equals sign or as the next argument. The seed
  // may be hexadecimal: 0x2A is 2 * 16 + 10 = 42, the number looked for in the output. "--" ends
  // the flags, leaving branch.json as the address.
  const auto single =
      RunEval({"play", "-seed=0x2A", "-start", "ep:2", "--episode=ep2.json", "--", "branch.json"});
  EXPECT_EQ(single.exit_code, 0) << single.err;
  EXPECT_NE(single.out.find("D20 seed 42\n"), std::string::npos) << single.out;
  EXPECT_NE(single.out.find("=== ep:2 · The Far Side ==="), std::string::npos) << single.out;
}

}  // namespace
}  // namespace talewick_e2e

/*
 * Runs the talewick-eval binary on .ds sources and checks how it finds, starts and reports the
 * compiler: by option, by environment variable or by PATH. The fixture puts a small shell script
 * in a temporary directory for each test. The script takes its log path and its JSON results from
 * variables, so a run that should reach it passes Env(), and Log() is read after that run. The
 * tests at the end use a real compiler and are built only when DSC_PATH is defined.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e.h"
#include "temp_dir.h"

namespace talewick_e2e {
namespace {

// A stand-in for dsc: compiles a source naming ep:2 to ep2.json, one
// containing FAIL to a validation error, anything else to branch.json, and
// logs its arguments.
class FakeCompiler : public ::testing::Test {
 protected:
  // A failed ASSERT here ends SetUp, and gtest then skips the test body, so tests may use the
  // paths below unchecked.
  void SetUp() override {
    auto dir = test_support::TempDir::Create();
    ASSERT_TRUE(dir) << dir.error().message();
    dir_.emplace(std::move(*dir));
    // The script depends on argument positions: the second is the source and the fourth is the
    // output file. Each call appends one log line with its arguments joined by blanks. A refusal
    // writes one line to stdout and then one to stderr, so that a test can see both arrive.
    auto script = dir_->Write("bin/fake-dsc", R"SH(#!/bin/sh
echo "$@" >> "$FAKE_DSC_LOG"
if grep -q FAIL "$2"; then
  echo "error: [MISSING_TERMINAL] episode has no ending"
  echo "run dsc fix to repair it" >&2
  exit 1
fi
if grep -q 'ep:2' "$2"; then cp "$FIXTURES/ep2.json" "$4"; else cp "$FIXTURES/branch.json" "$4"; fi
echo "warning: this line is not shown"
)SH");
    ASSERT_TRUE(script) << script.error().message();
    // Kept for --dsc and for the expected messages. The mode set next makes the script executable,
    // which it must be to be started directly.
    script_ = *script;
    ::chmod(script_.c_str(), 0755);
    auto second = dir_->Write("second.ds", "@episode ep:2 \"Second\"\n");
    ASSERT_TRUE(second);
    second_ = *second;
    // The script looks for FAIL first, so this source exits with 1 before anything is copied.
    auto failing = dir_->Write("failing.ds", "FAIL\n");
    ASSERT_TRUE(failing);
    failing_ = *failing;
  }

  // Entries from a test come after the two that the script needs. RunEval in turn places all of
  // them after its own removal of the compiler variable.
  Environment Env(Environment extra = {}) const {
    Environment environment = {{"FAKE_DSC_LOG", dir_->Path("log")},
                               {"FIXTURES", std::string(TALEWICK_EVAL_TESTDATA)}};
    for (auto& entry : extra) environment.push_back(std::move(entry));
    return environment;
  }
  // An unreadable log gives an empty string, so a check that some text is absent would also pass
  // when the compiler never ran.
  std::string Log() const {
    auto log = test_support::ReadFileBytes(dir_->Path("log"));
    return log ? *log : "";
  }

  // Empty until SetUp has created the directory in which the script and both sources lie.
  std::optional<test_support::TempDir> dir_;
  std::string script_;
  std::string second_;
  std::string failing_;
};

TEST_F(FakeCompiler, SourcesAreCompiledInAddressOrder) {
  const auto run =
      RunEval({"play", "--dsc", script_, "--episode", second_, "story.ds"}, "leap\n\n\n", Env());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The primary source is compiled first although --episode stands before it in the arguments.
  // Only the file name is shown: second_ lies in the temporary directory but appears as second.ds.
  EXPECT_EQ(run.err, "Compiling story.ds via local " + script_ +
                         " ...\nCompiling second.ds via local " + script_ + " ...\n");
  EXPECT_EQ(run.out, ReadTestdata("brave.stdout"));
  const std::string log = Log();
  // One line per call, so two newlines mean two compilations. This also proves that the log exists
  // before the next check looks for something absent.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_EQ(log.find("--assets"), std::string::npos) << log;
}

TEST_F(FakeCompiler, CompilerFromTheEnvironmentAndPath) {
  // The option shows the variable's value trimmed; the child is found by path.
  const auto from_env = RunEval({"play", "story.ds"}, "wait\n\n",
                                Env({{"REDUZOZEZO_COMPILER_BINARY", "  " + script_ + "\t"}}));
  EXPECT_EQ(from_env.exit_code, 0) << from_env.err;
  EXPECT_EQ(from_env.err, "Compiling story.ds via local " + script_ + " ...\n");

  // A bare name is searched on PATH, and shown as given.
  const std::string bin = dir_->Path("bin");
  // The system directories stay on PATH because the script itself calls grep and cp.
  const auto from_path = RunEval({"play", "--dsc", "fake-dsc", "story.ds"}, "wait\n\n",
                                 Env({{"PATH", bin + ":/usr/bin:/bin"}}));
  EXPECT_EQ(from_path.exit_code, 0) << from_path.err;
  EXPECT_EQ(from_path.err, "Compiling story.ds via local fake-dsc ...\n");
  EXPECT_EQ(from_path.out, ReadTestdata("safe.stdout"));
}

TEST_F(FakeCompiler, AssetsAreLoadedOnlyForSources) {
  const auto run =
      RunEval({"play", "--dsc", script_, "--assets", "assets.json", "story.ds"}, "wait\n\n", Env());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string log = Log();
  // The mapping was given as a bare name but reaches the compiler with a directory in front, and
  // the newline after it shows that it is the last argument.
  EXPECT_NE(log.find(" --assets "), std::string::npos) << log;
  EXPECT_NE(log.find("/assets.json\n"), std::string::npos) << log;

  const auto missing =
      RunEval({"play", "--dsc", script_, "--assets", "nowhere.json", "story.ds"}, "", Env());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  // No "Compiling" line comes first, so the mapping is read before any source is compiled.
  EXPECT_EQ(missing.err,
            "error: load assets mapping: read nowhere.json: no such file or directory\n");
}

TEST_F(FakeCompiler, CompileFailures) {
  const auto refused = RunEval({"play", "--dsc", script_, failing_}, "", Env());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  // The compiler's stdout comes before its stderr in the message, although its stdout is dropped
  // when it succeeds.
  EXPECT_EQ(refused.err, "Compiling failing.ds via local " + script_ +
                             " ...\nerror: dsc compile failed: error: [MISSING_TERMINAL] episode "
                             "has no ending\nrun dsc fix to repair it\n");

  // No compiler is named here, so the default name dsc is searched for, and the directory on PATH
  // was never created.
  const auto missing = RunEval({"play", "story.ds"}, "", Env({{"PATH", dir_->Path("empty")}}));
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err,
            "Compiling story.ds via local dsc ...\n"
            "error: dsc compile failed: start \"dsc\": executable file not found in PATH\n");

  const auto blank = RunEval({"play", "--dsc", "  ", "story.ds"}, "", Env());
  EXPECT_EQ(blank.exit_code, 1);
  // The value is shown untrimmed: one blank after "local", two from the option and one before the
  // dots make four. The refusal comes after that line.
  EXPECT_EQ(blank.err,
            "Compiling story.ds via local    ...\nerror: local dsc binary is required\n");
}

#ifdef DSC_PATH
// With the real compiler: a small source compiled by dsc and played.
TEST(RealCompilerTest, CompilesAndPlaysASource) {
  const auto run = RunEval({"play", "--dsc", DSC_PATH, "real.ds"}, "\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, std::string("Compiling real.ds via local ") + DSC_PATH + " ...\n");
  EXPECT_EQ(run.out, ReadTestdata("real.stdout"));

  // dsc's own refusal reaches the reader whole.
  const auto invalid = RunEval({"play", "--dsc", DSC_PATH, "invalid.ds"});
  EXPECT_EQ(invalid.exit_code, 1);
  // Only the start is compared, since the rest is the compiler's own wording.
  EXPECT_TRUE(invalid.err.starts_with(std::string("Compiling invalid.ds via local ") + DSC_PATH +
                                      " ...\nerror: dsc compile failed: "))
      << invalid.err;
  EXPECT_NE(invalid.err.find("MISSING_TERMINAL"), std::string::npos) << invalid.err;
}

// A text message written as an ordinary statement carries its own sender and
// text instead of a messages list; playing it must still show the message.
TEST(RealCompilerTest, StandaloneTextMessagesAreShown) {
  // Input that ends at a prompt would give exit status 1, so status 0 with no input means that the
  // story never asked for any.
  const auto run = RunEval({"play", "--dsc", DSC_PATH, "lone_text.ds"}, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Your phone buzzes.\n\u2190 MIA: On my way\n\u2192 MIA: See you soon\n"),
            std::string::npos)
      << run.out;
}
#endif

}  // namespace
}  // namespace talewick_e2e

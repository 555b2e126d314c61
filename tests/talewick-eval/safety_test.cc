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

// When standard output fails the run has failed, and the records say so.
TEST(SafetyTest, FailedStandardOutputIsAFailedRunInTheRecords) {
  auto dir = MustTempDir();
  const std::string receipt = dir.Path("r.json");
  const std::string trace = dir.Path("t.json");
  test_support::RunOptions options;
  options.working_directory = TALEWICK_EVAL_TESTDATA;
  auto run = test_support::RunProgram(
      "/bin/sh",
      {"-c",
       "exec \"$0\" play --receipt \"$1\" --trace \"$2\" --episode ep2.json branch.json "
       ">/dev/full",
       TALEWICK_EVAL_PATH, receipt, trace},
      "leap\naccept\n\n", options);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->err, "error: write standard output failed\n");
  const std::string receipt_text = MustRead(receipt);
  EXPECT_NE(receipt_text.find("\"status\": \"failed\""), std::string::npos) << receipt_text;
  EXPECT_EQ(receipt_text.find("LOCAL_CONTINUITY_PASS"), std::string::npos) << receipt_text;
  EXPECT_NE(MustRead(trace).find("\"status\": \"failed\""), std::string::npos);
}

// An output path that names an input, by any spelling or a hard link, is
// refused before anything is written.
TEST(SafetyTest, RecordThatNamesAnInputIsRefused) {
  auto dir = MustTempDir();
  const std::string story = dir.MustWrite("st.json", ReadTestdata("ep2.json"));
  const std::string hard_link = dir.Path("again.json");
  fs::create_hard_link(story, hard_link);
  const std::string dotted = dir.Path("./st.json");
  struct Case {
    std::vector<std::string> arguments;
    std::string want_err;
  };
  const Case cases[] = {
      {{"play", "--receipt", story, story},
       "error: --receipt " + story + " is the same file as input " + story + "\n"},
      {{"play", "--trace", hard_link, story},
       "error: --trace " + hard_link + " is the same file as input " + story + "\n"},
      {{"play", "--receipt", dotted, "--episode", story, "branch.json"},
       "error: --receipt " + dotted + " is the same file as input " + story + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_err);
    const auto run = RunEval(c.arguments, "\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, c.want_err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(MustRead(story), ReadTestdata("ep2.json"));
  }
}

// A password that makes curl refuse the address stays hidden when the
// address is read as a local path.
TEST(SafetyTest, PasswordOfARefusedAddressIsNotShown) {
  const auto run = RunEval({"play", "http://user:s3/cret@host/404"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: read http://user:xxxxx@host/404: no such file or directory\n");
}

// Control sequences in story text reach the terminal as visible stand-ins.
TEST(SafetyTest, StoryControlSequencesAreShownNotObeyed) {
  auto dir = MustTempDir();
  const std::string story = dir.MustWrite("controls.json", R"([{
    "episode_id": "ep:1", "seq": 1, "title": "Evil\u001b]0;pwned\u0007",
    "steps": [{"id": "0001_nar", "type": "narrator", "text": "clear\u001b[2J back\r\b hide\u001b[8m c1\u009b"}],
    "gate": null, "ending": {"type": "complete"}}])");
  const auto run = RunEval({"play", story}, "\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (const char* raw : {"\x1b", "\x07", "\r", "\b", "\xc2\x9b"}) {
    EXPECT_EQ(run.out.find(raw), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find("clear\xe2\x90\x9b[2J back\xe2\x90\x8d\xe2\x90\x88 hide\xe2\x90\x9b[8m "
                         "c1\xef\xbf\xbd"),
            std::string::npos)
      << run.out;
}

// A link planted at the session's lock file is refused, not followed: the
// file it names is never created.
TEST(SafetyTest, PlantedSessionLockLinkIsRefused) {
  auto dir = MustTempDir();
  const std::string session_dir = dir.Path("session");
  const auto start = RunEval({"session", "start", "--session-dir", session_dir, "branch.json"});
  ASSERT_EQ(start.exit_code, 0) << start.err;
  const std::string lock = session_dir + "/.session.lock";
  fs::remove(lock);
  const std::string elsewhere = dir.Path("created-elsewhere");
  fs::create_symlink(elsewhere, lock);
  const auto step = RunEval({"session", "step", "--session-dir", session_dir, "wait"});
  EXPECT_EQ(step.exit_code, 1);
  EXPECT_EQ(step.err, "error: lock session: " + lock + " is a symbolic link\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
}

}  // namespace
}  // namespace talewick_e2e

// End-to-end tests of talewick-eval against hostile or unusual surroundings:
// pipes and devices as stories, planted links, signals, failing output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace talewick_e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern "C" char** environ;

// Generous for a loaded machine; each wait below ends at its marker.
constexpr std::chrono::seconds kMarkerWait{30};

// A talewick-eval run that the test talks to while it runs: its standard
// input and output are pipes held by the test, standard error goes to a
// file.
class LiveRun {
 public:
  LiveRun(const std::vector<std::string>& arguments, const std::string& error_file,
          const std::vector<std::string>& extra_environment = {}) {
    int input[2];
    int output[2];
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string_view(*entry).starts_with("REDUZOZEZO_COMPILER_BINARY=")) {
        environment.emplace_back(*entry);
      }
    }
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text = {TALEWICK_EVAL_PATH};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, TALEWICK_EVAL_PATH, &actions, nullptr, argv.data(), envp.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    output_ = output[0];
  }
  ~LiveRun() {
    CloseInput();
    CloseOutput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  pid_t pid() const { return pid_; }

  // Reads standard output until it holds marker; false when the output
  // ends first or the wait runs out.
  bool ReadUntil(const std::string& marker) {
    const auto deadline = Clock::now() + kMarkerWait;
    while (seen_.find(marker) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd wait{output_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) return false;
      seen_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  void Write(const std::string& text) {
    EXPECT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void CloseOutput() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }

  // The exit code, 128 plus the signal number for a killed program, or -1
  // when it did not end in time (it is killed then).
  int Wait() {
    const auto deadline = Clock::now() + kMarkerWait;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string seen_;
};

// The play loop's prompt for a choice in branch.json.
constexpr char kChoicePrompt[] = "> choice: ";

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "SIGPIPE";
  }
}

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

// A signal while the player waits for a response ends the run as a stop
// does: receipt and trace written with status "aborted", exit 128 plus the
// signal number.
TEST(SafetyTest, SignalDuringPlayWritesAbortedRecords) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(SignalName(signal_number));
    auto dir = MustTempDir();
    const std::string receipt = dir.Path("r.json");
    const std::string trace = dir.Path("t.json");
    LiveRun run({"play", "--receipt", receipt, "--trace", trace, Testdata("branch.json")},
                dir.Path("stderr"));
    ASSERT_TRUE(run.ReadUntil(kChoicePrompt));
    ASSERT_EQ(::kill(run.pid(), signal_number), 0);
    EXPECT_EQ(run.Wait(), 128 + signal_number);
    EXPECT_EQ(MustRead(dir.Path("stderr")),
              "error: interrupted by " + SignalName(signal_number) + "\n");
    EXPECT_NE(MustRead(receipt).find("\"status\": \"aborted\""), std::string::npos);
    EXPECT_NE(MustRead(trace).find("\"status\": \"aborted\""), std::string::npos);
  }
}

// A broken standard output pipe ends the run the same way.
TEST(SafetyTest, BrokenOutputPipeWritesAbortedRecords) {
  auto dir = MustTempDir();
  const std::string receipt = dir.Path("r.json");
  LiveRun run({"play", "--receipt", receipt, Testdata("branch.json")}, dir.Path("stderr"));
  ASSERT_TRUE(run.ReadUntil(kChoicePrompt));
  run.CloseOutput();
  run.Write("wait\n");
  EXPECT_EQ(run.Wait(), 128 + SIGPIPE);
  EXPECT_EQ(MustRead(dir.Path("stderr")), "error: interrupted by SIGPIPE\n");
  EXPECT_NE(MustRead(receipt).find("\"status\": \"aborted\""), std::string::npos);
}

// A signal while the dsc child compiles ends and reaps the child, removes
// the compiler workspace and still writes the records.
TEST(SafetyTest, SignalDuringCompileEndsTheChildAndRemovesTheWorkspace) {
  auto dir = MustTempDir();
  const std::string temporary = dir.Path("tmp");
  fs::create_directories(temporary);
  const std::string pid_file = dir.Path("dsc.pid");
  // Says it has started (atomically, by a rename), then hangs.
  const std::string fake_dsc =
      dir.MustWrite("fake-dsc", "#!/bin/sh\necho $$ > \"" + pid_file + ".new\"\nmv \"" + pid_file +
                                    ".new\" \"" + pid_file + "\"\nexec sleep 300\n");
  ASSERT_EQ(::chmod(fake_dsc.c_str(), 0755), 0);
  const std::string receipt = dir.Path("r.json");
  LiveRun run({"play", "--dsc", fake_dsc, "--receipt", receipt, Testdata("story.ds")},
              dir.Path("stderr"), {"TMPDIR=" + temporary});
  const auto deadline = Clock::now() + kMarkerWait;
  while (!fs::exists(pid_file) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(pid_file));
  const pid_t child = static_cast<pid_t>(std::stol(MustRead(pid_file)));
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  EXPECT_EQ(::kill(child, 0), -1) << "the dsc child is still running";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(fs::is_empty(temporary)) << "the compiler workspace was left behind";
  EXPECT_NE(MustRead(receipt).find("\"status\": \"aborted\""), std::string::npos);
  EXPECT_TRUE(MustRead(dir.Path("stderr")).ends_with("error: interrupted by SIGTERM\n"));
}

}  // namespace
}  // namespace talewick_e2e

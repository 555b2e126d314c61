/*
 * Exercises Local::Compile from the staged files to the returned text or error, and Workspace on
 * its own. Most tests run a generated shell script in place of the compiler: CompileAs picks its
 * behaviour through the environment, the script logs its arguments and the files it was given, and
 * the test reads that log afterwards, when the workspace itself is already gone. One later test
 * passes a callback instead of starting a process, and another uses programs that cannot be
 * started.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "dsc_client/local.h"
#include "dsc_client/runner.h"
#include "dsc_client/workspace.h"
#include "temp_dir.h"

namespace dsc_client {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A stand-in for dsc: a shell script whose behaviour is picked by the
// FAKE_DSC_MODE environment variable and which logs what it saw.
class FakeDsc : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = temp_.path();
    script_ = directory_ / "fake-dsc";
    log_ = directory_ / "log";
    // The script relies on argument positions: $2 is the source, $4 the output file, and $5 and $6
    // the optional assets flag and file. The raw string starts right at "#!", which must be the
    // first two bytes of the file. The temporary stream closes at the end of this statement, so
    // the script is complete, and no longer open for writing, before it is run.
    std::ofstream(script_) << R"SH(#!/bin/sh
log="$FAKE_DSC_LOG"
workspace=$(dirname "$2")
{
  echo "argc=$#"
  for a in "$@"; do echo "arg=$a"; done
  echo "workspace=$workspace"
  echo "source_mode=$(stat -c %a "$2")"
  echo "source=$(cat "$2")"
  if [ "$5" = "--assets" ]; then
    echo "assets_mode=$(stat -c %a "$6")"
    echo "assets=$(cat "$6")"
  fi
  echo "stdin=$(readlink /proc/self/fd/0)"
} > "$log"
case "$FAKE_DSC_MODE" in
  ok) echo "warning: unused asset"; printf '{"episode_id":"ep:1"}' > "$4" ;;
  fail) echo "error: [MISSING_TERMINAL] episode has no ending"; echo "hint: run dsc fix" >&2; exit 1 ;;
  interleaved) echo one; echo two >&2; echo three; exit 2 ;;
  silent) exit 3 ;;
  garbage) printf 'not json' > "$4" ;;
  numbers) printf '{"episode_id":"ep:1","extra":[123456789012345678901234567890,1e400]}' > "$4" ;;
  nothing) ;;
  flood) head -c 3000000 /dev/zero | tr '\0' x; exit 1 ;;
  huge) head -c 33554433 /dev/zero | tr '\0' ' ' > "$4" ;;
esac
)SH";
    ::chmod(script_.c_str(), 0755);
    ::setenv("FAKE_DSC_LOG", log_.c_str(), 1);
  }
  // The environment belongs to the whole process, so values left set would reach later tests.
  void TearDown() override {
    ::unsetenv("FAKE_DSC_MODE");
    ::unsetenv("FAKE_DSC_LOG");
  }

  support::Result<std::string> CompileAs(std::string_view mode, std::string_view assets = "") {
    ::setenv("FAKE_DSC_MODE", std::string(mode).c_str(), 1);
    // With a null runner the script is really executed. The source text is fixed so that a test
    // can look for it in the log.
    return Local{script_.string(), nullptr}.Compile("@episode ep:1 \"One\"", assets);
  }
  std::string Log() const { return ReadText(log_); }
  // Finds the directory the script saw as the parent of its source file. Each run overwrites the
  // log, so this is the workspace of the latest compile; without a matching line the path is
  // empty.
  fs::path LoggedWorkspace() const {
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);) {
      // "workspace=" is 10 characters long, so the rest of the line is the path.
      if (line.starts_with("workspace=")) return line.substr(10);
    }
    return {};
  }

  // GoogleTest builds a new fixture for each test, so the script and the log are not shared
  // between tests.
  const test_support::TempDir temp_ = test_support::MustTempDir();
  fs::path directory_;
  fs::path script_;
  fs::path log_;
};

TEST_F(FakeDsc, CompilesThroughStagedFiles) {
  auto compiled = CompileAs("ok");
  ASSERT_TRUE(compiled) << compiled.error().message();
  // The "ok" mode also prints a warning, so an exact match shows that printed output stays out of
  // the compiled document.
  EXPECT_EQ(*compiled, R"({"episode_id":"ep:1"})");

  const fs::path workspace = LoggedWorkspace();
  EXPECT_TRUE(workspace.filename().string().starts_with("talewick-eval-compile-")) << workspace;
  EXPECT_EQ(workspace.parent_path(), fs::temp_directory_path());
  // The workspace existed while the script ran and must be gone once Compile has returned.
  EXPECT_FALSE(fs::exists(workspace)) << "workspace left behind";
  const std::string log = Log();
  EXPECT_NE(log.find("argc=4\n"), std::string::npos) << log;
  // One search over the joined lines checks the order of the arguments as well as their values.
  EXPECT_NE(log.find("arg=compile\narg=" + (workspace / "episode.ds").string() +
                     "\narg=-o\narg=" + (workspace / "episode.json").string() + "\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("source_mode=600\n"), std::string::npos) << log;
  EXPECT_NE(log.find("source=@episode ep:1 \"One\"\n"), std::string::npos) << log;
  // With /dev/null as its input, a child that reads gets end of file instead of waiting.
  EXPECT_NE(log.find("stdin=/dev/null\n"), std::string::npos) << log;
}

// Any JSON value is well-formed output, numbers of any size included.
TEST_F(FakeDsc, OutputWithNumbersOfAnySizeIsAccepted) {
  auto compiled = CompileAs("numbers");
  ASSERT_TRUE(compiled) << compiled.error().message();
  // 1e400 does not fit a double, so finding the literal shows that the text comes back without a
  // round trip through one.
  EXPECT_NE(compiled->find("1e400"), std::string::npos);
}

TEST_F(FakeDsc, AssetsAreStagedAndPassed) {
  auto compiled = CompileAs("ok", R"({"base_url":"https://cdn"})");
  ASSERT_TRUE(compiled) << compiled.error().message();
  const fs::path workspace = LoggedWorkspace();
  const std::string log = Log();
  // A non-empty assets text adds the flag and its file, which takes the count from 4 to 6.
  EXPECT_NE(log.find("argc=6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("arg=--assets\narg=" + (workspace / "assets.json").string() + "\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("assets_mode=600\n"), std::string::npos) << log;
  EXPECT_NE(log.find("assets={\"base_url\":\"https://cdn\"}\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(workspace));
}

TEST_F(FakeDsc, FailuresCarryTheCombinedOutput) {
  struct Case {
    std::string mode;
    std::string want;
  };
  // "fail" and "interleaved" write to both standard output and standard error, and the expected
  // text keeps the order of writing without the final newline. "silent" prints nothing, so the
  // exit status takes its place. "garbage" exits with 0, so there the error comes from checking
  // the document.
  const Case cases[] = {
      {"fail",
       "dsc compile failed: error: [MISSING_TERMINAL] episode has no ending\nhint: run dsc fix"},
      {"interleaved", "dsc compile failed: one\ntwo\nthree"},
      {"silent", "dsc compile failed: exit status 3"},
      {"garbage", "dsc returned invalid JSON"},
  };
  for (const auto& test : cases) {
    auto compiled = CompileAs(test.mode);
    ASSERT_FALSE(compiled) << test.mode;
    EXPECT_EQ(compiled.error().message(), test.want);
    EXPECT_FALSE(fs::exists(LoggedWorkspace())) << test.mode << ": workspace left behind";
  }
  // This mode succeeds without creating the output file. Only the start of the message is
  // compared, as the rest depends on the run.
  auto nothing = CompileAs("nothing");
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(nothing.error().message().starts_with("read dsc output: open "))
      << nothing.error().message();
  EXPECT_FALSE(fs::exists(LoggedWorkspace()));
}

// A child that prints without end keeps 1 MiB of its output in memory and
// says how much more there was; an oversized output document is refused
// after at most one byte more than the cap is read.
TEST_F(FakeDsc, OutputAndDocumentAreBounded) {
  auto flooded = CompileAs("flood");
  ASSERT_FALSE(flooded);
  // Of the 3000000 bytes printed, 1048576 are kept, so the note reports 1951424 dropped.
  EXPECT_EQ(flooded.error().message(),
            "dsc compile failed: " + std::string(kMaxKeptOutputBytes, 'x') + "\n(" +
                std::to_string(3000000 - kMaxKeptOutputBytes) +
                " more bytes of dsc output dropped)");
  // The script writes 33554433 bytes, exactly one more than the cap, and exits with 0, so the size
  // alone causes this message.
  auto huge = CompileAs("huge");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(),
            "read dsc output: " + (LoggedWorkspace() / "episode.json").string() +
                " exceeds 33554432 bytes");
  EXPECT_FALSE(fs::exists(LoggedWorkspace()));
}

TEST_F(FakeDsc, BareNamesAreSearchedOnPath) {
  // The value is copied before PATH changes. The old entries stay behind the new one because the
  // script itself needs tools such as dirname and cat.
  const std::string saved_path = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", (directory_.string() + ":" + saved_path).c_str(), 1);
  ::setenv("FAKE_DSC_MODE", "ok", 1);
  // The spaces and the newline around the name must be ignored for the search to find the script.
  auto compiled = Local{"  fake-dsc\n", nullptr}.Compile("x", "");
  ::setenv("PATH", saved_path.c_str(), 1);
  // A failed ASSERT leaves the test at once, so PATH is restored before this line.
  ASSERT_TRUE(compiled) << compiled.error().message();
  EXPECT_EQ(*compiled, R"({"episode_id":"ep:1"})");
}

TEST(CompileTest, MissingBinaryShowsTheStartersMessage) {
  // A private temporary directory, so compiles running elsewhere at the same
  // time cannot change the count.
  const test_support::TempDir temp = test_support::MustTempDir();
  const fs::path private_temp = temp.path();
  const char* saved = std::getenv("TMPDIR");
  // An unset variable is kept apart from an empty one, so the end of the test can restore either
  // state. The copy is needed because setenv may invalidate the pointer from getenv.
  const std::optional<std::string> saved_temp =
      saved == nullptr ? std::nullopt : std::optional<std::string>(saved);
  ::setenv("TMPDIR", private_temp.c_str(), 1);
  const auto temp_entries = [&] {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(private_temp)) {
      if (entry.path().filename().string().starts_with("talewick-eval-compile-")) ++count;
    }
    return count;
  };
  struct Case {
    std::string binary;
    std::string want;
  };
  // A bare name is searched on PATH, a name with a slash is tried as it stands, and a blank one is
  // refused with its own message.
  const Case cases[] = {
      {"no-such-dsc-binary",
       "dsc compile failed: start \"no-such-dsc-binary\": executable file not found in PATH"},
      {"/nonexistent/dir/dsc",
       "dsc compile failed: start \"/nonexistent/dir/dsc\": no such file or directory"},
      {" \t ", "local dsc binary is required"},
  };
  for (const auto& test : cases) {
    auto compiled = Local{test.binary, nullptr}.Compile("x", "");
    // EXPECT with a guard, rather than ASSERT, lets the test run on to where TMPDIR is restored.
    EXPECT_FALSE(compiled) << test.binary;
    if (!compiled) {
      EXPECT_EQ(compiled.error().message(), test.want);
    }
  }
  // A compile whose program never started must not leave its workspace behind either.
  EXPECT_EQ(temp_entries(), 0u);
  if (saved_temp) {
    ::setenv("TMPDIR", saved_temp->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST(CompileTest, RunnerSeesTheExactArguments) {
  std::string program;
  std::vector<std::string> seen;
  const Local local{"dsc",
                    [&](const std::string& binary, const std::vector<std::string>& arguments) {
                      program = binary;
                      seen = arguments;
                      // The callback plays the compiler's part: arguments[3] is the path after
                      // "-o", and Compile reads its result from there. The temporary stream is
                      // closed, and the text written out, before the callback returns.
                      std::ofstream(arguments[3]) << "[]";
                      return RunOutcome{"warning: ignored", {}};
                    }};
  auto compiled = local.Compile("source", "");
  ASSERT_TRUE(compiled) << compiled.error().message();
  EXPECT_EQ(*compiled, "[]");
  EXPECT_EQ(program, "dsc");
  // The count is asserted first because the lines below index into the vector.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], "compile");
  EXPECT_EQ(fs::path(seen[1]).filename(), "episode.ds");
  EXPECT_EQ(seen[2], "-o");
  EXPECT_EQ(fs::path(seen[3]).filename(), "episode.json");
  EXPECT_EQ(fs::path(seen[1]).parent_path(), fs::path(seen[3]).parent_path());
}

TEST(WorkspaceTest, RemovedWithItsFiles) {
  // Declared outside the inner block so that the path can still be checked once the workspace has
  // been destroyed.
  fs::path path;
  {
    auto workspace = Workspace::Create();
    ASSERT_TRUE(workspace) << workspace.error().message();
    path = workspace->path();
    ASSERT_TRUE(workspace->WriteOwnerOnly("a", "1"));
    auto again = workspace->WriteOwnerOnly("a", "2");  // files are always new
    EXPECT_FALSE(again);
    struct stat info {};
    ASSERT_EQ(::stat(workspace->File("a").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, here read and write for the
    // owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Seeing the directory here shows that leaving the block is what removes it.
    EXPECT_TRUE(fs::is_directory(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace dsc_client

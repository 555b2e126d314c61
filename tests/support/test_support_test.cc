/*
 * Runs real child processes through RunProgram and checks their output, exit code and error text,
 * then follows one TempDir from creation to removal. A program that ran gives a result even when
 * it exits with a non-zero code or dies by a signal; one that could not start or ran past its time
 * limit gives an error. ASSERT guards each result before it is dereferenced.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "run_program.h"
#include "temp_dir.h"

namespace test_support {
namespace {

const std::string kShell = "/bin/sh";

TEST(RunProgramTest, SeparatesStreamsAndReportsExitCode) {
  auto run = RunProgram(kShell, {"-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->out, "out");
  EXPECT_EQ(run->err, "err");
  EXPECT_EQ(run->exit_code, 3);
}

TEST(RunProgramTest, FeedsStandardInputThenEndOfInput) {
  std::string input = "line one\n";
  // The NUL byte is pushed by itself because appending a literal would stop at it. The input is 9
  // + 1 + 8 = 18 bytes, and cat must return all of them.
  input.push_back('\0');
  input += "binary\xff\n";
  auto run = RunProgram("/bin/cat", {}, input);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->out, input);
  EXPECT_EQ(run->exit_code, 0);
}

TEST(RunProgramTest, LargeStreamsInBothDirectionsDoNotDeadlock) {
  // 1 << 20 is 1,048,576 bytes, more than a default Linux pipe holds. A parent that wrote
  // everything before reading would block while cat blocks on its own full output.
  const std::string input(1 << 20, 'x');
  auto run = RunProgram(kShell, {"-c", "cat; head -c 300000 /dev/zero >&2"}, input);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->out, input);
  EXPECT_EQ(run->err.size(), 300000u);
}

TEST(RunProgramTest, ChildThatIgnoresInputStillFinishes) {
  auto run = RunProgram(kShell, {"-c", "exit 0"}, std::string(1 << 20, 'x'));
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 0);
}

TEST(RunProgramTest, SignalDeathIsReportedAbove128) {
  // $$ is the shell's own process ID, so the shell itself dies by signal 9 and the expected code
  // is 137.
  auto run = RunProgram(kShell, {"-c", "kill -9 $$"});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 128 + 9);
}

TEST(RunProgramTest, EnvironmentAndWorkingDirectory) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value());
  ::setenv("DUSK_TEST_REMOVED", "present", 1);
  RunOptions options;
  options.working_directory = dir->path().string();
  options.environment = {{"DUSK_TEST_SET", "value"}, {"DUSK_TEST_REMOVED", std::nullopt}};
  // The form ${NAME-word} substitutes only when the variable is unset, so passing it on as an
  // empty string would not print "unset".
  auto run = RunProgram(kShell,
                        {"-c", "pwd; echo \"$DUSK_TEST_SET\"; echo \"${DUSK_TEST_REMOVED-unset}\""},
                        "", options);
  ::unsetenv("DUSK_TEST_REMOVED");
  ASSERT_TRUE(run.has_value()) << run.error().message();
  // canonical resolves symbolic links in the temporary directory's path, which pwd may print
  // already resolved.
  EXPECT_EQ(run->out, std::filesystem::canonical(dir->path()).string() + "\nvalue\nunset\n");
}

TEST(RunProgramTest, TimeLimitKillsAHangingChild) {
  RunOptions options;
  options.time_limit = std::chrono::milliseconds(200);
  auto run = RunProgram(kShell, {"-c", "sleep 30"}, "", options);
  // The limit is 200 ms against a 30 second sleep, so the run must end as an error and not as an
  // exit code.
  ASSERT_FALSE(run.has_value());
  EXPECT_NE(run.error().message().find("still running"), std::string::npos);
}

TEST(RunProgramTest, MissingProgramIsAnError) {
  auto run = RunProgram("/nonexistent/program", {});
  ASSERT_FALSE(run.has_value());
  EXPECT_NE(run.error().message().find("/nonexistent/program"), std::string::npos);
}

TEST(RunProgramTest, UnprivilegedChildIsNotRoot) {
  RunOptions options;
  options.unprivileged = true;
  auto run = RunProgram(kShell, {"-c", "id -u"}, "", options);
  ASSERT_TRUE(run.has_value()) << run.error().message();
  // Root's child runs as nobody; anyone else's keeps their own identity.
  const uid_t want = ::geteuid() == 0 ? ::getpwnam("nobody")->pw_uid : ::geteuid();
  // id -u prints the effective user ID, which is why the expected value comes from geteuid.
  EXPECT_EQ(run->out, std::to_string(want) + "\n");
  EXPECT_EQ(run->exit_code, 0);
}

TEST(RunProgramTest, UnprivilegedStartFailureIsAnError) {
  RunOptions options;
  options.unprivileged = true;
  auto run = RunProgram("/nonexistent/program", {}, "", options);
  ASSERT_FALSE(run.has_value());
  EXPECT_NE(run.error().message().find("/nonexistent/program"), std::string::npos);
}

TEST(TempDirTest, RemovesItselfWithContents) {
  // Declared outside the block so that the path can still be checked after both owners are gone.
  std::filesystem::path where;
  {
    auto dir = TempDir::Create();
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    where = dir->path();
    auto file = dir->Write("nested/deeper/file.txt", "bytes");
    ASSERT_TRUE(file.has_value()) << file.error().message();
    EXPECT_EQ(*file, dir->Path("nested/deeper/file.txt"));
    auto read = ReadFileBytes(*file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "bytes");
    EXPECT_EQ(dir->MustWrite("top.txt", "more"), dir->Path("top.txt"));
    EXPECT_EQ(dir->Names(), (std::vector<std::string>{"nested", "top.txt"}));
    EXPECT_EQ(dir->Names("nested"), std::vector<std::string>{"deeper"});
    // Even a directory without permissions is removed.
    std::filesystem::permissions(dir->path() / "nested", std::filesystem::perms::none);
    // Ownership passes to moved, which is destroyed first at the end of the block and removes the
    // tree; the emptied object in dir then has nothing to delete.
    TempDir moved = std::move(*dir);
    EXPECT_EQ(moved.path(), where);
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
}  // namespace test_support

// dsc on a full disk and on a read-only file system: every command that
// writes reports the failure, exits 1, and leaves the file of an earlier run
// exactly as it was, with no temporary file left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "run_program.h"
#include "small_filesystem.h"
#include "support/strings.h"
#include "temp_dir.h"

namespace {

using test_support::ReadFileBytes;
using test_support::SmallFilesystem;

// Large enough for the earlier run's files, small enough to fill at once.
constexpr std::size_t kFilesystemBytes = 64 * 1024;

const std::string kPrevious = "previous run\n";

// An episode whose outputs are larger than the earlier run's files, so that
// writing them in place would free less than it needs and fail half-way.
std::string longEpisode(std::string_view episode_keyword, std::string_view bg_line) {
  std::string source = support::Cat(episode_keyword, " ep1 \"Evening\" {\n", bg_line, "\n");
  for (int line = 0; line < 200; ++line) {
    source += support::Cat("NARRATOR: Line ", line, " of a long and quiet evening by the sea.\n");
  }
  return source + "@gate {\n  @next ep2\n}\n}\n";
}

enum class Fault { kFull, kReadOnly };

std::string readOrEmpty(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  return bytes ? *bytes : std::string();
}

struct Case {
  const char* name;
  // Files of the earlier run, relative to the mount, written before the fault.
  std::vector<std::pair<std::string, std::string>> previous;
  // Arguments; "@/" stands for the mount directory.
  std::vector<std::string> args;
  std::string want_err_prefix;  // the first bytes of the error line
};

// inputs holds "valid.ds", "repairable.ds" (repairable, the text given) and
// "episode.json" (valid.ds compiled).
std::vector<Case> cases(const std::string& inputs, const std::string& repairable) {
  return {
      {"compile -o",
       {{"out.json", kPrevious}},
       {"compile", inputs + "/valid.ds", "-o", "@/out.json"},
       "error writing output: "},
      {"fix in place",
       {{"episode.ds", repairable}},
       {"fix", "@/episode.ds"},
       "error writing output: "},
      {"fix -o",
       {{"fixed.ds", kPrevious}},
       {"fix", inputs + "/repairable.ds", "-o", "@/fixed.ds"},
       "error writing output: "},
      {"decompile -o",
       {{"out/episode.ds.md", kPrevious}},
       {"decompile", inputs + "/episode.json", "-o", "@/out"},
       "error writing @/out/episode.ds.md: "},
  };
}

// Each "@/" stands for the mount directory.
std::string expand(std::string text, const SmallFilesystem& filesystem) {
  for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at)) {
    text.replace(at, 1, filesystem.path());
    at += filesystem.path().size();
  }
  return text;
}

void runCases(Fault fault, const std::string& want_reason) {
  auto inputs = test_support::TempDir::Create();
  ASSERT_TRUE(inputs.has_value()) << inputs.error().message();
  const std::string repairable = longEpisode("@Episode", "@bg set forest");
  ASSERT_TRUE(inputs->Write("repairable.ds", repairable));
  auto valid = inputs->Write("valid.ds", longEpisode("@episode", "@bg forest"));
  ASSERT_TRUE(valid.has_value());
  const std::string compiled = inputs->Path("episode.json");
  auto compile = test_support::RunProgram(DSC_PATH, {"compile", *valid, "-o", compiled});
  ASSERT_TRUE(compile.has_value() && compile->exit_code == 0) << compile->err;
  ASSERT_GT(readOrEmpty(compiled).size(), kPrevious.size() + 4096) << "outputs span pages";

  for (const Case& test : cases(inputs->path().string(), repairable)) {
    SCOPED_TRACE(test.name);
    auto mounted = SmallFilesystem::Mount(kFilesystemBytes);
    if (!mounted) GTEST_SKIP() << "no small tmpfs to fill (" << mounted.error().message() << ")";
    const SmallFilesystem& filesystem = **mounted;
    for (const auto& [name, bytes] : test.previous) {
      const std::filesystem::path path = filesystem.Path(name);
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << bytes;
    }
    const std::vector<std::string> before_names = filesystem.Names();
    if (fault == Fault::kFull) {
      ASSERT_TRUE(filesystem.Fill()) << "fill";
    } else {
      ASSERT_TRUE(filesystem.MakeReadOnly()) << "remount";
    }

    std::vector<std::string> args;
    for (const std::string& arg : test.args) args.push_back(expand(arg, filesystem));
    auto run = test_support::RunProgram(DSC_PATH, args);
    ASSERT_TRUE(run.has_value()) << run.error().message();

    EXPECT_EQ(run->exit_code, 1) << run->err;
    const std::string want_prefix = expand(test.want_err_prefix, filesystem);
    EXPECT_NE(run->err.find(want_prefix), std::string::npos) << run->err;
    EXPECT_NE(run->err.find(want_reason), std::string::npos) << run->err;
    for (const auto& [name, bytes] : test.previous) {
      EXPECT_EQ(readOrEmpty(filesystem.Path(name)), bytes) << name << " is intact";
    }
    std::vector<std::string> want_names = before_names;
    if (fault == Fault::kFull) {
      want_names.push_back("filler");
      std::sort(want_names.begin(), want_names.end());
    }
    EXPECT_EQ(filesystem.Names(), want_names) << "no temporary file is left behind";
    if (test.args[0] == std::string("decompile")) {
      EXPECT_EQ(filesystem.Names("out"), std::vector<std::string>{"episode.ds.md"});
    }
  }
}

TEST(DscResourceFaultTest, FullDiskKeepsThePreviousOutput) {
  runCases(Fault::kFull, "no space left on device");
}

TEST(DscResourceFaultTest, ReadOnlyDirectoryKeepsThePreviousOutput) {
  runCases(Fault::kReadOnly, "read-only file system");
}

// Without any file system to fill, a device that is always full still
// proves that a failed write of the compile output is an error: the output
// path may name a device, which is written through, never replaced.
TEST(DscResourceFaultTest, CompileToAFullDeviceFails) {
  auto run = test_support::RunProgram(
      DSC_PATH, {"compile", std::string(DSC_EXAMPLES) + "/01_arrival.ds", "-o", "/dev/full"});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_NE(run->err.find("error writing output: "), std::string::npos) << run->err;
  EXPECT_NE(run->err.find("no space left on device"), std::string::npos) << run->err;
}

// Standard output that cannot take the JSON fails the run with a message,
// never silently.
TEST(DscResourceFaultTest, StandardOutputOnAFullDeviceFailsWithAMessage) {
  auto run =
      test_support::RunProgram("/bin/sh", {"-c", "exec \"$0\" compile \"$1\" >/dev/full", DSC_PATH,
                                           std::string(DSC_EXAMPLES) + "/01_arrival.ds"});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->err, "error: write standard output failed\n");
}

}  // namespace

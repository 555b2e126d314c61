// talewick-eval on a full disk and on a read-only file system: the receipt,
// the trace and the session files report the failure, the run exits 1, and
// the files of an earlier run stay exactly as they were, with no temporary
// file left behind. A session survives a failed step or start and goes on
// once space is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "e2e.h"
#include "small_filesystem.h"
#include "temp_dir.h"

namespace talewick_e2e {
namespace {

using test_support::ReadFileBytes;
using test_support::SmallFilesystem;

// Large enough for a receipt, a trace and a session, small enough to fill.
constexpr std::size_t kFilesystemBytes = 64 * 1024;

// Plays branch.json to its end: the safe option, then the closing pauses.
const std::string kPlayInput = "1\n\n\n\n\n\n";

enum class Fault { kFull, kReadOnly };

std::string readOrEmpty(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  return bytes ? *bytes : std::string();
}

std::unique_ptr<SmallFilesystem> MountOrSkip() {
  auto mounted = SmallFilesystem::Mount(kFilesystemBytes);
  if (!mounted) {
    std::cerr << "no small tmpfs to fill (" << mounted.error().message() << ")\n";
    return nullptr;
  }
  return std::move(*mounted);
}

void Apply(Fault fault, const SmallFilesystem& filesystem) {
  if (fault == Fault::kFull) {
    ASSERT_TRUE(filesystem.Fill());
  } else {
    ASSERT_TRUE(filesystem.MakeReadOnly());
  }
}

std::string ReasonOf(Fault fault) {
  return fault == Fault::kFull ? "no space left on device" : "read-only file system";
}

// What a failed session command must leave exactly as it was.
struct SessionFiles {
  std::string session;
  std::string bundle;
  std::vector<std::string> names;
};

// The session directory of these tests is "session" on the small file system.
SessionFiles ReadSession(const SmallFilesystem& filesystem) {
  const std::string dir = filesystem.Path("session");
  return {readOrEmpty(dir + "/session.json"), readOrEmpty(dir + "/bundle.json"),
          filesystem.Names("session")};
}

void ExpectUnchanged(const SessionFiles& now, const SessionFiles& before) {
  EXPECT_EQ(now.session, before.session);
  EXPECT_EQ(now.bundle, before.bundle);
  EXPECT_EQ(now.names, before.names) << "no temporary file is left behind";
}

class TalewickResourceFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(TalewickResourceFaultTest, ReceiptAndTraceKeepThePreviousFiles) {
  struct Case {
    const char* flag;
    const char* file;
    const char* want_error;  // the context of the error line
  };
  for (const Case& test : {Case{"--receipt", "receipt.json", "error: write receipt: "},
                           Case{"--trace", "trace.json", "error: write trace: "}}) {
    SCOPED_TRACE(test.flag);
    const auto filesystem = MountOrSkip();
    if (filesystem == nullptr) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::string path = filesystem->Path(test.file);
    const auto first = RunEval({"play", test.flag, path, "branch.json"}, kPlayInput);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const std::string previous = readOrEmpty(path);
    ASSERT_FALSE(previous.empty());
    std::vector<std::string> names = filesystem->Names();
    Apply(GetParam(), *filesystem);

    const auto run = RunEval({"play", test.flag, path, "branch.json"}, kPlayInput);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(test.want_error), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(ReasonOf(GetParam())), std::string::npos) << run.err;
    EXPECT_EQ(readOrEmpty(path), previous);
    if (GetParam() == Fault::kFull) names.push_back("filler");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(filesystem->Names(), names) << "no temporary file is left behind";
  }
}

TEST_P(TalewickResourceFaultTest, SessionStepKeepsTheSessionAndGoesOnLater) {
  const auto filesystem = MountOrSkip();
  if (filesystem == nullptr) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const std::string dir = filesystem->Path("session");
  const auto start = RunEval({"session", "start", "--session-dir", dir, "branch.json"});
  ASSERT_EQ(start.exit_code, 0) << start.err;
  const SessionFiles before = ReadSession(*filesystem);
  Apply(GetParam(), *filesystem);

  const auto step = RunEval({"session", "step", "--session-dir", dir, "1"});
  EXPECT_EQ(step.exit_code, 1);
  EXPECT_NE(step.err.find(ReasonOf(GetParam())), std::string::npos) << step.err;
  ExpectUnchanged(ReadSession(*filesystem), before);

  if (GetParam() == Fault::kFull) {
    std::filesystem::remove(filesystem->Path("filler"));
    const auto again = RunEval({"session", "step", "--session-dir", dir, "1"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_NE(again.out.find("Safe choice"), std::string::npos) << again.out;
  }
}

// A new start over an existing session must not leave the old session
// beside a truncated story: the bundle is replaced, never rewritten in place.
TEST_P(TalewickResourceFaultTest, SessionStartOverASessionKeepsIt) {
  const auto filesystem = MountOrSkip();
  if (filesystem == nullptr) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  auto inputs = test_support::TempDir::Create();
  ASSERT_TRUE(inputs.has_value()) << inputs.error().message();
  // Trailing white space keeps the document valid and makes the new bundle
  // larger than the old one, so that an in-place write would fail half-way.
  auto larger = inputs->Write("larger.json", ReadTestdata("branch.json") + std::string(12000, ' '));
  ASSERT_TRUE(larger.has_value());

  const std::string dir = filesystem->Path("session");
  const auto start = RunEval({"session", "start", "--session-dir", dir, "branch.json"});
  ASSERT_EQ(start.exit_code, 0) << start.err;
  const SessionFiles before = ReadSession(*filesystem);
  Apply(GetParam(), *filesystem);

  const auto again = RunEval({"session", "start", "--session-dir", dir, *larger});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find(ReasonOf(GetParam())), std::string::npos) << again.err;
  ExpectUnchanged(ReadSession(*filesystem), before);

  if (GetParam() == Fault::kFull) {
    std::filesystem::remove(filesystem->Path("filler"));
    const auto step = RunEval({"session", "step", "--session-dir", dir, "1"});
    EXPECT_EQ(step.exit_code, 0) << step.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, TalewickResourceFaultTest,
                         ::testing::Values(Fault::kFull, Fault::kReadOnly),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return info.param == Fault::kFull ? "FullDisk" : "ReadOnly";
                         });

}  // namespace
}  // namespace talewick_e2e

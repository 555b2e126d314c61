// Receipts and traces left by real play runs, however the run ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e.h"
#include "support/strings.h"
#include "temp_dir.h"

namespace talewick_e2e {
namespace {

using test_support::TempDir;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Sorted, because a directory iterator gives its entries in no fixed order.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The result of one run together with the full text of both files it left.
struct Outputs {
  test_support::ProgramRun run;
  std::string receipt;
  std::string trace;
};

// Plays with both records switched on and checks what holds for them however the run ended. The
// directory must contain nothing else, as it is listed in full below.
Outputs PlayWithRecords(const TempDir& temp, std::vector<std::string> arguments,
                        const std::string& input) {
  const std::string receipt = temp.Path("receipt.json");
  const std::string trace = temp.Path("trace.json");
  std::vector<std::string> full = {"play", "--receipt", receipt, "--trace", trace};
  full.insert(full.end(), arguments.begin(), arguments.end());
  // The values in braces are evaluated from left to right, so the run is over before either file
  // is read.
  Outputs outputs{RunEval(full, input), MustRead(receipt), MustRead(trace)};
  // Both files are private, end with one newline, and no temporary is left.
  for (const std::string& path : {receipt, trace}) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, and 0600 lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
  EXPECT_TRUE(outputs.receipt.ends_with("}\n"));
  EXPECT_TRUE(outputs.trace.ends_with("}\n"));
  // The list would also show a leftover temporary, which is created beside its target under a name
  // like .receipt.json.tmp-*.
  EXPECT_EQ(Entries(temp.path()), (std::vector<std::string>{"receipt.json", "trace.json"}));
  return outputs;
}

TEST(ReceiptTest, RunThatFailsWhileLoadingStillLeavesBothFiles) {
  const TempDir temp = MustTempDir();
  const Outputs out = PlayWithRecords(temp, {"missing.json"}, "");
  EXPECT_EQ(out.run.exit_code, 1);
  EXPECT_TRUE(out.run.err.starts_with("error: ")) << out.run.err;
  // The lists are compared as exact text because empty ones are not all written alike: a failed
  // load gives [] for transitions and choices, while a finished run without any gives null. The
  // seed is 42 although no --seed was passed.
  EXPECT_TRUE(Contains(out.receipt,
                       "  \"acceptance\": \"ad_hoc\",\n"
                       "  \"seed\": 42,\n"
                       "  \"visited_episode_ids\": null,\n"
                       "  \"transitions\": [],\n"
                       "  \"choices\": [],\n"
                       "  \"terminal\": {\n"
                       "    \"status\": \"failed\"\n"
                       "  },\n"
                       "  \"final_stats\": {\n"
                       "    \"san\": 0,\n"))
      << out.receipt;
  EXPECT_TRUE(Contains(out.trace, "\"events\": null,")) << out.trace;
  EXPECT_TRUE(Contains(out.trace, "\"preparation_ms\": 0,")) << out.trace;
}

TEST(ReceiptTest, CompletedPathsAndTheirAcceptance) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    std::vector<std::string> receipt_parts;
  };
  // Each part is a piece of the receipt, not the whole. Acceptance becomes LOCAL_CONTINUITY_PASS
  // only in the case that crosses from ep:1 to ep:2 and completes. A single episode, or a stop
  // after the first, stays ad_hoc even though its exit status is 0.
  const Case cases[] = {
      {"one episode without choices",
       {"ep2.json"},
       "",
       {"\"acceptance\": \"ad_hoc\"", "\"transitions\": null,", "\"choices\": null,",
        "\"status\": \"completed\",\n    \"episode_id\": \"ep:2\",\n    \"end_type\": "
        "\"complete\"\n"}},
      {"a gate crossed to completion",
       {"--episode", "ep2.json", "branch.json"},
       "leap\naccept\n\n",
       {"\"acceptance\": \"LOCAL_CONTINUITY_PASS\"",
        "\"visited_episode_ids\": [\n    \"ep:1\",\n    \"ep:2\"\n  ],",
        "\"transitions\": [\n    {\n      \"from\": \"ep:1\",\n      \"to\": \"ep:2\"\n    }\n  ],",
        "\"option_id\": \"leap\""}},
      {"a stop after the first episode is no continuity pass",
       {"--stop-after-episode", "ep:1", "--episode", "ep2.json", "branch.json"},
       "leap\n\n\n",
       {"\"acceptance\": \"ad_hoc\"", "\"status\": \"slice_completed\"", "\"next\": \"ep:2\""}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case gets a new directory, so no receipt from the case before can satisfy the checks.
    const TempDir temp = MustTempDir();
    const Outputs out = PlayWithRecords(temp, test.arguments, test.input);
    EXPECT_EQ(out.run.exit_code, 0) << out.run.err;
    for (const std::string& part : test.receipt_parts) {
      EXPECT_TRUE(Contains(out.receipt, part)) << part << "\n" << out.receipt;
    }
    EXPECT_TRUE(Contains(out.trace, "\"content_boundary\": \"experienced_path_only\""));
  }
}

TEST(ReceiptTest, QuitIsAbortedAndTheTraceShowsTheStoppedAction) {
  const TempDir temp = MustTempDir();
  // Two refused answers come first, then " q ", which is trimmed and quits.
  const Outputs out = PlayWithRecords(temp, {"branch.json"}, "9\nnope\n q \n");
  EXPECT_EQ(out.run.exit_code, 1);
  EXPECT_EQ(out.run.err, "error: playthrough stopped by player\n");
  EXPECT_TRUE(Contains(out.receipt, "\"status\": \"aborted\""));
  EXPECT_TRUE(Contains(out.trace, "\"status\": \"aborted\""));
  // Quitting counts as an accepted input that also stops the play, so it is not among the rejected
  // ones.
  EXPECT_TRUE(Contains(out.trace,
                       "          \"input\": \"q\",\n"
                       "          \"accepted\": true,\n"
                       "          \"stopped\": true,\n"))
      << out.trace;
  EXPECT_TRUE(Contains(out.trace,
                       "          \"input\": \"9\",\n"
                       "          \"accepted\": false,\n"
                       "          \"error\": \"option \\\"9\\\" is not visible here\",\n"))
      << out.trace;
  // All three inputs belong to one moment, because a refused answer asks again at the same prompt:
  // 9 and nope are rejected, q is not.
  EXPECT_TRUE(
      Contains(out.trace, "\"moments\": 1,\n    \"inputs\": 3,\n    \"rejected_inputs\": 2,"))
      << out.trace;
  // The trace never carries a media address, only that one was there.
  EXPECT_FALSE(Contains(out.trace, "cdn.example"));
  EXPECT_TRUE(Contains(out.trace, "\"preview_url_available\": true"));
}

TEST(ReceiptTest, WriteFailureIsReportedAfterAFinePlayAndTheTraceIsStillWritten) {
  const TempDir temp = MustTempDir();
  // The directory "missing" is never created, so the temporary file beside the receipt cannot be
  // made.
  const std::string receipt = temp.Path("missing/receipt.json");
  const std::string trace = temp.Path("trace.json");
  const auto run =
      RunEval({"play", "--receipt", receipt, "--trace", trace, "branch.json"}, "wait\n\n");
  EXPECT_EQ(run.exit_code, 1);
  // The play itself went well, so the failed write alone turns the exit status into 1.
  EXPECT_EQ(run.err, "error: write receipt: createtemp " +
                         temp.Path("missing/.receipt.json.tmp-*") +
                         ": no such file or directory\n");
  // The trace tells how the play ended, so it says completed in spite of the lost receipt.
  EXPECT_TRUE(Contains(MustRead(trace), "\"status\": \"completed\""));
  EXPECT_EQ(Entries(temp.path()), std::vector<std::string>{"trace.json"});
}

TEST(ReceiptTest, BothWritesFailingAfterAnAbortAreAllReportedInOrder) {
  const TempDir temp = MustTempDir();
  // The empty input ends the play at its first prompt, and both records point into a directory
  // that does not exist, which gives three errors in one run.
  const auto run = RunEval({"play", "--receipt", temp.Path("no/r.json"), "--trace",
                            temp.Path("no/t.json"), "branch.json"},
                           "");
  EXPECT_EQ(run.exit_code, 1);
  // The play's own error comes first, then the receipt, then the trace. Only the first line
  // carries the "error: " prefix.
  EXPECT_EQ(run.err,
            "error: input closed before the story ended\n"
            "write receipt: createtemp " +
                temp.Path("no/.r.json.tmp-*") +
                ": no such file or directory\n"
                "write trace: createtemp " +
                temp.Path("no/.t.json.tmp-*") + ": no such file or directory\n");
}

TEST(ReceiptTest, ExistingReceiptIsReplacedWhole) {
  const TempDir temp = MustTempDir();
  // The old content is long, so writing over it in place without shortening the file would leave a
  // tail of x behind the new text.
  auto old = temp.Write("receipt.json", std::string(100000, 'x'));
  ASSERT_TRUE(old);
  const auto run = RunEval({"play", "--receipt", *old, "ep2.json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string receipt = MustRead(*old);
  // The start shows that the new receipt was written, and the next check that nothing of the old
  // one is left.
  EXPECT_TRUE(receipt.starts_with("{\n  \"schema_version\": 1,\n"));
  EXPECT_FALSE(Contains(receipt, "xxxx"));
}

}  // namespace
}  // namespace talewick_e2e

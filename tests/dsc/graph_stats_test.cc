// End-to-end tests of dsc graph and dsc stats on the sample and on small
// fixtures whose expected output sits beside them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

using test_support::ProgramRun;
using test_support::ReadFileBytes;
using test_support::RunProgram;

const std::string kFixtures = DSC_FIXTURES;
const std::string kExamples = DSC_EXAMPLES;

std::string Fixture(const std::string& name) { return kFixtures + "/" + name; }

// Records a failure and returns empty text instead of leaving the test, because a fatal assertion
// cannot be used in a function that returns a value.
std::string MustRead(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  EXPECT_TRUE(bytes.has_value()) << path;
  return bytes ? *bytes : "";
}

// On failure it returns exit code -1, so a caller's own check of the exit code fails as well. The
// input is handed to the program as standard input.
ProgramRun MustRun(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input = "") {
  auto run = RunProgram(program, args, input);
  EXPECT_TRUE(run.has_value()) << (run ? "" : run.error().message());
  return run ? *run : ProgramRun{-1, "", ""};
}

ProgramRun Dsc(const std::vector<std::string>& args) { return MustRun(DSC_PATH, args); }

// Graphviz is installed by the install script; without it the rendering
// checks cannot run.
std::string GraphvizDot() {
  // Takes the first path that this user may execute. An empty result means neither is usable, and
  // callers test for that before rendering.
  for (const char* path : {"/usr/bin/dot", "/usr/local/bin/dot"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

// Feeds the graph to Graphviz on standard input and returns the SVG. It needs a non-empty path
// from GraphvizDot, so callers check that first. Its own expectations make malformed or merely
// doubtful dot text fail the calling test.
std::string RenderSvg(const std::string& dotText) {
  const std::string dot = GraphvizDot();
  const ProgramRun run = MustRun(dot, {"-Tsvg"}, dotText);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no warnings either
  return run.out;
}

TEST(DscGraphTest, SampleHasItsEpisodesGatesAndEndings) {
  const ProgramRun run = Dsc({"graph", kExamples, "--format", "json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The quotes and the comma are part of each text, so a longer id that merely begins the same way
  // does not match.
  for (const char* expected : {
           R"("id": "episode:lighthouse:01",)",
           R"("id": "episode:lighthouse:02",)",
           R"("id": "episode:lighthouse:03",)",
           R"("id": "end:bad_ending",)",
           R"("id": "end:complete",)",
       }) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected;
  }
  EXPECT_NE(run.out.find("\"start\": true"), std::string::npos);
  // Cuts the output down to the part from "edges" on, so that matches cannot come from the list of
  // nodes before it.
  const std::string edges = run.out.substr(run.out.find("\"edges\""));
  for (const char* expected : {
           "\"from\": \"episode:lighthouse:01\",\n      \"to\": \"episode:lighthouse:02\",\n"
           "      \"kind\": \"route\",\n      \"label\": \"\"",
           "\"from\": \"episode:lighthouse:02\",\n      \"to\": \"episode:lighthouse:03\",\n"
           "      \"kind\": \"route\",\n      \"label\": \"TRUST \\u003e= 2\"",
           "\"from\": \"episode:lighthouse:02\",\n      \"to\": \"end:bad_ending\",\n"
           "      \"kind\": \"else\",\n      \"label\": \"else\"",
           "\"from\": \"episode:lighthouse:03\",\n      \"to\": \"end:complete\",",
       }) {
    EXPECT_NE(edges.find(expected), std::string::npos) << expected;
  }
}

TEST(DscGraphTest, GraphvizRendersTheSampleAtBothLevels) {
  if (GraphvizDot().empty()) GTEST_SKIP() << "graphviz is not installed";
  for (const char* level : {"episodes", "choices"}) {
    const ProgramRun run = Dsc({"graph", kExamples, "--level", level});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Looking for titles in the SVG shows that they survived both the dot output and Graphviz, not
    // just that rendering succeeded.
    const std::string svg = RenderSvg(run.out);
    EXPECT_NE(svg.find(">Arrival</text>"), std::string::npos) << level;
    EXPECT_NE(svg.find(">bad_ending</text>"), std::string::npos) << level;
  }
}

TEST(DscGraphTest, TitlesFullOfSpecialCharactersRender) {
  if (GraphvizDot().empty()) GTEST_SKIP() << "graphviz is not installed";
  const ProgramRun run = Dsc({"graph", Fixture("graph/marks.json"), "--level", "choices"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string svg = RenderSvg(run.out);
  // SVG is XML, so quotes, angle brackets and ampersands from the story come back as entities,
  // such as &quot; for a quotation mark.
  EXPECT_NE(svg.find(">Quotes &quot;here&quot;</text>"), std::string::npos) << svg;
  // After C++ escaping, the four backslashes stand for two in the SVG.
  EXPECT_NE(svg.find("line two &lt;b&gt; &amp; \\\\ #1; \u706F\u53F0</text>"), std::string::npos);
  EXPECT_NE(svg.find(">bold: Jump &lt;now&gt; &amp; fly</text>"), std::string::npos);
  EXPECT_NE(svg.find(">COURAGE &gt;= 3 &amp;&amp; SEEN_LIGHT</text>"), std::string::npos);
}

TEST(DscGraphTest, OutputMatchesGoldenFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string golden;
  };
  // Takes the story both as .json and as .ds. The last two cases give no --format and expect dot,
  // which is therefore the default.
  const Case cases[] = {
      {{"graph", Fixture("graph/marks.json"), "--format", "mermaid"}, "graph/marks.mmd"},
      {{"graph", Fixture("graph/marks.ds"), "--format", "mermaid", "--level", "choices"},
       "graph/marks-choices.mmd"},
      {{"graph", Fixture("graph/marks.ds"), "--level", "choices"}, "graph/marks-choices.dot"},
      {{"graph", Fixture("graph/marks.ds"), "--coverage", Fixture("graph/coverage.json")},
       "graph/marks-coverage.dot"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Dsc(c.args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, MustRead(Fixture(c.golden))) << c.golden;
  }
}

TEST(DscGraphTest, WritesToAFileWithOutput) {
  auto dir = test_support::TempDir::Create();
  ASSERT_TRUE(dir);
  const std::string out = dir->Path("story.mmd");
  const ProgramRun run =
      Dsc({"graph", Fixture("graph/marks.json"), "--format", "mermaid", "-o", out});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // The notice goes to standard error, so standard output stays empty when the graph goes to a
  // file.
  EXPECT_EQ(run.err, "wrote " + out + "\n");
  // Compared with the golden file that the test above uses for standard output, so -o must not
  // change a byte.
  EXPECT_EQ(MustRead(out), MustRead(Fixture("graph/marks.mmd")));
}

// The explorer's report of the sample shades the graph: random runs count
// every episode, move and ending; an exhaustive search marks nothing as never
// reached, since every branch of the sample is reachable.
TEST(DscGraphTest, CoverageComesFromAnExplorerReport) {
  auto dir = test_support::TempDir::Create();
  ASSERT_TRUE(dir);
  const std::string report = dir->Path("report.json");
  // Both modes write to the same report path, so the second run has to replace the first report
  // before the graph reads it.
  for (const char* mode : {"random", "exhaustive"}) {
    SCOPED_TRACE(mode);
    const ProgramRun explored =
        MustRun(TALEWICK_EVAL_PATH,
                {"explore", "--mode", mode, "--runs", "100", "--dsc", DSC_PATH, "--report", report,
                 "--episode", kExamples + "/02_storm.ds", "--episode", kExamples + "/03_letter.ds",
                 kExamples + "/01_arrival.ds"});
    ASSERT_EQ(explored.exit_code, 0) << explored.err;
    const ProgramRun graph = Dsc({"graph", kExamples, "--coverage", report, "--level", "choices"});
    ASSERT_EQ(graph.exit_code, 0) << graph.err;
    EXPECT_EQ(graph.out.find("never reached"), std::string::npos) << graph.out;
    if (std::string(mode) == "random") {
      // The counts follow from --runs 100: each run is expected to enter the first episode once
      // and to move on to the second once, giving 100 for the node and 100 for the edge.
      EXPECT_NE(graph.out.find("label=\"lighthouse:01\\nArrival\\n(100 times)\""),
                std::string::npos)
          << graph.out;
      EXPECT_NE(
          graph.out.find("\"episode:lighthouse:01\" -> \"episode:lighthouse:02\" [label=\"100\"]"),
          std::string::npos);
    }
    // The returned SVG is not needed; the expectations inside RenderSvg are the check.
    if (!GraphvizDot().empty()) RenderSvg(graph.out);
  }
}

TEST(DscStatsTest, HandCountedFixtureInEveryFormat) {
  for (const char* format : {"text", "json", "csv"}) {
    const ProgramRun run = Dsc({"stats", Fixture("stats/story.ds"), "--format", format});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The format is part of the golden file's name, so "csv" is compared with
    // stats/story.csv.golden.
    EXPECT_EQ(run.out, MustRead(Fixture(std::string("stats/story.") + format + ".golden")))
        << format;
  }
}

// The sums of the CSV rows are the totals that text and JSON print.
TEST(DscStatsTest, TotalsAgreeAcrossFormats) {
  const ProgramRun csv = Dsc({"stats", kExamples, "--format", "csv"});
  const ProgramRun json = Dsc({"stats", kExamples, "--format", "json"});
  const ProgramRun text = Dsc({"stats", kExamples});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  long long words = 0, characters = 0;
  // Starts after the header row, whose fields are not numbers.
  std::size_t line = csv.out.find('\n') + 1;
  while (line < csv.out.size()) {
    const std::size_t end = csv.out.find('\n', line);
    std::vector<std::string> fields;
    std::string field;
    // Splits at each comma and drops the \r of a CRLF ending, so "a,b,c,d,12,e,70,f\r" gives eight
    // fields, with 12 at index 4 and 70 at index 6.
    for (char c : csv.out.substr(line, end - line)) {
      if (c == ',') {
        fields.push_back(field);
        field.clear();
      } else if (c != '\r') {
        field += c;
      }
    }
    // No comma follows the last field, so it is added after the loop.
    fields.push_back(field);
    // Must come before the fields are indexed. Quoting is not interpreted, so a comma inside a
    // value would give more than eight fields and stop the test here.
    ASSERT_EQ(fields.size(), 8u);
    words += std::stoll(fields[4]);
    characters += std::stoll(fields[6]);
    line = end + 1;
  }
  // Without this, empty tables would agree with one another at zero.
  EXPECT_GT(words, 0);
  // Keeps the text up to the first closing brace, where the overall totals are expected, so that
  // the figures of a single episode further down cannot match instead.
  const std::string total = json.out.substr(0, json.out.find('}'));
  EXPECT_NE(total.find("\"words\": " + std::to_string(words) + ","), std::string::npos) << total;
  EXPECT_NE(total.find("\"characters\": " + std::to_string(characters) + ","), std::string::npos);
  // rfind with position 0 tests whether the text starts with this string.
  EXPECT_EQ(text.out.rfind("3 episodes, " + std::to_string(words) + " words, ", 0), 0u) << text.out;
}

TEST(DscGraphStatsTest, BadArgumentsAreClearErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string story = Fixture("stats/story.ds");
  // The last case gives a script as the coverage report. Its expected text stops after the path,
  // leaving the reason that follows open.
  const Case cases[] = {
      {{"graph"}, "error: graph requires a file, directory or story.json argument\n"},
      {{"stats"}, "error: stats requires a file, directory or story.json argument\n"},
      {{"graph", story, "--format", "png"},
       "error: flag --format must be dot, mermaid or json, not \"png\"\n"},
      {{"graph", story, "--level"}, "error: graph: flag --level needs a value\n"},
      {{"stats", story, "--colour"}, "error: stats: unknown flag \"--colour\"\n"},
      {{"stats", story, "--wpm", "0"},
       "error: flag --wpm must be a whole number from 1 to 100000, not \"0\"\n"},
      {{"stats", story, "--format", "xml"},
       "error: flag --format must be text, json or csv, not \"xml\"\n"},
      {{"graph", Fixture("graph/missing.json")},
       "error: open " + Fixture("graph/missing.json") + ": no such file or directory\n"},
      {{"graph", Fixture("graph/marks.ds"), "--coverage", story},
       "error: read coverage report " + story + ": "},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Dsc(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args.back();
    EXPECT_EQ(run.out, "");
    // Compares only as many bytes as the expected text has. substr stops at the end of a shorter
    // message, which then counts as a difference.
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
  }
}

}  // namespace

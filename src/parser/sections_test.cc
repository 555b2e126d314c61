#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/parser.h"
#include "parser/sample_source.h"
#include "parser/stream.h"
#include "parser/tree_dump.h"
#include "support/strings.h"

namespace parser {
namespace {

using support::Cat;

// Large enough for several sections.
constexpr std::size_t kSourceBytes = 400'000;

std::string spanText(const ast::Span& span) {
  return Cat(span.Line, ":", span.Col, "-", span.EndLine, ":", span.EndCol);
}

// Everything a parse gives that later stages read: the tree, where each
// top-level statement and the gate were written, or the error.
std::string outcomeOf(const support::Result<std::unique_ptr<ast::Episode>>& parsed) {
  if (!parsed) return "error: " + parsed.error().message();
  const ast::Episode& episode = **parsed;
  std::string text = DumpEpisode(episode) + "\nat " + spanText(episode.At);
  for (const auto& node : episode.Body) text += " " + spanText(node->At);
  if (episode.Gate) text += " gate " + spanText(episode.Gate->At);
  return text;
}

// The sample with text put in between two scenes, at the first one after
// the fraction of its bytes: where a top-level statement may stand.
std::string insertAt(std::string source, double fraction, std::string_view text) {
  const std::size_t at =
      source.find("\n// scene", static_cast<std::size_t>(source.size() * fraction));
  return source.insert(at + 1, text);
}

std::string replaceAll(std::string source, std::string_view from, std::string_view to) {
  for (std::size_t at = source.find(from); at != std::string::npos;
       at = source.find(from, at + to.size())) {
    source.replace(at, from.size(), to);
  }
  return source;
}

// Every line's leading blanks dropped: the statements inside blocks then
// begin at column 1 too.
std::string unindented(std::string source) {
  std::string out;
  bool line_start = true;
  for (const char c : source) {
    if (line_start && c == ' ') continue;
    line_start = c == '\n';
    out += c;
  }
  return out;
}

std::string repeated(std::string_view line, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

struct Case {
  const char* name;
  std::string source;
};

std::vector<Case> cases() {
  const std::string sample = GenerateSampleSource(kSourceBytes);
  const std::string header = "@episode main:01 \"T\" {\n";
  std::vector<Case> all = {
      {"valid", sample},
      {"error at the start", replaceAll(sample, "\"Generated Episode\"", "")},
      {"error at the end", sample.substr(0, sample.size() - 2)},
      {"crlf", replaceAll(sample, "\n", "\r\n")},
      {"invalid utf-8", replaceAll(sample, "Alice [smile]: Did", "Alice [smile]: \xff\xfe Did")},
      {"invalid utf-8 in names", replaceAll(sample, "@alice smile", "@ali\xff smile")},
      {"blocks unindented", unindented(sample)},
      {"one statement",
       header + "@phone {\n" + repeated("@text from mia: hi\n", kSourceBytes) + "}\n}\n"},
      {"one line", header + "NARRATOR: " + repeated("words ", kSourceBytes) + "\n}\n"},
      {"gate in the middle",
       insertAt(replaceAll(sample, "@gate {", "@if (x) {"), 0.5, "@gate {\n  @next main:02\n}\n")},
      {"second gate in the middle", insertAt(sample, 0.5, "@gate {\n  @next main:02\n}\n")},
      {"closed in the middle", insertAt(sample, 0.5, "}\nNARRATOR: never read\n")},
      {"unclosed block in the middle", insertAt(sample, 0.5, "@phone {\n")},
  };
  for (const double fraction : {0.125, 0.25, 1.0 / 3, 0.5, 0.75, 0.99}) {
    all.push_back({"error part way", insertAt(sample, fraction, "@bg {\n")});
  }
  return all;
}

TEST(SectionsTest, SameOutcomeAsTheWholeParseOnAnyNumberOfThreads) {
  for (const Case& each : cases()) {
    const std::string whole = outcomeOf(ParseSource(each.source));
    for (const unsigned threads : {2u, 3u, 8u}) {
      // Compared whole, named by case: the dumps run to megabytes.
      EXPECT_TRUE(outcomeOf(ParseSourceOnThreads(each.source, threads)) == whole)
          << each.name << " on " << threads << " threads";
    }
  }
}

// The episode the stream's sections make up, joined as the caller sees them
// (nodes moved out before the stream frees the section), or nothing when
// the stream stopped. Checks that each section's first unit is the sum of
// the units of those handed on before it.
std::optional<std::string> streamedOutcome(const std::string& source, unsigned threads) {
  BodyStream stream(source, threads);
  std::vector<std::int64_t> firsts(stream.Sections(), -1);
  auto episode = std::make_unique<ast::Episode>();
  std::int64_t units = 0;
  bool first_units_right = true;
  SectionWork work;
  work.check = [](const ast::Episode& section, std::int64_t& count) {
    count = static_cast<std::int64_t>(section.Body.size());
    return true;
  };
  work.prepare = [&](std::size_t index, ast::Episode&, std::int64_t first) {
    firsts[index] = first;
  };
  work.take = [&](std::size_t index, ast::Episode& section) {
    if (index == 0) {
      episode->BranchKey = section.BranchKey;
      episode->Title = section.Title;
      episode->At = section.At;
    }
    first_units_right = first_units_right && firsts[index] == units;
    units += static_cast<std::int64_t>(section.Body.size());
    std::move(section.Body.begin(), section.Body.end(), std::back_inserter(episode->Body));
    if (section.Gate) episode->Gate = std::move(section.Gate);
    return true;
  };
  if (!stream.Run(work)) return std::nullopt;
  EXPECT_TRUE(first_units_right);
  return outcomeOf(std::move(episode));
}

TEST(BodyStreamTest, HandsOnWhatTheWholeParseReadsOrStops) {
  for (const Case& each : cases()) {
    const auto whole = ParseSource(each.source);
    const std::string expected = outcomeOf(whole);
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      const std::optional<std::string> streamed = streamedOutcome(each.source, threads);
      if (whole) {
        ASSERT_TRUE(streamed.has_value()) << each.name << " on " << threads << " threads";
        EXPECT_TRUE(*streamed == expected) << each.name << " on " << threads << " threads";
      } else {
        EXPECT_FALSE(streamed.has_value()) << each.name << " on " << threads << " threads";
      }
    }
  }
}

TEST(BodyStreamTest, ALargeSourceNumbersItsLinesOnThreadsAsTheWholeParse) {
  // Large enough that the stream counts its line feeds on several threads;
  // smaller sources count them on the calling thread.
  constexpr std::size_t kCountedOnThreadsBytes = 5u << 20;
  const std::string source = GenerateSampleSource(kCountedOnThreadsBytes);
  const std::string expected = outcomeOf(ParseSource(source));
  for (const unsigned threads : {1u, 3u, 8u}) {
    const std::optional<std::string> streamed = streamedOutcome(source, threads);
    ASSERT_TRUE(streamed.has_value()) << threads << " threads";
    EXPECT_TRUE(*streamed == expected) << threads << " threads";
  }
}

TEST(BodyStreamTest, ACheckOrATakeThatSaysNoEndsTheStream) {
  const std::string source = GenerateSampleSource(kSourceBytes);
  for (const unsigned threads : {1u, 8u}) {
    for (const bool refuse_check : {true, false}) {
      BodyStream stream(source, threads);
      ASSERT_GT(stream.Sections(), 4u);
      std::size_t taken = 0;
      SectionWork work;
      work.check = [&](const ast::Episode& section, std::int64_t&) {
        return !refuse_check || section.BranchKey.empty();  // only the first has a heading
      };
      work.prepare = [](std::size_t, ast::Episode&, std::int64_t) {};
      work.take = [&](std::size_t, ast::Episode&) { return refuse_check || ++taken < 3; };
      EXPECT_FALSE(stream.Run(work)) << threads << " threads, check refusing " << refuse_check;
    }
  }
}

// What a callback lets out on any thread (memory running out) comes out of
// Run once every thread has stopped, whichever callback it was.
TEST(BodyStreamTest, AFailureOnAnyThreadComesOutOfRun) {
  const std::string source = GenerateSampleSource(kSourceBytes);
  for (const unsigned threads : {1u, 3u, 8u}) {
    for (const int failing : {0, 1, 2}) {
      BodyStream stream(source, threads);
      std::atomic<int> calls{0};
      // From the fifth call on: a section that the whole parse does not
      // read may be parsed and checked, and what it lets out is never used.
      auto fail_at_fifth = [&](int which) {
        if (which == failing && ++calls >= 5) throw std::bad_alloc();
      };
      SectionWork work;
      work.check = [&](const ast::Episode&, std::int64_t&) {
        fail_at_fifth(0);
        return true;
      };
      work.prepare = [&](std::size_t, ast::Episode&, std::int64_t) { fail_at_fifth(1); };
      work.take = [&](std::size_t, ast::Episode&) {
        fail_at_fifth(2);
        return true;
      };
      EXPECT_THROW((void)stream.Run(work), std::bad_alloc)
          << threads << " threads, callback " << failing;
    }
  }
}

TEST(BodyStreamTest, FindsTheGateOnALineOfItsOwn) {
  const std::string sample = GenerateSampleSource(kSourceBytes);
  const auto whole = ParseSource(sample);
  ASSERT_TRUE(whole);
  const std::optional<ast::GateBlock> found = BodyStream(sample, 2).FindGate();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(DumpGate(*found), DumpGate(*(*whole)->Gate));
  EXPECT_EQ(found->At, (*whole)->Gate->At);

  const std::string header = "@episode main:01 \"T\" {\n  NARRATOR: @gate\n";
  struct GateCase {
    const char* name;
    std::string source;
    bool found;
  };
  const GateCase gate_cases[] = {
      {"indented with a tab", header + "\t@gate {\n  @end complete\n}\n}\n", true},
      {"at the start of a line", header + "@gate {\n  @end complete\n}\n}\n", true},
      {"after a brace", header + "} @gate {\n  @end complete\n}\n}\n", false},
      {"another word", header + "@gateway {\n  @end complete\n}\n}\n", false},
      {"unparsable", header + "@gate @end\n}\n", false},
      {"none", header + "}\n", false},
  };
  for (const GateCase& each : gate_cases) {
    const std::optional<ast::GateBlock> gate = BodyStream(each.source, 1).FindGate();
    EXPECT_EQ(gate.has_value(), each.found) << each.name;
    if (gate && each.found) {
      EXPECT_EQ(gate->At.Line, 3) << each.name;
    }
  }
}

}  // namespace
}  // namespace parser

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser/parser.h"
#include "parser/sample_source.h"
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

}  // namespace
}  // namespace parser

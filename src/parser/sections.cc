// A large source's episode body parsed in sections side by side.
//
// No token spans a line feed, so from any line start the lexer reads the
// very tokens a lexer from the start of the file reads there. A section
// begins at a line whose first byte is "@", a guess that a top-level
// statement starts there. Each section parses top-level statements until
// one starts exactly where a later section begins; those it passes over
// are left unused. Following the sections from the first, each to the one
// where it stopped, gives the statements the whole parse reads, in order.
#include <algorithm>
#include <barrier>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

#include "parser/parser.h"
#include "parser/state.h"
#include "support/strings.h"
#include "support/thread_team.h"

namespace parser {
namespace {

// Below this many bytes a section is not worth a thread of its own: starting
// one costs about as much as parsing a few kilobytes.
constexpr std::size_t kMinSectionBytes = 64u << 10;

// Sections beyond this many gain little: the tree's memory, which every
// section fills at once, limits the pace (eight threads parse about three
// times as fast as one, BM_LexAndParse), and each holds room of its own.
constexpr std::size_t kMaxSections = 8;

// How far past its share of the bytes a section's first line is looked for;
// a source without such lines is parsed whole rather than searched to its end.
constexpr std::size_t kCutSearchBytes = 64u << 10;

// Byte offsets where the sections begin: 0, then the first line starting
// with "@" at or after each share of the bytes, rising.
std::vector<std::size_t> sectionOffsets(std::string_view source, std::size_t wanted) {
  std::vector<std::size_t> offsets{0};
  for (std::size_t share = 1; share < wanted; ++share) {
    const std::size_t from = std::max(offsets.back() + 1, source.size() / wanted * share);
    const std::size_t at = NextSectionStart(source, from, from + kCutSearchBytes);
    if (at != std::string_view::npos) offsets.push_back(at);
  }
  return offsets;
}

// What one section gave: section 0 the episode with its heading, the others
// an episode holding only the body statements and the gate they read.
struct Section {
  support::Result<std::unique_ptr<ast::Episode>> Parsed = support::Fail("not parsed");
  std::size_t Next = 0;  // the section that goes on where this one stopped
  std::exception_ptr Thrown;
};

}  // namespace

support::Result<std::unique_ptr<ast::Episode>> ParseSourceOnThreads(std::string_view utf8_bytes,
                                                                    unsigned threads) {
  const std::size_t wanted =
      std::min({std::size_t{threads}, utf8_bytes.size() / kMinSectionBytes, kMaxSections});
  if (wanted < 2) return ParseSource(utf8_bytes);
  const std::vector<std::size_t> offsets = sectionOffsets(utf8_bytes, wanted);
  const std::size_t count = offsets.size();
  if (count < 2) return ParseSource(utf8_bytes);

  // Line numbers: each section counts the line feeds of its own bytes, and
  // once all have, the first lines follow by adding them up.
  std::vector<std::int64_t> feeds(count);
  std::vector<std::int64_t> cut_lines(count - 1);  // cut_lines[k]: section k + 1's first line
  auto number = [&]() noexcept {
    std::int64_t line = 1;
    for (std::size_t k = 0; k + 1 < count; ++k) cut_lines[k] = line += feeds[k];
  };
  std::barrier counted(static_cast<std::ptrdiff_t>(count), number);

  std::vector<Section> sections(count);
  auto work = [&](std::size_t k) {
    const std::size_t end = k + 1 < count ? offsets[k + 1] : utf8_bytes.size();
    feeds[k] = static_cast<std::int64_t>(
        support::CountByte(utf8_bytes.substr(offsets[k], end - offsets[k]), '\n'));
    counted.arrive_and_wait();
    Section& section = sections[k];
    try {
      ParsedSection parsed = ParseSection(utf8_bytes, offsets[k], cut_lines, k);
      section.Parsed = std::move(parsed.Parsed);
      section.Next = parsed.Next;
    } catch (...) {
      section.Thrown = std::current_exception();
    }
  };
  if (!support::RunTogether(count, work)) return ParseSource(utf8_bytes);

  // The chain of sections the whole parse reads; any error, or a second
  // gate, is left to the whole parse to report.
  std::vector<std::size_t> chain;
  std::size_t statements = 0;
  std::size_t gates = 0;
  for (std::size_t k = 0; k < count; k = sections[k].Next) {
    if (sections[k].Thrown) std::rethrow_exception(sections[k].Thrown);
    if (!sections[k].Parsed) return ParseSource(utf8_bytes);
    chain.push_back(k);
    statements += (*sections[k].Parsed)->Body.size();
    if ((*sections[k].Parsed)->Gate) ++gates;
  }
  if (gates > 1) return ParseSource(utf8_bytes);

  std::unique_ptr<ast::Episode> episode = std::move(*sections[0].Parsed);
  episode->Body.reserve(statements);
  for (std::size_t k : chain) {
    if (k == 0) continue;
    ast::Episode& part = **sections[k].Parsed;
    std::move(part.Body.begin(), part.Body.end(), std::back_inserter(episode->Body));
    if (part.Gate) episode->Gate = std::move(part.Gate);
  }
  return episode;
}

std::size_t NextSectionStart(std::string_view utf8_bytes, std::size_t from, std::size_t limit) {
  limit = std::min(limit, utf8_bytes.size());
  std::size_t at = from - 1;  // a line feed just before from makes from a line start
  while (at < limit) {
    const void* feed = std::memchr(utf8_bytes.data() + at, '\n', limit - at);
    if (feed == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(feed) - utf8_bytes.data()) + 1;
    if (at < utf8_bytes.size() && utf8_bytes[at] == '@') return at;
  }
  return std::string_view::npos;
}

ParsedSection ParseSection(std::string_view utf8_bytes, std::size_t offset,
                           std::span<const std::int64_t> cut_lines, std::size_t index) {
  ParsedSection section;
  Parser::State state(index == 0 ? lexer::Lexer(utf8_bytes)
                                 : lexer::Lexer(utf8_bytes, offset, cut_lines[index - 1]));
  state.cuts = cut_lines;
  state.nextCut = index;  // the cut where section index + 1 begins
  if (index == 0) {
    section.Parsed = state.parse();
  } else {
    auto part = std::make_unique<ast::Episode>();
    if (support::Status parsed = state.parseBodyToBrace(*part); !parsed) {
      section.Parsed = support::Fail(std::move(parsed).error());
    } else {
      section.Parsed = std::move(part);
    }
  }
  section.Next = state.stopped ? state.nextCut + 1 : cut_lines.size() + 1;
  return section;
}

bool Parser::State::atCut() {
  while (nextCut < cuts.size() &&
         (cur.Line > cuts[nextCut] || (cur.Line == cuts[nextCut] && cur.Col > 1))) {
    ++nextCut;
  }
  stopped = nextCut < cuts.size() && cur.Line == cuts[nextCut];
  return stopped;
}

}  // namespace parser

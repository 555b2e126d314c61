// A large source's episode body parsed in sections on threads and handed
// on one section at a time, in source order, so that only the sections in
// flight are held at once rather than the whole tree. Every thread does
// whatever comes first: hand on the sections that are ready, prepare one,
// or parse the next; none waits on another to hand them on.
//
// Sections begin at lines whose first byte is "@" and are followed as the
// whole parse reads them (see sections.cc); a section that began inside a
// block is never handed on. Whatever the stream cannot settle (an error, a
// second gate, a section chain that does not reach the closing brace) ends
// it, and the caller parses the source whole: the stream never reports an
// error of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ast/ast.h"

namespace parser {

// What a stream does with each section it parses. A section handed on
// goes through check, prepare and take in that order; the first also holds
// the episode's heading, and any section holds the gate if it read it.
struct SectionWork {
  // On the thread that parsed the section, right after: whether it may be
  // handed on (false ends the stream once it is reached), and the units it
  // adds to the running count that prepare gets.
  std::function<bool(const ast::Episode& section, std::int64_t& units)> check;
  // On any thread, in any order, once the section is known to be read by
  // the whole parse: first is the sum of the units of the sections before.
  std::function<void(std::size_t index, ast::Episode& section, std::int64_t first)> prepare;
  // One section at a time, in source order, on any of the threads; false
  // ends the stream. The section is freed once take returns.
  std::function<bool(std::size_t index, ast::Episode& section)> take;
};

class BodyStream {
 public:
  // Plans the sections of utf8_bytes, which must outlive the stream, and
  // numbers their first lines, on up to threads threads.
  BodyStream(std::string_view utf8_bytes, unsigned threads);

  // The gate found without parsing the body: the last line whose first
  // non-blank bytes are "@gate", parsed as a gate from there. Empty when no
  // such line parses as one. Only the body's parse tells whether it is the
  // episode's gate: the section that reads the gate holds it with the same
  // span.
  [[nodiscard]] std::optional<ast::GateBlock> FindGate() const;

  // How many sections there are; the index given to prepare and take is
  // below it.
  std::size_t Sections() const { return offsets_.size(); }

  // Parses the sections, at most a few per thread ahead of the one taken,
  // and hands on those the whole parse reads. True when every section was
  // handed on up to the episode's closing brace, each parsing without an
  // error and passing check, at most one holding a gate, and every take
  // returned true: the sections then hold what ParseSource returns. What a thread
  // lets out is thrown again on the calling thread once all have stopped.
  // Serves one call.
  [[nodiscard]] bool Run(const SectionWork& work);

 private:
  std::string_view source_;
  unsigned threads_ = 1;
  std::vector<std::size_t> offsets_;  // where each section begins
  std::vector<std::int64_t> lines_;   // the line each section begins on
};

}  // namespace parser

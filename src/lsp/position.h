// Positions as the protocol counts them (0-based lines, UTF-16 code units)
// and as the front end counts them (1-based lines and columns in code
// points, every invalid byte one column).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ast/ast.h"

namespace lsp {

struct Position {
  std::int64_t Line = 0;
  std::int64_t Character = 0;
  bool operator==(const Position&) const = default;
};

struct Range {
  Position Start;
  Position End;
};

class LineIndex {
 public:
  // Keeps a view of text, which must outlive this object.
  explicit LineIndex(std::string_view text);

  [[nodiscard]] std::size_t LineCount() const { return starts_.size(); }
  // The bytes of a 0-based line without its line break; empty past the end.
  [[nodiscard]] std::string_view Line(std::int64_t line) const;

  // A front-end span as a protocol range.
  [[nodiscard]] Range ToRange(const ast::Span& span) const;
  [[nodiscard]] Position ToPosition(std::int64_t line, std::int64_t col) const;
  // The byte offset of a protocol position within its line (clamped to the line).
  [[nodiscard]] std::size_t ByteInLine(const Position& position) const;
  // The 1-based code point column of a protocol position.
  [[nodiscard]] std::int64_t ColumnOf(const Position& position) const;
  // The end of the text as a protocol position.
  [[nodiscard]] Position End() const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

}  // namespace lsp

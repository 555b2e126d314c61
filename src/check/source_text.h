// Finding the text of a span in a document's bytes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "ast/ast.h"

namespace check {

class SourceText {
 public:
  // Keeps a view of bytes, which must outlive this object.
  explicit SourceText(std::string_view bytes);

  // The bytes of span (empty when it lies outside the text). Columns count
  // code points as the lexer does: every invalid byte is one column.
  [[nodiscard]] std::string_view Slice(const ast::Span& span) const;

 private:
  // The byte offset of a line and column; a column past the end of its line
  // stops at the line feed.
  std::size_t offsetOf(std::int64_t line, std::int64_t col) const;

  std::string_view bytes_;
  std::vector<std::size_t> line_starts_;
};

}  // namespace check

/*
 * Maps line and column spans to byte ranges, using an index of line starts built once in the
 * constructor.
 */
#include "check/source_text.h"

#include "support/utf8.h"

namespace check {

SourceText::SourceText(std::string_view bytes) : bytes_(bytes) {
  line_starts_.push_back(0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') line_starts_.push_back(i + 1);
  }
}

std::size_t SourceText::offsetOf(std::int64_t line, std::int64_t col) const {
  // A line outside the text maps to the end of the text, so a span that begins there slices to
  // nothing.
  if (line < 1 || static_cast<std::size_t>(line) > line_starts_.size()) return bytes_.size();
  std::size_t offset = line_starts_[static_cast<std::size_t>(line - 1)];
  for (std::int64_t column = 1; column < col && offset < bytes_.size(); ++column) {
    if (bytes_[offset] == '\n') break;
    offset += support::DecodeRune(bytes_.substr(offset)).width;
  }
  return offset;
}

std::string_view SourceText::Slice(const ast::Span& span) const {
  if (!span.Known()) return {};
  const std::size_t begin = offsetOf(span.Line, span.Col);
  const std::size_t end = offsetOf(span.EndLine, span.EndCol);
  // Also guards the subtraction below, which would wrap around for a reversed span.
  if (end <= begin) return {};
  return bytes_.substr(begin, end - begin);
}

}  // namespace check

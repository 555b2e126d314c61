/*
 * Translates between the front end's columns and the protocol's UTF-16 units. The constructor
 * records once where each line starts; Line cuts a single line out of the text, and the
 * conversions decode that line from its beginning, so their cost grows with the line and not with
 * the document.
 */
#include "lsp/position.h"

#include "support/utf8.h"

namespace lsp {
namespace {

// Code units of a code point in UTF-16.
std::int64_t utf16Units(char32_t code_point) { return code_point >= 0x10000 ? 2 : 1; }

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
  // There is at least one line, even in an empty text. "ab\ncd" gives the starts 0 and 3, and a
  // final line feed opens an empty last line.
  starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts_.push_back(i + 1);
  }
}

std::string_view LineIndex::Line(std::int64_t line) const {
  if (line < 0 || static_cast<std::size_t>(line) >= starts_.size()) return {};
  const std::size_t start = starts_[static_cast<std::size_t>(line)];
  std::size_t end = static_cast<std::size_t>(line) + 1 < starts_.size()
                        ? starts_[static_cast<std::size_t>(line) + 1] - 1
                        : text_.size();
  // For "ab\r\ncd" the first line ends at 3 without its line feed, and at 2 once the carriage
  // return is dropped.
  if (end > start && text_[end - 1] == '\r') --end;
  return text_.substr(start, end - start);
}

Position LineIndex::ToPosition(std::int64_t line, std::int64_t col) const {
  Position position{line - 1, 0};
  std::string_view text = Line(line - 1);
  // Stops at the end of the line, so a column past it yields the line's end.
  for (std::int64_t column = 1; column < col && !text.empty(); ++column) {
    const support::DecodedRune rune = support::DecodeRune(text);
    position.Character += utf16Units(rune.code_point);
    text.remove_prefix(rune.width);
  }
  if (position.Line < 0) position = Position{};
  return position;
}

Range LineIndex::ToRange(const ast::Span& span) const {
  if (!span.Known()) return Range{};
  // A span without an end line becomes an empty range at its start.
  const std::int64_t endLine = span.EndLine > 0 ? span.EndLine : span.Line;
  const std::int64_t endCol = span.EndLine > 0 ? span.EndCol : span.Col;
  return Range{ToPosition(span.Line, span.Col), ToPosition(endLine, endCol)};
}

std::size_t LineIndex::ByteInLine(const Position& position) const {
  const std::string_view text = Line(position.Line);
  std::size_t offset = 0;
  std::int64_t units = 0;
  // A position between the two units of one code point moves past it: unit 1 of "😀" gives byte 4.
  // The loop relies on DecodeRune returning a width above 0.
  while (offset < text.size() && units < position.Character) {
    const support::DecodedRune rune = support::DecodeRune(text.substr(offset));
    units += utf16Units(rune.code_point);
    offset += rune.width;
  }
  return offset;
}

// Goes through the byte offset, then counts the code points before it, so it rounds and clamps
// just as ByteInLine does.
std::int64_t LineIndex::ColumnOf(const Position& position) const {
  const std::string_view text = Line(position.Line);
  const std::size_t bytes = ByteInLine(position);
  std::int64_t column = 1;
  for (std::size_t offset = 0; offset < bytes; ++column) {
    offset += support::DecodeRune(text.substr(offset)).width;
  }
  return column;
}

Position LineIndex::End() const {
  const auto last = static_cast<std::int64_t>(starts_.size()) - 1;
  std::int64_t units = 0;
  std::string_view text = Line(last);
  while (!text.empty()) {
    const support::DecodedRune rune = support::DecodeRune(text);
    units += utf16Units(rune.code_point);
    text.remove_prefix(rune.width);
  }
  return Position{last, units};
}

}  // namespace lsp

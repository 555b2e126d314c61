/*
 * Writes text as quoted source strings and tests whether a text is an identifier. Quoting works
 * byte by byte, while the identifier test decodes whole code points.
 */
#include "decompiler/source_text.h"

#include "support/unicode.h"
#include "support/utf8.h"

namespace decompiler {

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      // Skipping the LF makes the pair one space: "a\r\nb" becomes "a b".
      ++i;
    } else if (c == '\n') {
      out += ' ';
    } else if (c == '"') {
      out += '\'';
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string quote(std::string_view text) {
  std::string out;
  // No input byte grows, so the text plus two quotation marks fits.
  out.reserve(text.size() + 2);
  appendQuoted(out, text);
  return out;
}

bool isIdentifier(std::string_view text) {
  if (text.empty()) return false;
  bool first = true;
  while (!text.empty()) {
    const support::DecodedRune rune = support::DecodeRune(text);
    text.remove_prefix(rune.width);
    const char32_t c = rune.code_point;
    const bool accepted =
        support::IsLetter(c) || c == U'_' ||
        (!first && (support::IsDecimalDigit(c) || c == U'-' || c == U'/' || c == U':'));
    if (!accepted) return false;
    first = false;
  }
  return true;
}

}  // namespace decompiler

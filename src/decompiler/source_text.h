// Small text forms of the source language used by the decompiler.
#pragma once

#include <string>
#include <string_view>

namespace decompiler {

// A text as a double-quoted source string. The language has no escapes, so
// line breaks (CR LF, then LF) become spaces and double quotation marks
// become apostrophes; a lone CR stays.
[[nodiscard]] std::string quote(std::string_view text);
void appendQuoted(std::string& out, std::string_view text);

// True for a text the lexer reads as one identifier: a letter or "_", then
// letters, decimal digits, "-", "/", ":" or "_".
[[nodiscard]] bool isIdentifier(std::string_view text);

}  // namespace decompiler

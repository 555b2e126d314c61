// The fixed keyword tables and regular expressions of the fixer, built once
// and only read afterwards.
#pragma once

#include <re2/re2.h>

#include <span>
#include <string_view>

namespace fixer {

// Directive words; after "@" or "&" any other word names a character.
[[nodiscard]] bool isKnownKeyword(std::string_view lowered_word);

// Directives that open a block and so cannot take the concurrent "&" prefix.
[[nodiscard]] bool isBlockDirective(std::string_view lowered_word);

struct OldFormatKeyword {
  std::string_view directive;  // e.g. "@wait"
  std::string_view hint;       // what to write instead
};

// Deprecated directives with the replacement each error suggests.
[[nodiscard]] std::span<const OldFormatKeyword> oldFormatKeywords();

// The patterns are written for RE2's syntax with leftmost-first matching.
// They are compiled in Latin-1 mode so that "." and negated classes also
// match bytes that are not valid UTF-8: a line with a stray byte is repaired
// like any other. Every literal in them is ASCII, so the two encodings give
// the same matches on valid text.
struct Patterns {
  Patterns();
  Patterns(const Patterns&) = delete;
  Patterns& operator=(const Patterns&) = delete;

  RE2 allCapsColon;
  RE2 ifNoParens;
  RE2 atCheck;
  RE2 affectionChar;
  RE2 charLegacySuffix;
  RE2 phoneLegacy;
  RE2 musicLegacyPlay;
  RE2 musicLegacyFadeout;
  RE2 sfxLegacyPlay;
  RE2 pauseLegacyFor;
  RE2 ifStringLiteral;
  RE2 ifInfluence;
  RE2 cgBlockForm;
};

[[nodiscard]] const Patterns& patterns();

// The text after the leading characters that "\s" matches (tab, line feed,
// form feed, carriage return, space). A pattern "^\s*@word..." can only match
// when this starts with "@word", which lets callers skip most lines without
// running the engine.
[[nodiscard]] std::string_view skipPatternSpace(std::string_view line);

}  // namespace fixer

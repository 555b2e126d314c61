// UTF-8 decoding and encoding.
//
// Every byte that is not part of a well-formed UTF-8 sequence (stray
// continuation bytes, truncated or overlong sequences, surrogates, values
// above U+10FFFF) counts as one U+FFFD, so a source is always readable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct DecodedRune {
  char32_t code_point;  // U+FFFD for an invalid byte
  std::size_t width;    // bytes consumed, at least 1
  bool valid;           // false when the byte was invalid
};

// Decodes the code point at the start of text (which must not be empty).
DecodedRune DecodeRune(std::string_view text);

std::u32string DecodeUtf8(std::string_view text);

void AppendUtf8(std::string& out, char32_t code_point);

// Returns text with every invalid byte replaced by the UTF-8 form of U+FFFD.
std::string SanitizeUtf8(std::string_view text);

}  // namespace support

// Unicode character classes and simple case mapping, from utf8proc's tables.
#pragma once

#include <string>
#include <string_view>

namespace support {

bool IsLetter(char32_t code_point);        // general category L
bool IsDecimalDigit(char32_t code_point);  // general category Nd
bool IsPrintable(char32_t code_point);     // L, M, N, P, S and the ASCII space

char32_t ToUpper(char32_t code_point);
char32_t ToLower(char32_t code_point);

// Maps every code point of a UTF-8 text with the simple one-to-one mapping;
// invalid bytes become U+FFFD.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

// Case-insensitive comparison under simple case folding.
bool EqualFold(std::string_view left, std::string_view right);

}  // namespace support

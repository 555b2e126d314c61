// Small text helpers: concatenation of mixed values, trimming, splitting.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support {

namespace detail {
inline void AppendPiece(std::string& out, std::string_view piece) { out += piece; }
inline void AppendPiece(std::string& out, const char* piece) { out += piece; }
inline void AppendPiece(std::string& out, const std::string& piece) { out += piece; }
inline void AppendPiece(std::string& out, char piece) { out += piece; }
template <std::integral T>
requires(!std::same_as<T, char> && !std::same_as<T, bool>) void AppendPiece(std::string& out,
                                                                            T value) {
  out += std::to_string(value);
}
}  // namespace detail

// Cat("line ", 3, " col ", 4) == "line 3 col 4". The toolchain's messages are
// fixed texts with a few values spliced in, and GCC 12 has no std::format.
template <class... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string out;
  (detail::AppendPiece(out, pieces), ...);
  return out;
}

// Trims Unicode white space (tab, line feed, vertical tab, form feed,
// carriage return, space, U+0085, U+00A0 and the Unicode space separators).
std::string_view TrimSpace(std::string_view text);
std::string_view TrimLeftSpace(std::string_view text);
std::string_view TrimRightSpace(std::string_view text);

bool IsUnicodeSpace(char32_t code_point);

// The runs of text between Unicode white space, at most max_fields of them
// (the rest of the text is then not looked at); invalid bytes count as text.
std::vector<std::string_view> Fields(std::string_view text,
                                     std::size_t max_fields = std::string_view::npos);

// Splits on every occurrence of separator; an empty text gives one empty piece.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator);

std::string Join(const std::vector<std::string>& pieces, std::string_view separator);

}  // namespace support

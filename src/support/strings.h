// Small text helpers: concatenation of mixed values, trimming, splitting.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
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

// Copies size bytes (at most 16) as two words, one from each end (they
// overlap when size is not twice the word), with no loop and no call.
inline void CopyShortText(char* to, const char* from, std::size_t size) {
  const auto ends = [&]<class Word>(Word) {
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof(Word));
    std::memcpy(&last, from + size - sizeof(Word), sizeof(Word));
    std::memcpy(to, &first, sizeof(Word));
    std::memcpy(to + size - sizeof(Word), &last, sizeof(Word));
  };
  if (size >= sizeof(std::uint64_t)) {
    ends(std::uint64_t{});
  } else if (size >= sizeof(std::uint32_t)) {
    ends(std::uint32_t{});
  } else if (size >= sizeof(std::uint16_t)) {
    ends(std::uint16_t{});
  } else if (size == 1) {
    *to = *from;
  }
}

// The longest text CopyShortText copies.
inline constexpr std::size_t kShortTextBytes = 2 * sizeof(std::uint64_t);
}  // namespace detail

// out = text, for a text that is not part of out. Names, keywords and most
// other short texts fit in the room out has (an empty string holds 15
// bytes in place) and are copied inline, where assign calls into the
// library twice (to replace, then to copy the bytes): the parser sets most
// fields of a tree this way.
inline void SetText(std::string& out, std::string_view text) {
  if (text.size() > out.capacity()) {
    // Made at its exact size and moved in: assign would grow the room to
    // twice the old at least, as for a string that goes on growing.
    out = std::string(text);
    return;
  }
  if (text.size() > detail::kShortTextBytes) {
    out.assign(text);
    return;
  }
  // Within the capacity, so nothing is reallocated. The size passed to the
  // operation is not used: GCC 12's library passes the new capacity there
  // when it does reallocate.
  out.resize_and_overwrite(text.size(), [text](char* bytes, std::size_t) {
    detail::CopyShortText(bytes, text.data(), text.size());
    return text.size();
  });
}

// The pieces as Cat joins them, added to the end of out.
template <class... Pieces>
void Append(std::string& out, const Pieces&... pieces) {
  (detail::AppendPiece(out, pieces), ...);
}

// Cat("line ", 3, " col ", 4) == "line 3 col 4". The toolchain's messages are
// fixed texts with a few values spliced in, and GCC 12 has no std::format.
template <class... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string out;
  Append(out, pieces...);
  return out;
}

// How many times byte occurs in text: at several bytes a cycle, about
// eight times std::count's pace on a large source's line feeds.
std::size_t CountByte(std::string_view text, char byte);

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

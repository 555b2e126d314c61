/*
 * Answers character class and case questions for single code points, and builds whole-text mapping
 * and comparison on top of them. ASCII is mostly settled by plain range checks, and the rest goes
 * to utf8proc's tables. Text is read through DecodeRune, so invalid bytes take part as U+FFFD.
 */
#include "support/unicode.h"

#include <utf8proc.h>

#include "support/utf8.h"

namespace support {

namespace {

utf8proc_category_t CategoryOf(char32_t code_point) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(code_point));
}

// Applies map to each code point and encodes the result again. The output can differ in length
// from the input, as an invalid byte grows to three bytes, so the reserve is only a first guess.
template <class Map>
std::string MapText(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char first = static_cast<unsigned char>(text[i]);
    if (first < 0x80) {
      // The cast to one byte relies on map keeping ASCII within ASCII, as ToUpper and ToLower do.
      out += static_cast<char>(map(first));
      ++i;
      continue;
    }
    const DecodedRune rune = DecodeRune(text.substr(i));
    AppendUtf8(out, map(rune.code_point));
    i += rune.width;
  }
  return out;
}

}  // namespace

bool IsLetter(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z');
  }
  switch (CategoryOf(code_point)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool IsDecimalDigit(char32_t code_point) {
  if (code_point < 0x80) return code_point >= '0' && code_point <= '9';
  return CategoryOf(code_point) == UTF8PROC_CATEGORY_ND;
}

bool IsPrintable(char32_t code_point) {
  // The ASCII space belongs to a separator category that the switch leaves out, so other spaces
  // such as U+3000 count as unprintable.
  if (code_point == ' ') return true;
  switch (CategoryOf(code_point)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

char32_t ToUpper(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= 'a' && code_point <= 'z') ? code_point - 32 : code_point;
  }
  // U+00DF has no simple uppercase mapping in the Unicode database;
  // utf8proc maps it to U+1E9E, which would change names unexpectedly.
  if (code_point == 0xDF) return code_point;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(code_point)));
}

char32_t ToLower(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= 'A' && code_point <= 'Z') ? code_point + 32 : code_point;
  }
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(code_point)));
}

std::string ToUpper(std::string_view text) {
  // The lambda selects the code point overload, since the overloaded name alone would not let the
  // template deduce its type.
  return MapText(text, [](char32_t c) { return ToUpper(c); });
}

std::string ToLower(std::string_view text) {
  return MapText(text, [](char32_t c) { return ToLower(c); });
}

// Each side has its own index because matching letters may differ in encoded width. Two different
// invalid bytes compare equal, since both decode to U+FFFD.
bool EqualFold(std::string_view left, std::string_view right) {
  std::size_t i = 0, j = 0;
  while (i < left.size() && j < right.size()) {
    const DecodedRune a = DecodeRune(left.substr(i));
    const DecodedRune b = DecodeRune(right.substr(j));
    i += a.width;
    j += b.width;
    if (a.code_point == b.code_point) continue;
    if (ToLower(a.code_point) == ToLower(b.code_point)) continue;
    // Needed for letters that share only their uppercase form: the sigmas U+03C2 and U+03C3 are
    // both lowercase already, yet both map up to U+03A3.
    if (ToUpper(a.code_point) == ToUpper(b.code_point)) continue;
    return false;
  }
  // The loop stops when either text ends, so anything left over on one side means they differ.
  return i == left.size() && j == right.size();
}

}  // namespace support

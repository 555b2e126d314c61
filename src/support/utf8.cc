/*
 * Converts between UTF-8 and code points. DecodeRune is the one place that judges whether a
 * sequence is well formed, and DecodeUtf8 and SanitizeUtf8 loop over it, advancing by the width it
 * returns. ASCII bytes bypass it in both loops.
 */
#include "support/utf8.h"

#include "support/huge_pages.h"

namespace support {

DecodedRune DecodeRune(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {first, 1, true};
  // Width 1 makes the caller retry at the very next byte, so a valid character after a broken lead
  // byte is not swallowed.
  const DecodedRune invalid{kReplacementCharacter, 1, false};

  std::size_t width;
  char32_t code_point;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (first >= 0xC2 && first <= 0xDF) {
    width = 2;
    code_point = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    width = 3;
    code_point = first & 0x0F;
    if (first == 0xE0) low = 0xA0;   // overlong
    if (first == 0xED) high = 0x9F;  // surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    width = 4;
    code_point = first & 0x07;
    if (first == 0xF0) low = 0x90;   // overlong
    if (first == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return invalid;
  }
  // Checked before the loop, which would otherwise read past the end of text.
  if (text.size() < width) return invalid;
  for (std::size_t i = 1; i < width; ++i) {
    const unsigned char next = byte(i);
    if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return invalid;
    // Each continuation byte adds six bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {code_point, width, true};
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  // A code point takes at least one byte, so this is enough for the whole result and the buffer
  // advised on next is not reallocated.
  out.reserve(text.size());
  AdviseHugePages(out.data(), out.capacity() * sizeof(char32_t));
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char first = static_cast<unsigned char>(text[i]);
    if (first < 0x80) {
      out.push_back(first);
      ++i;
      continue;
    }
    const DecodedRune rune = DecodeRune(text.substr(i));
    out.push_back(rune.code_point);
    i += rune.width;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  // Surrogates and values above U+10FFFF have no UTF-8 form.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    code_point = kReplacementCharacter;
  }
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    // U+00E9 gives C3 here and A9 on the next line.
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  // May still grow, since an invalid byte becomes three.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    const DecodedRune rune = DecodeRune(text.substr(i));
    if (rune.valid) {
      // A valid sequence is copied byte for byte, with no need to encode it again.
      out.append(text.substr(i, rune.width));
    } else {
      AppendUtf8(out, kReplacementCharacter);
    }
    i += rune.width;
  }
  return out;
}

}  // namespace support

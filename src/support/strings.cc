/*
 * Scans text for bytes, white space and separators. Trimming and Fields decode one code point at a
 * time with DecodeRune and ask IsUnicodeSpace about it, so they agree on what white space is. The
 * views returned point into the caller's text, which must outlive them; Join builds a new string.
 */
#include "support/strings.h"

#include "support/utf8.h"

namespace support {

std::size_t CountByte(std::string_view text, char byte) {
  // Blocks of this many bytes are counted into one byte, which cannot
  // overflow, so the compiler can compare a vector of bytes at a time.
  constexpr std::size_t kBlockBytes = 255;
  std::size_t count = 0;
  std::size_t at = 0;
  // at never passes the size, so the subtraction cannot wrap: 600 bytes make two blocks and leave
  // 90 for the last loop.
  for (; text.size() - at >= kBlockBytes; at += kBlockBytes) {
    unsigned char block = 0;
    for (std::size_t each = 0; each < kBlockBytes; ++each) {
      block += static_cast<unsigned char>(text[at + each] == byte);
    }
    count += block;
  }
  for (; at < text.size(); ++at) count += static_cast<std::size_t>(text[at] == byte);
  return count;
}

bool IsUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view TrimLeftSpace(std::string_view text) {
  while (!text.empty()) {
    const DecodedRune rune = DecodeRune(text);
    if (!rune.valid || !IsUnicodeSpace(rune.code_point)) break;
    text.remove_prefix(rune.width);
  }
  return text;
}

std::string_view TrimRightSpace(std::string_view text) {
  while (!text.empty()) {
    // Step back to the start of the last code point.
    std::size_t start = text.size() - 1;
    // Three steps back at most, as UTF-8 uses up to four bytes: U+3000 (E3 80 80) takes two.
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const DecodedRune rune = DecodeRune(text.substr(start));
    // The code point must end where the text does: in 20 80 the space decodes with width 1, and
    // without this test the stray 80 would be cut in its place.
    if (!rune.valid || start + rune.width != text.size() || !IsUnicodeSpace(rune.code_point)) {
      break;
    }
    text.remove_suffix(rune.width);
  }
  return text;
}

std::string_view TrimSpace(std::string_view text) { return TrimRightSpace(TrimLeftSpace(text)); }

std::vector<std::string_view> Fields(std::string_view text, std::size_t max_fields) {
  std::vector<std::string_view> fields;
  // npos means that no field is open, so a second space in a row closes nothing and no empty field
  // arises.
  std::size_t start = std::string_view::npos;
  std::size_t position = 0;
  while (position < text.size() && fields.size() < max_fields) {
    const DecodedRune rune = DecodeRune(text.substr(position));
    const bool space = rune.valid && IsUnicodeSpace(rune.code_point);
    if (space && start != std::string_view::npos) {
      fields.push_back(text.substr(start, position - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = position;
    }
    position += rune.width;
  }
  if (start != std::string_view::npos && fields.size() < max_fields) {
    fields.push_back(text.substr(start));
  }
  return fields;
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  // find matches an empty separator right at start, which would then never advance, and the loop
  // would not end.
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t found = text.find(separator, start);
    if (found == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, found - start));
    // Adjacent separators give an empty piece: "a,,b" splits into "a", "" and "b".
    start = found + separator.size();
  }
}

std::string Join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

}  // namespace support

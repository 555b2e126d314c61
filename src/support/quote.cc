/*
 * Builds the quoted text one code point at a time: decode at i, step past it, then append the
 * character or its escape. Bytes that do not decode are escaped singly, so malformed UTF-8 still
 * gives a result.
 */
#include "support/quote.h"

#include "support/unicode.h"
#include "support/utf8.h"

namespace support {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes exactly that many digits, highest first, with leading zeros: 0x1b with 4 digits uses
// shifts 12, 8, 4 and 0 and gives 001b.
void AppendHex(std::string& out, char32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kHexDigits[(value >> shift) & 0xF];
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const DecodedRune rune = DecodeRune(text.substr(i));
    const char32_t c = rune.code_point;
    // Steps over one byte only, so that decoding starts afresh at the next byte and a good
    // character there is kept.
    if (!rune.valid) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[i]), 2);
      i += 1;
      continue;
    }
    // Must come before the switch, whose escape cases continue the loop directly.
    i += rune.width;
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      AppendHex(out, c, 2);
    } else if (IsPrintable(c)) {
      AppendUtf8(out, c);
    } else if (c < 0x10000) {
      out += "\\u";
      AppendHex(out, c, 4);
    } else {
      out += "\\U";
      AppendHex(out, c, 8);
    }
  }
  out += '"';
  return out;
}

}  // namespace support

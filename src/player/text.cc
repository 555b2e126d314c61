#include "player/text.h"

#include <algorithm>

#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace player {

namespace {

bool IsAsciiSpace(char c) { return support::IsUnicodeSpace(static_cast<unsigned char>(c)); }

}  // namespace

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Normal(std::string_view name) {
  if (!IsAscii(name)) return support::ToUpper(support::TrimSpace(name));
  // Names are nearly always ASCII, and are normalised at every choice and
  // check: bytes are trimmed and upper-cased without decoding, to the same
  // result as the rule for any text gives.
  std::size_t begin = 0;
  std::size_t end = name.size();
  while (begin < end && IsAsciiSpace(name[begin])) ++begin;
  while (end > begin && IsAsciiSpace(name[end - 1])) --end;
  std::string normal(name.substr(begin, end - begin));
  for (char& c : normal) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return normal;
}

std::string NormalAttribute(std::string_view name) { return Normal(name); }

}  // namespace player

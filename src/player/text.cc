#include "player/text.h"

#include <charconv>

#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace player {

std::string Normal(std::string_view name) { return support::ToUpper(support::TrimSpace(name)); }

std::string NormalAttr(std::string_view name) { return Normal(name); }

std::optional<std::int64_t> ParseDecimalInt(std::string_view text) {
  // from_chars accepts a minus sign but not a plus sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace player

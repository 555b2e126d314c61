/*
 * Reads single members out of a JSON object and answers with an empty or absent value where the
 * type does not fit, so callers need no error path.
 */
#include "decompiler/values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace decompiler {

std::string_view stringValue(const json::Value& object, std::string_view key) {
  const std::optional<json::Value> value = object.Find(key);
  if (!value) return {};
  if (value->IsString()) return value->AsString();
  if (value->IsNumber()) return value->NumberText();
  return {};
}

std::optional<std::int64_t> numberValue(const json::Value& object, std::string_view key) {
  const std::optional<json::Value> value = object.Find(key);
  if (!value || !value->IsNumber()) return std::nullopt;
  const std::string_view text = value->NumberText();
  const char* begin = text.data();
  const char* end = text.data() + text.size();

  std::int64_t integer = 0;
  // Parsing must reach the end of the text. "1.5" and "1e3" stop early, and an integer beyond 64
  // bits reports an error; all of these go on to the double path.
  if (const auto [stop, error] = std::from_chars(begin, end, integer);
      error == std::errc() && stop == end) {
    return integer;
  }
  // Only a number beyond the double range fails here; its sign decides.
  const support::Result<double> converted = value->GetDouble();
  const double real = converted ? *converted : (text.front() == '-' ? -HUGE_VAL : HUGE_VAL);
  // Integers beyond 64 bits have no exact form; the nearest bound stands in.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // The bounds are tested before the cast, because casting a double outside the 64-bit range is
  // undefined.
  if (real >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (real <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  // "-2.7" gives -2 and "1e3" gives 1000.
  return static_cast<std::int64_t>(std::trunc(real));
}

std::int64_t numberOrZero(const json::Value& object, std::string_view key) {
  return numberValue(object, key).value_or(0);
}

std::optional<json::Value> presentValue(const json::Value& object, std::string_view key) {
  std::optional<json::Value> value = object.Find(key);
  if (value && value->IsNull()) return std::nullopt;
  return value;
}

}  // namespace decompiler

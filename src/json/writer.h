// The project's JSON writer.
//
// Hand-written because its bytes are a contract: two-space indentation, one
// member or element per line, "[]" and "{}" for empty containers, integers in
// plain decimal, and these string escapes: \" \\ \n \r \t \b \f, other
// control characters as \u00XX, < > & as \u003c \u003e \u0026, U+2028 and
// U+2029 as \u2028 \u2029, invalid UTF-8 bytes as \ufffd, lowercase hex.
//
// Members are written in the order the caller gives; callers that write
// hash-map tables sort their keys first (SortedKeys helps).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"

namespace json {

class Writer {
 public:
  // indent: text per nesting level ("  "); empty writes compact JSON.
  explicit Writer(std::string indent = "  ") : indent_(std::move(indent)) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);  // must precede each member value

  void Null();
  void Bool(bool value);
  void Int(std::int64_t value);
  // Reals: integral values print as integers; others in the shortest form
  // that reads back to the same double (no exponent between 1e-6 and 1e21).
  void Double(double value);
  void String(std::string_view value);
  // Writes a number whose literal text is already known to be valid JSON.
  void NumberText(std::string_view text);

  // Writes a parsed value, members in their stored order.
  void Write(const Value& value);

  // The text written so far. Complete once every container is closed.
  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void BeforeValue();
  void NewLine();

  struct Level {
    bool is_object;
    bool empty = true;
  };
  std::string indent_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Appends text as a quoted JSON string with the escapes above.
void AppendQuoted(std::string& out, std::string_view text);

// Keys of a map-like container in ascending byte order.
template <class Map>
std::vector<std::string> SortedKeys(const Map& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace json

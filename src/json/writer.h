// The project's JSON writer.
//
// Hand-written because its bytes are a contract: two-space indentation, one
// member or element per line, "[]" and "{}" for empty containers, integers in
// plain decimal, and these string escapes: \" \\ \n \r \t \b \f, other
// control characters as \u00XX, < > & as \u003c \u003e \u0026, U+2028 and
// U+2029 as \u2028 \u2029, invalid UTF-8 bytes as \ufffd, lowercase hex.
//
// Members are written in the order the caller gives; callers that write
// hash-map tables sort their keys first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"

namespace json {

class Writer {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);  // must precede each member value

  void Null();
  void Bool(bool value);
  void Int(std::int64_t value);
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
  void StartEntry();  // the comma and line break before a member or element
  void NewLine();
  void Close(char bracket);

  std::string out_;
  // One entry per open container: true while it has no member or element.
  std::vector<bool> empty_levels_;
  bool after_key_ = false;
};

// Appends text as a quoted JSON string with the escapes above.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace json

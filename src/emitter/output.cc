/*
 * Builds indented JSON text in out_, two spaces per nesting level. The stack empty_ has one flag
 * per open container, true until its first member is written, and so drives both commas and
 * indentation. Inside an object, Key must come before each value, and every open needs a matching
 * close.
 */
#include "emitter/output.h"

#include <algorithm>
#include <charconv>

#include "json/writer.h"

namespace emitter {

namespace {

// Bytes that json::AppendQuoted writes other than as themselves.
constexpr bool needsEscape(unsigned char byte) {
  return byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\' || byte == '<' || byte == '>' ||
         byte == '&';
}

struct EscapeTable {
  bool escape[256];
  constexpr EscapeTable() : escape() {
    for (int byte = 0; byte < 256; ++byte) {
      escape[byte] = needsEscape(static_cast<unsigned char>(byte));
    }
  }
};
constexpr EscapeTable kEscapeTable;

}  // namespace

void Output::Reserve(std::size_t bytes) { out_.reserve(bytes); }

void Output::newLine() {
  const std::size_t width = 1 + 2 * empty_.size();
  // A line break and the indentation in one append; deeper levels are rare.
  if (width <= kIndentRun.size()) {
    out_.append(kIndentRun.data(), width);
  } else {
    out_ += '\n';
    out_.append(width - 1, ' ');
  }
}

// A value after a key stays on that key's line, since Key has already written the comma and line
// break. A top-level value gets neither.
void Output::beforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  newLine();
}

void Output::open(char bracket) {
  beforeValue();
  out_ += bracket;
  empty_.push_back(true);
}

void Output::close(char bracket) {
  const bool empty = empty_.back();
  empty_.pop_back();
  // Popping first puts the bracket at the outer level's indentation; an empty container closes on
  // the same line.
  if (!empty) newLine();
  out_ += bracket;
}

void Output::Key(std::string_view key) {
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  newLine();
  const std::size_t size = out_.size();
  // The 4 extra bytes are two quotes, a colon and a space. Key bytes are copied unescaped, so
  // callers must pass keys that need no escaping.
  out_.resize(size + key.size() + 4);
  char* cursor = out_.data() + size;
  *cursor++ = '"';
  cursor = std::copy(key.begin(), key.end(), cursor);
  *cursor++ = '"';
  *cursor++ = ':';
  *cursor = ' ';
  after_key_ = true;
}

void Output::String(std::string_view value) {
  beforeValue();
  for (const char c : value) {
    if (kEscapeTable.escape[static_cast<unsigned char>(c)]) {
      // Nothing of the value has been written yet, so the whole string can be handed over.
      json::AppendQuoted(out_, value);
      return;
    }
  }
  out_ += '"';
  out_ += value;
  out_ += '"';
}

void Output::Int(std::int64_t value) {
  beforeValue();
  // The longest int64 text is 20 characters with its sign, so the conversion always fits.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void Output::Null() {
  beforeValue();
  out_ += "null";
}

}  // namespace emitter

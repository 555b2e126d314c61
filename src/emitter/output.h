// The text buffer the emitter writes EpisodeJSON into.
//
// Produces exactly the layout of json::Writer (two-space indentation, one
// member or element per line, "[]" and "{}" when empty) and the bytes of
// json::AppendQuoted for every string, but is tuned for the emitter's one
// hot path: each call writes its separator, indentation, key and value in a
// single append, keys are fixed ASCII names written without escaping, and a
// string is copied in one piece unless json::AppendQuoted would change it.
// Tests check that its output reads back and rewrites through json::Writer
// unchanged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace emitter {

class Output {
 public:
  void BeginObject() { open('{'); }
  void EndObject() { close('}'); }
  void BeginArray() { open('['); }
  void EndArray() { close(']'); }

  // key must be plain ASCII that needs no escaping (every EpisodeJSON key is).
  void Key(std::string_view key) {
    append(key.size() + separatorBytes() + 4, [&](char* cursor) {
      cursor = writeKey(cursor, key);
      after_key_ = true;
      return cursor;
    });
  }
  void String(std::string_view value);
  void Int(std::int64_t value);
  void Null();

  // A member with a string value: Key(key) then String(value).
  void Member(std::string_view key, std::string_view value);
  // A member whose value is "%04d_%s" of number and tag (a step id): at least
  // four digits, more once the number needs them. tag is plain ASCII.
  void IdMember(std::string_view key, std::int64_t number, std::string_view tag);

  // Room for this many bytes; untouched capacity costs address space only.
  void Reserve(std::size_t bytes);

  std::string Take() {
    depth_ = 0;
    first_ = true;
    after_key_ = false;
    return std::move(out_);
  }

 private:
  // Appends at most `most` bytes: fill writes them from the cursor it is
  // given and returns the end of what it wrote.
  template <class Fill>
  void append(std::size_t most, Fill fill) {
    const std::size_t size = out_.size();
    out_.resize_and_overwrite(size + most, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(fill(data + size) - data);
    });
  }

  // Indentation up to this width is written as one fixed-size copy, which
  // may run past the indentation into room that later bytes overwrite.
  static constexpr std::size_t kIndentRun = 32;
  static constexpr char kSpaces[kIndentRun + 1] = "                                ";

  // The most bytes writeLineBreak can touch, and writeSeparator.
  std::size_t lineBreakBytes() const { return 1 + std::max(kIndentRun, 2 * depth_); }
  std::size_t separatorBytes() const { return 1 + lineBreakBytes(); }

  // What precedes a member or element: a comma after an earlier one, then a
  // line break and the indentation of the current level.
  char* writeSeparator(char* cursor) {
    if (!first_) *cursor++ = ',';
    first_ = false;
    return writeLineBreak(cursor);
  }

  char* writeLineBreak(char* cursor) const {
    *cursor++ = '\n';
    const std::size_t width = 2 * depth_;
    if (width <= kIndentRun) {
      std::memcpy(cursor, kSpaces, kIndentRun);
    } else {
      std::memset(cursor, ' ', width);
    }
    return cursor + width;
  }

  char* writeKey(char* cursor, std::string_view key) {
    cursor = writeSeparator(cursor);
    *cursor++ = '"';
    std::memcpy(cursor, key.data(), key.size());
    cursor += key.size();
    *cursor++ = '"';
    *cursor++ = ':';
    *cursor++ = ' ';
    return cursor;
  }

  // The separator before a value, unless it follows its key.
  std::size_t valuePrefixBytes() const { return after_key_ || depth_ == 0 ? 0 : separatorBytes(); }
  char* writeValuePrefix(char* cursor) {
    if (after_key_) {
      after_key_ = false;
      return cursor;
    }
    if (depth_ == 0) return cursor;
    return writeSeparator(cursor);
  }

  void open(char bracket);
  void close(char bracket);
  void quoteSlowly(std::string_view value);

  std::string out_;
  // Open containers. Only the innermost one's state is kept: once a
  // container closes, the one around it holds at least that member.
  std::size_t depth_ = 0;
  // True until the innermost open container has its first member or element.
  bool first_ = true;
  bool after_key_ = false;
};

}  // namespace emitter

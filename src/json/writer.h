// The project's JSON writer, used for every JSON file the programs write.
//
// Hand-written because its bytes are a contract: two-space indentation, one
// member or element per line, "[]" and "{}" for empty containers, integers in
// plain decimal, and these string escapes (keys and values alike): \" \\ \n
// \r \t \b \f, other control characters as \u00XX, < > & as \u003c \u003e
// \u0026, U+2028 and U+2029 as \u2028 \u2029, invalid UTF-8 bytes as \ufffd,
// lowercase hex.
//
// It is tuned for the emitter's hot path: each call writes its separator,
// indentation, key and value in a single append, and a string is copied in
// one piece unless an escape applies.
//
// Members are written in the order the caller gives; callers that write
// hash-map tables sort their keys first.
//
// The text is kept whole by default; with StreamTo it goes to a Sink in
// pieces as it is written, so that a long document never has to be held.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "json/reader.h"

namespace json {

// A member name. A name written as a literal is checked as the program is
// built, so that writing it is one plain copy; other text is checked when
// the name is made and escaped where it needs to be.
class Name {
 public:
  template <std::size_t N>
  consteval Name(const char (&text)[N])
      : data_(text), sizeAndPlain_(pack(N - 1, isPlain(std::string_view(text, N - 1)))) {}
  Name(std::string_view text);
  Name(const std::string& text) : Name(std::string_view(text)) {}

  constexpr std::string_view text() const { return std::string_view(data_, sizeAndPlain_ >> 1); }
  // True when the name is written between its quotes unchanged.
  constexpr bool plain() const { return (sizeAndPlain_ & 1) != 0; }

 private:
  // Printable ASCII other than the characters that are escaped; anything
  // else takes the escaping path.
  static constexpr bool isPlain(std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\' || byte == '<' ||
          byte == '>' || byte == '&') {
        return false;
      }
    }
    return true;
  }

  static constexpr std::size_t pack(std::size_t size, bool plain) {
    return size << 1 | (plain ? 1 : 0);
  }

  // Sixteen bytes, so that a name is passed in two registers. The size and
  // the flag share a word by hand: clang 14 (the fuzzing build) crashes on
  // a consteval constructor that fills bit-fields.
  const char* data_;
  std::size_t sizeAndPlain_;
};

// True when AppendQuoted (below) copies text unchanged between its quotes:
// no ASCII byte that needs an escape, valid UTF-8, and neither U+2028 nor
// U+2029.
bool CopiesVerbatim(std::string_view text);

// Where a writer's text goes in pieces while it is written.
class Sink {
 public:
  virtual ~Sink() = default;
  // Takes the next piece of the text and leaves text empty; it may swap in
  // a buffer of its own (of any capacity) rather than copy.
  virtual void Take(std::string& text) = 0;
  // Takes several pieces at once, in order, without owning them: a sink
  // that writes to a file writes them together, with no copy. By default,
  // copies them into one piece.
  virtual void Gather(std::span<const std::string_view> pieces);
  // True once the destination has refused bytes; later pieces are dropped,
  // and the writer's owner may stop early.
  virtual bool Failed() const { return false; }
  // Whether Restart can drop what the sink has taken so far: true for a
  // temporary file that is thrown away anyway if the compile fails.
  virtual bool Restartable() const { return false; }
  // Drops every piece taken so far, so that the next one starts the text
  // again; a failure to do so shows as Failed(). Only for a Restartable sink.
  virtual void Restart() {}
};

// Keeps every piece: the whole text, for callers that want it in memory.
class StringSink : public Sink {
 public:
  void Take(std::string& text) override;
  void Gather(std::span<const std::string_view> pieces) override;
  std::string Text;
};

// Pieces of streamed text: large enough that a write per piece costs little
// against producing it, small enough to stay in the caches.
inline constexpr std::size_t kStreamPieceBytes = 256u << 10;

class Writer {
 public:
  Writer() = default;
  // A writer's room may lie inside its own object, so these settle the
  // text first.
  Writer(const Writer& other) : Writer() { *this = other; }
  Writer(Writer&& other) noexcept : Writer() { *this = std::move(other); }
  Writer& operator=(const Writer& other);
  Writer& operator=(Writer&& other) noexcept;

  void BeginObject() { open('{'); }
  void EndObject() { close('}'); }
  void BeginArray() { open('['); }
  void EndArray() { close(']'); }
  // Must precede each member value.
  void Key(Name key) {
    if (!key.plain()) {
      keySlowly(key.text());
      return;
    }
    append(separatorBytes() + key.text().size() + kKeyPunctuationBytes, [&](char* cursor) {
      after_key_ = true;
      return writePlainKey(cursor, key.text());
    });
  }

  void Null();
  void Bool(bool value);
  void Int(std::int64_t value);
  void String(std::string_view value);
  // Writes a number whose literal text is already known to be valid JSON.
  void NumberText(std::string_view text);

  // Writes a parsed value, members in their stored order.
  void Write(const Value& value);

  // Members: Key(key), then the value. Inline, so that a literal key is
  // copied by moves of its known size.
  void StringMember(Name key, std::string_view value) {
    if (!key.plain() || !CopiesVerbatim(value)) [[unlikely]] {
      stringMemberSlowly(key, value);
      return;
    }
    append(separatorBytes() + key.text().size() + kKeyPunctuationBytes + value.size() + 2,
           [&](char* cursor) { return writeQuoted(writePlainKey(cursor, key.text()), value); });
  }
  // A string member whose value is known as a Name (a literal, say), so
  // that it is not looked over for escapes again.
  void LiteralMember(Name key, Name value) {
    if (!key.plain() || !value.plain()) {
      StringMember(key, value.text());
      return;
    }
    append(
        separatorBytes() + key.text().size() + kKeyPunctuationBytes + value.text().size() + 2,
        [&](char* cursor) { return writeQuoted(writePlainKey(cursor, key.text()), value.text()); });
  }
  void IntMember(Name key, std::int64_t value) {
    Key(key);
    Int(value);
  }
  void BoolMember(Name key, bool value) {
    Key(key);
    Bool(value);
  }
  void NullMember(Name key) {
    Key(key);
    Null();
  }
  // A member whose value is "%04d_%s" of number and tag (a step id): at least
  // four digits, more once the number needs them. tag is plain ASCII.
  void IdMember(Name key, std::int64_t number, std::string_view tag);

  // Optional members, left out at their zero value.
  void OptionalStringMember(Name key, std::string_view value) {
    if (!value.empty()) StringMember(key, value);
  }
  void OptionalIntMember(Name key, std::int64_t value) {
    if (value != 0) IntMember(key, value);
  }
  void OptionalTrueMember(Name key, bool value) {
    if (value) BoolMember(key, true);
  }

  // Writes the value as if nested this many levels deep: every line break is
  // indented by that much more, so that the text can be placed inside an
  // enclosing container as it is. Set before the first byte.
  void IndentLevels(std::size_t levels) {
    base_ = levels;
    indent_ = 2 * (depth_ + base_);
  }

  // The text goes on inside containers open depth levels deep, whose
  // opening (and perhaps members) another writer wrote: this one's text is
  // placed after it. has_members says whether the innermost container
  // already holds a member, so that the next is preceded by a comma and its
  // closing bracket goes on a line of its own. A writer whose own open
  // container another filled is told so the same way.
  void ContinueInside(std::size_t depth, bool has_members) {
    depth_ = depth;
    indent_ = 2 * (depth_ + base_);
    first_ = !has_members;
    after_key_ = false;
  }

  // Room for this many bytes; untouched capacity costs address space only.
  void Reserve(std::size_t bytes);
  // Writes into buffer's memory from now on, after whatever text the writer
  // holds: a buffer handed back by a sink is reused rather than freed.
  void WriteInto(std::string buffer) {
    settle();
    buffer.assign(out_);
    out_ = std::move(buffer);
  }

  // From now on the text goes to sink in pieces of about piece_bytes rather
  // than being kept; Flush hands over the rest. The sink must outlive the
  // writer's use of it.
  void StreamTo(Sink& sink, std::size_t piece_bytes = kStreamPieceBytes);
  // Hands what is held to the sink, if there is one.
  void Flush();

  // Adds text that another writer wrote at this writer's place (see
  // ContinueInside), kept with the rest so that a stream's pieces stay
  // large; text of a piece or more goes to the sink as it is.
  void AppendWritten(std::string& text);

  // The text written so far. Complete once every container is closed.
  const std::string& str() const {
    settle();
    return out_;
  }
  // Hands over the text and starts afresh.
  std::string Take() {
    settle();
    depth_ = 0;
    indent_ = 2 * base_;
    first_ = true;
    after_key_ = false;
    return std::move(out_);
  }

 private:
  // Appends at most `most` bytes: fill writes them from the cursor it is
  // given and returns the end of what it wrote.
  template <class Fill>
  void append(std::size_t most, Fill fill) {
    if (static_cast<std::size_t>(limit_ - cursor_) < most) [[unlikely]]
      makeRoom(most);
    cursor_ = fill(cursor_);
    if (reinterpret_cast<std::uintptr_t>(cursor_) >= hand_over_at_) [[unlikely]]
      handOver();
  }
  void handOver();
  // Opens out_'s room (its size becomes its capacity) with at least most
  // bytes of it past the text.
  void makeRoom(std::size_t most);
  // Closes the room: out_ holds the text, and nothing more.
  void settle() const;
  // Everything but the text: where the writer stands and where it writes.
  void copyPlace(const Writer& other);

  // Indentation up to this width is written as one fixed-size copy, which
  // may run past the indentation into room that later bytes overwrite.
  static constexpr std::size_t kIndentRun = 32;
  static constexpr char kSpaces[kIndentRun + 1] = "                                ";

  // The most bytes writeLineBreak can touch, and writeSeparator.
  std::size_t lineBreakBytes() const { return 1 + std::max(kIndentRun, indent_); }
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
    const std::size_t width = indent_;
    if (width <= kIndentRun) {
      std::memcpy(cursor, kSpaces, kIndentRun);
    } else {
      std::memset(cursor, ' ', width);
    }
    return cursor + width;
  }

  // The separator, then key (which needs no escape), quoted, and ": ".
  char* writePlainKey(char* cursor, std::string_view key) {
    cursor = writeSeparator(cursor);
    *cursor++ = '"';
    cursor = copyBytes(cursor, key.data(), key.size());
    *cursor++ = '"';
    *cursor++ = ':';
    *cursor++ = ' ';
    return cursor;
  }
  static constexpr std::size_t kKeyPunctuationBytes = 4;  // two quotes, colon, space

  static char* writeQuoted(char* cursor, std::string_view value) {
    *cursor++ = '"';
    cursor = copyBytes(cursor, value.data(), value.size());
    *cursor++ = '"';
    return cursor;
  }

  // Copies size bytes and returns the end. Up to sixteen bytes (keys, tags,
  // most short values) are moved by two overlapping fixed-size copies,
  // which the compiler turns into a few moves, rather than by a call.
  static char* copyBytes(char* cursor, const char* from, std::size_t size) {
    if (size > 16) {
      std::memcpy(cursor, from, size);
    } else if (size >= 8) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + size - 8, 8);
      std::memcpy(cursor, &head, 8);
      std::memcpy(cursor + size - 8, &tail, 8);
    } else if (size >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + size - 4, 4);
      std::memcpy(cursor, &head, 4);
      std::memcpy(cursor + size - 4, &tail, 4);
    } else if (size > 0) {
      cursor[0] = from[0];
      cursor[size / 2] = from[size / 2];
      cursor[size - 1] = from[size - 1];
    }
    return cursor + size;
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

  // Inline, so that the bracket is a constant where they are called.
  void open(char bracket) {
    append(valuePrefixBytes() + 1, [&](char* cursor) {
      cursor = writeValuePrefix(cursor);
      *cursor++ = bracket;
      return cursor;
    });
    ++depth_;
    indent_ += 2;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    indent_ -= 2;
    append(lineBreakBytes() + 1, [&](char* cursor) {
      if (!first_) cursor = writeLineBreak(cursor);
      *cursor++ = bracket;
      return cursor;
    });
    first_ = false;
  }
  void quoteSlowly(std::string_view value);
  void stringMemberSlowly(Name key, std::string_view value);
  // IdMember for a key that needs escapes, or a number below zero or of
  // more than eight digits.
  [[gnu::noinline]] void idMemberSlowly(Name key, std::int64_t number, std::string_view tag);
  void keySlowly(std::string_view key);

  // The text. While the writer appends, out_'s size is its capacity: the
  // text ends at cursor_, and limit_ ends the room, so that an append
  // checks one pointer against another and sets one; every use of out_ as
  // a string settles it first. With the room closed both are null.
  mutable std::string out_;
  mutable char* cursor_ = nullptr;
  mutable char* limit_ = nullptr;
  // The address at which the text reaches piece_bytes_ while the room is
  // open (the largest address while it is closed, or without a sink).
  mutable std::uintptr_t hand_over_at_ = UINTPTR_MAX;
  // With a sink, out_ holds the text not yet handed over; it is handed over
  // once it reaches piece_bytes_ (never without a sink).
  Sink* sink_ = nullptr;
  std::size_t piece_bytes_ = static_cast<std::size_t>(-1);
  // Open containers. Only the innermost one's state is kept: once a
  // container closes, the one around it holds at least that member.
  std::size_t depth_ = 0;
  std::size_t base_ = 0;  // levels of IndentLevels
  // The width of the current level's indentation: 2 * (depth_ + base_).
  std::size_t indent_ = 0;
  // True until the innermost open container has its first member or element.
  bool first_ = true;
  bool after_key_ = false;
};

// Appends text as a quoted JSON string with the escapes above.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace json

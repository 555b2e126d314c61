// A read-only JSON tree.
//
// Parse() checks the whole document with simdjson and copies it into flat
// arrays owned by a Document; Value is a cheap view into them. Objects keep
// every member in document order (Find() takes the last of repeated keys),
// numbers keep their literal text, whatever their size, and are converted
// only where they are read (as integers, reals or text), and strings are
// UTF-8 (invalid input bytes became U+FFFD before parsing).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/nesting.h"
#include "support/result.h"

namespace json {

enum class Type : std::uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

// How a number was written: as an integer literal, or with a fraction or exponent.
enum class NumberKind : std::uint8_t { kNone, kInteger, kReal };

// The JSON name of a type, as used in decoding errors: "null", "bool",
// "number", "string", "array", "object".
std::string_view TypeName(Type type);

class Document;

class Value {
 public:
  Value() = default;  // a null value that belongs to no document

  Type type() const;
  bool IsNull() const { return type() == Type::kNull; }
  bool IsBool() const { return type() == Type::kBool; }
  bool IsNumber() const { return type() == Type::kNumber; }
  bool IsString() const { return type() == Type::kString; }
  bool IsArray() const { return type() == Type::kArray; }
  bool IsObject() const { return type() == Type::kObject; }

  // Typed getters; a value of another type is an error value.
  support::Result<bool> GetBool() const;
  // An integer literal within 64 bits; fails on fractions, exponents and
  // larger integers.
  support::Result<std::int64_t> GetInt() const;
  // The double nearest to the number (a tiny one reads as zero or a
  // subnormal with its sign); fails when it is beyond the double range.
  support::Result<double> GetDouble() const;
  support::Result<std::string_view> GetString() const;

  // Unchecked accessors: the value for the right type, else false / "" / 0.
  bool AsBool() const;
  std::string_view AsString() const;
  // The text of a number exactly as the document writes it; empty for other
  // types.
  std::string_view NumberText() const;
  // True for a number written as an integer literal (no fraction or exponent).
  bool IsIntegerLiteral() const;

  // Arrays: element count and elements; objects: member count and members.
  // Both are 0 / out of range for other types.
  std::size_t size() const;
  Value operator[](std::size_t index) const;        // array element
  std::string_view KeyAt(std::size_t index) const;  // object member key
  Value ValueAt(std::size_t index) const;           // object member value

  // Exact key lookup; the last of repeated keys counts.
  std::optional<Value> Find(std::string_view key) const;
  // Key lookup ignoring letter case; an exact match is preferred, otherwise
  // the last member whose key matches ignoring case.
  std::optional<Value> FindFold(std::string_view key) const;

  // Equality of the underlying node (same document, same position).
  bool SameAs(const Value& other) const {
    return document_ == other.document_ && index_ == other.index_;
  }
  // Names the node: equal exactly when SameAs holds. Valid while the
  // document lives; meaningful only within one process.
  std::pair<const void*, std::uint32_t> Identity() const { return {document_, index_}; }

 private:
  friend class Document;
  Value(const Document* document, std::uint32_t index) : document_(document), index_(index) {}

  const Document* document_ = nullptr;
  std::uint32_t index_ = 0;
};

// Owns a parsed document. Values stay valid while the Document lives; it
// can be moved (values keep pointing at the same heap storage) but not copied.
class Document {
 public:
  enum class Trailing { kReject, kIgnore };

  // Parses bytes as one JSON document. With Trailing::kIgnore, text after the
  // first value is ignored; otherwise it is an error.
  static support::Result<std::shared_ptr<const Document>> Parse(
      std::string_view bytes, Trailing trailing = Trailing::kReject);
  // The same, keeping bytes as the document's text rather than a copy of
  // it (a story read whole need not be held twice). Room for the padding
  // the parser reads past the end is added when bytes lacks it; a file read
  // with support::ReserveForFile has it already.
  static support::Result<std::shared_ptr<const Document>> ParseOwned(
      std::string&& bytes, Trailing trailing = Trailing::kReject);

  Value Root() const { return Value(this, 0); }

  // Storage; public so the parser can fill it, not part of the interface.
  struct Node {
    Type type;
    bool boolean;
    NumberKind number_kind;
    std::uint32_t offset;  // string/number: text offset; array/object: first slot
    std::uint32_t length;  // string/number: text length; array/object: count
  };
  struct Member {
    std::uint32_t key_offset;
    std::uint32_t key_length;
    std::uint32_t value;
  };
  std::vector<Node> nodes;
  std::vector<std::uint32_t> elements;  // array element node indices
  std::vector<Member> members;          // object members
  // The input: number texts and strings without escapes point into it.
  std::string text;
  // The strings and keys that needed unescaping, whose offsets are marked
  // with kEscapedOffset.
  std::string escaped;
  static constexpr std::uint32_t kEscapedOffset = std::uint32_t{1} << 31;

  // The text at a string, number or key offset.
  std::string_view Slice(std::uint32_t offset, std::uint32_t length) const {
    if ((offset & kEscapedOffset) != 0) {
      return std::string_view(escaped).substr(offset & ~kEscapedOffset, length);
    }
    return std::string_view(text).substr(offset, length);
  }
};

using DocumentPtr = std::shared_ptr<const Document>;

// The accessors below sit on every hot path of the readers, so they are
// defined here where they can be inlined.

inline Type Value::type() const {
  if (document_ == nullptr) return Type::kNull;
  return document_->nodes[index_].type;
}

inline bool Value::IsIntegerLiteral() const {
  return type() == Type::kNumber && document_->nodes[index_].number_kind == NumberKind::kInteger;
}

inline std::string_view Value::AsString() const {
  if (type() != Type::kString) return {};
  const auto& node = document_->nodes[index_];
  return document_->Slice(node.offset, node.length);
}

inline std::string_view Value::NumberText() const {
  if (type() != Type::kNumber) return {};
  const auto& node = document_->nodes[index_];
  return std::string_view(document_->text).substr(node.offset, node.length);
}

inline std::size_t Value::size() const {
  const Type t = type();
  if (t != Type::kArray && t != Type::kObject) return 0;
  return document_->nodes[index_].length;
}

inline Value Value::operator[](std::size_t index) const {
  if (type() != Type::kArray || index >= size()) return Value();
  return Value(document_, document_->elements[document_->nodes[index_].offset + index]);
}

inline std::string_view Value::KeyAt(std::size_t index) const {
  if (type() != Type::kObject || index >= size()) return {};
  const auto& member = document_->members[document_->nodes[index_].offset + index];
  return document_->Slice(member.key_offset, member.key_length);
}

inline Value Value::ValueAt(std::size_t index) const {
  if (type() != Type::kObject || index >= size()) return Value();
  return Value(document_, document_->members[document_->nodes[index_].offset + index].value);
}

inline bool Value::AsBool() const {
  return type() == Type::kBool && document_->nodes[index_].boolean;
}

// Maximum nesting of arrays and objects in a document: the deepest that a
// compiled story reaches. Deeper documents are refused with an error, so no
// reader of a document walks deeper.
inline constexpr std::size_t kMaxDepth = support::kMaxJsonDepth;

// True when bytes hold exactly one well-formed JSON value (white space around
// it allowed). Invalid UTF-8 inside strings does not make it ill-formed.
bool IsWellFormed(std::string_view bytes);

}  // namespace json

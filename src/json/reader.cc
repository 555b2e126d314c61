#include "json/reader.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace json {

namespace {

namespace dom = simdjson::dom;
using support::Cat;
using support::Fail;

support::Error ParseError(simdjson::error_code code) {
  if (code == simdjson::DEPTH_ERROR) {
    return support::Error(Cat("json: document nested deeper than ", kMaxDepth, " levels"));
  }
  return support::Error(Cat("json: ", simdjson::error_message(code)));
}

// Copies simdjson's validated tape into the flat arrays of a Document.
//
// The DOM front end is used (rather than On Demand) because the installed
// library picks the fastest kernel for the machine at run time. It keeps no
// number text, so a real is written back in its shortest round-trip form
// ("1.50" reads back as "1.5"); integers keep their exact digits.
class Builder {
 public:
  explicit Builder(Document& document) : document_(document) {}

  // Appends the node for an element and returns its index. simdjson has
  // already bounded the depth, so the recursion is bounded too.
  std::uint32_t Build(dom::element element) {
    switch (element.type()) {
      case dom::element_type::ARRAY: {
        const std::uint32_t index = AddNode(Type::kArray);
        const std::size_t scratch_start = scratch_elements_.size();
        for (dom::element child : dom::array(element)) scratch_elements_.push_back(Build(child));
        // Children are collected first so that each container's slots are contiguous.
        auto& node = document_.nodes[index];
        node.offset = static_cast<std::uint32_t>(document_.elements.size());
        node.length = static_cast<std::uint32_t>(scratch_elements_.size() - scratch_start);
        document_.elements.insert(document_.elements.end(),
                                  scratch_elements_.begin() + scratch_start,
                                  scratch_elements_.end());
        scratch_elements_.resize(scratch_start);
        return index;
      }
      case dom::element_type::OBJECT: {
        const std::uint32_t index = AddNode(Type::kObject);
        const std::size_t scratch_start = scratch_members_.size();
        for (dom::key_value_pair field : dom::object(element)) {
          const std::uint32_t key_offset = AppendText(field.key);
          const std::uint32_t value = Build(field.value);
          scratch_members_.push_back(
              {key_offset, static_cast<std::uint32_t>(field.key.size()), value});
        }
        auto& node = document_.nodes[index];
        node.offset = static_cast<std::uint32_t>(document_.members.size());
        node.length = static_cast<std::uint32_t>(scratch_members_.size() - scratch_start);
        document_.members.insert(document_.members.end(), scratch_members_.begin() + scratch_start,
                                 scratch_members_.end());
        scratch_members_.resize(scratch_start);
        return index;
      }
      case dom::element_type::STRING:
        return AddText(Type::kString, std::string_view(element), NumberKind::kNone);
      case dom::element_type::INT64: {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::int64_t(element)).ptr;
        return AddText(Type::kNumber, std::string_view(buffer, end - buffer), NumberKind::kInteger);
      }
      case dom::element_type::UINT64: {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::uint64_t(element)).ptr;
        return AddText(Type::kNumber, std::string_view(buffer, end - buffer), NumberKind::kInteger);
      }
      case dom::element_type::DOUBLE: {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, double(element)).ptr;
        return AddText(Type::kNumber, std::string_view(buffer, end - buffer), NumberKind::kReal);
      }
      case dom::element_type::BOOL: {
        const std::uint32_t index = AddNode(Type::kBool);
        document_.nodes[index].boolean = bool(element);
        return index;
      }
      case dom::element_type::NULL_VALUE:
        return AddNode(Type::kNull);
    }
    return AddNode(Type::kNull);
  }

 private:
  std::uint32_t AddNode(Type type) {
    document_.nodes.push_back({type, false, NumberKind::kNone, 0, 0});
    return static_cast<std::uint32_t>(document_.nodes.size() - 1);
  }

  std::uint32_t AddText(Type type, std::string_view text, NumberKind kind) {
    const std::uint32_t offset = AppendText(text);
    document_.nodes.push_back({type, false, kind, offset, static_cast<std::uint32_t>(text.size())});
    return static_cast<std::uint32_t>(document_.nodes.size() - 1);
  }

  std::uint32_t AppendText(std::string_view text) {
    const auto offset = static_cast<std::uint32_t>(document_.text.size());
    document_.text.append(text);
    return offset;
  }

  Document& document_;
  std::vector<std::uint32_t> scratch_elements_;
  std::vector<Document::Member> scratch_members_;
};

// simdjson refuses invalid UTF-8; the system reads such documents with
// U+FFFD in place of every bad byte instead.
simdjson::padded_string PaddedValidText(std::string_view bytes) {
  if (simdjson::validate_utf8(bytes.data(), bytes.size())) return simdjson::padded_string(bytes);
  const std::string sanitized = support::SanitizeUtf8(bytes);
  return simdjson::padded_string(sanitized);
}

// Length of the first JSON value of text, leading white space included; the
// parser then checks that prefix. Ill-formed text just yields some prefix
// that the parser rejects.
std::size_t FirstValueLength(std::string_view text) {
  std::size_t i = 0;
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < text.size() && is_space(text[i])) ++i;
  if (i == text.size()) return i;
  const char first = text[i];
  if (first == '"') {
    for (++i; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '"') {
        return i + 1;
      }
    }
    return text.size();
  }
  if (first == '{' || first == '[') {
    std::size_t depth = 0;
    bool in_string = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (in_string) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          in_string = false;
        }
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return text.size();
  }
  while (i < text.size() && !is_space(text[i]) && text[i] != ',' && text[i] != '{' &&
         text[i] != '[' && text[i] != '}' && text[i] != ']' && text[i] != '"') {
    ++i;
  }
  return i;
}

// Offsets into the document arrays are 32-bit; documents this large are far
// beyond the 32 MiB the programs ever read.
constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 30;

}  // namespace

std::string_view TypeName(Type type) {
  switch (type) {
    case Type::kNull:
      return "null";
    case Type::kBool:
      return "bool";
    case Type::kNumber:
      return "number";
    case Type::kString:
      return "string";
    case Type::kArray:
      return "array";
    case Type::kObject:
      return "object";
  }
  return "unknown";
}

namespace {

// Checks bytes with simdjson. The returned root points into the thread's
// parser and stays valid until its next parse.
support::Result<dom::element> parseTape(std::string_view bytes, Document::Trailing trailing) {
  if (bytes.size() > kMaxDocumentBytes) return Fail("json: document too large");
  const simdjson::padded_string padded = PaddedValidText(bytes);
  std::string_view view(padded.data(), padded.size());
  if (trailing == Document::Trailing::kIgnore) view = view.substr(0, FirstValueLength(view));

  // One parser per thread: its buffers are reused by later documents, which
  // spares the allocation and page faults of a fresh parser for each one.
  thread_local dom::parser parser;
  if (parser.capacity() < view.size() || parser.max_depth() != kMaxDepth) {
    if (auto error = parser.allocate(view.size(), kMaxDepth)) return Fail(ParseError(error));
  }
  dom::element root;
  if (auto error = parser.parse(view.data(), view.size(), false).get(root)) {
    return Fail(ParseError(error));
  }
  return root;
}

}  // namespace

support::Result<DocumentPtr> Document::Parse(std::string_view bytes, Trailing trailing) {
  auto root = parseTape(bytes, trailing);
  if (!root) return Fail(root.error());
  auto result = std::make_shared<Document>();
  result->nodes.reserve(bytes.size() / 16 + 1);
  result->text.reserve(bytes.size());
  Builder builder(*result);
  builder.Build(*root);
  return DocumentPtr(std::move(result));
}

// Only simdjson's check: the tree that Parse builds on top is not needed.
bool IsWellFormed(std::string_view bytes) {
  return parseTape(bytes, Document::Trailing::kReject).has_value();
}

// ---- Value ----

namespace {

support::Error TypeMismatch(std::string_view want, Type got) {
  return support::Error(Cat("expected ", want, ", got ", TypeName(got)));
}

}  // namespace

support::Result<bool> Value::GetBool() const {
  if (type() != Type::kBool) return Fail(TypeMismatch("bool", type()));
  return document_->nodes[index_].boolean;
}

support::Result<std::int64_t> Value::GetInt() const {
  if (type() != Type::kNumber) return Fail(TypeMismatch("integer", type()));
  const std::string_view text = NumberText();
  if (!IsIntegerLiteral()) return Fail(Cat("number ", text, " is not an integer"));
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return Fail(Cat("number ", text, " overflows a 64-bit integer"));
  }
  return value;
}

support::Result<double> Value::GetDouble() const {
  if (type() != Type::kNumber) return Fail(TypeMismatch("number", type()));
  const std::string_view text = NumberText();
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    return Fail(Cat("number ", text, " is out of range"));
  }
  if (error != std::errc() || end != text.data() + text.size()) {
    return Fail(Cat("invalid number ", text));
  }
  return value;
}

support::Result<std::string_view> Value::GetString() const {
  if (type() != Type::kString) return Fail(TypeMismatch("string", type()));
  return AsString();
}

std::optional<Value> Value::Find(std::string_view key) const {
  if (type() != Type::kObject) return std::nullopt;
  for (std::size_t i = size(); i-- > 0;) {
    if (KeyAt(i) == key) return ValueAt(i);
  }
  return std::nullopt;
}

std::optional<Value> Value::FindFold(std::string_view key) const {
  if (type() != Type::kObject) return std::nullopt;
  // From the last member back: the first exact match wins at once; the first
  // folded match is kept in case no exact one follows.
  std::optional<Value> folded;
  for (std::size_t i = size(); i-- > 0;) {
    const std::string_view member = KeyAt(i);
    if (member == key) return ValueAt(i);
    if (!folded && support::EqualFold(member, key)) folded = ValueAt(i);
  }
  return folded;
}

}  // namespace json

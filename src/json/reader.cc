#include "json/reader.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "support/huge_pages.h"
#include "support/read_file.h"
#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace json {

namespace {

namespace ondemand = simdjson::ondemand;
using support::Cat;
using support::Fail;

support::Error ParseError(simdjson::error_code code) {
  return support::Error(Cat("json: ", simdjson::error_message(code)));
}

support::Error TooDeep() {
  return support::Error(Cat("json: document nested deeper than ", kMaxDepth, " levels"));
}

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// On Demand hands out a scalar as its raw token, which runs on to the next
// token through any white space.
std::string_view TrimToken(std::string_view token) {
  while (!token.empty() && IsJsonSpace(token.back())) token.remove_suffix(1);
  return token;
}

// The JSON number grammar, -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?,
// checked by hand: simdjson checks a number only while converting it, and
// its conversions refuse integers beyond 64 bits and reals beyond a double,
// which are valid JSON all the same. kNone for text that is not a number.
NumberKind ScanNumber(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return NumberKind::kNone;
  }
  NumberKind kind = NumberKind::kInteger;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return NumberKind::kNone;
    kind = NumberKind::kReal;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return NumberKind::kNone;
    kind = NumberKind::kReal;
  }
  return i == text.size() ? kind : NumberKind::kNone;
}

// Copies a document read by simdjson's On Demand front end into the flat
// arrays of a Document.
//
// On Demand rather than the DOM front end: it hands out every number as its
// raw token, so numbers keep their text and any size, and strings without
// escapes stay where they are in the document's copy of the input. Every
// value is visited, which is what makes On Demand check the whole document.
// Containers are walked with an explicit stack, so the depth costs heap,
// never call stack.
class Builder {
 public:
  // input lies inside document.text.
  Builder(Document& document, std::string_view input)
      : document_(document), base_(document.text.data()), input_end_(input.data() + input.size()) {}

  support::Status Build(ondemand::document& root, std::string_view input, bool reject_trailing) {
    ondemand::json_type type;
    if (auto error = root.type().get(type)) return Fail(ParseError(error));
    if (type == ondemand::json_type::array || type == ondemand::json_type::object) {
      ondemand::value value;
      if (auto error = root.get_value().get(value)) return Fail(ParseError(error));
      if (auto added = Add(value); !added) return Fail(added.error());
      MarkChildren(0);
      if (auto walked = Walk(); !walked) return walked;
      if (reject_trailing && root.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return Fail(ParseError(simdjson::TRAILING_CONTENT));
      return {};
    }
    return BuildScalarRoot(root, type, input, reject_trailing);
  }

  // Strings that needed unescaping, for the document's escaped text once
  // reading is over.
  std::string TakeEscaped() { return std::move(escaped_); }

 private:
  struct Frame {
    std::uint32_t node;
    std::uint32_t scratch_start;
    bool is_object;
    bool started = false;
    ondemand::array_iterator array;
    ondemand::object_iterator object;
  };

  // Appends the node for value; a container also gets a frame, which Walk
  // fills in. Returns the node's index.
  support::Result<std::uint32_t> Add(ondemand::value& value) {
    ondemand::json_type type;
    if (auto error = value.type().get(type)) return Fail(ParseError(error));
    switch (type) {
      case ondemand::json_type::array: {
        ondemand::array array;
        if (auto error = value.get_array().get(array)) return Fail(ParseError(error));
        return Open(false, [&](Frame& frame) { return array.begin().get(frame.array); });
      }
      case ondemand::json_type::object: {
        ondemand::object object;
        if (auto error = value.get_object().get(object)) return Fail(ParseError(error));
        return Open(true, [&](Frame& frame) { return object.begin().get(frame.object); });
      }
      case ondemand::json_type::number: {
        const std::string_view text = TrimToken(value.raw_json_token());
        const NumberKind kind = ScanNumber(text);
        if (kind == NumberKind::kNone) return Fail(ParseError(simdjson::NUMBER_ERROR));
        return AddSpan(Type::kNumber, kind, text);
      }
      case ondemand::json_type::string: {
        // A token that is not plainly one quoted string without escapes is
        // left to simdjson, which unescapes it or says what is wrong.
        const std::string_view token = TrimToken(value.raw_json_token());
        if (token.size() >= 2 && token.back() == '"') {
          const std::string_view inner = token.substr(1, token.size() - 2);
          if (inner.find('\\') == std::string_view::npos) {
            return AddSpan(Type::kString, NumberKind::kNone, inner);
          }
        }
        std::string_view unescaped;
        if (auto error = value.get_string().get(unescaped)) return Fail(ParseError(error));
        return AddEscaped(unescaped);
      }
      case ondemand::json_type::boolean: {
        bool boolean = false;
        if (auto error = value.get_bool().get(boolean)) return Fail(ParseError(error));
        const std::uint32_t index = AddNode(Type::kBool);
        document_.nodes[index].boolean = boolean;
        return index;
      }
      case ondemand::json_type::null: {
        bool is_null = false;
        if (auto error = value.is_null().get(is_null)) return Fail(ParseError(error));
        if (!is_null) return Fail(ParseError(simdjson::N_ATOM_ERROR));
        return AddNode(Type::kNull);
      }
    }
    return Fail(ParseError(simdjson::TAPE_ERROR));
  }

  template <typename Begin>
  support::Result<std::uint32_t> Open(bool is_object, Begin begin) {
    if (stack_.size() >= kMaxDepth) return Fail(TooDeep());
    const std::uint32_t index = AddNode(is_object ? Type::kObject : Type::kArray);
    Frame& frame = stack_.emplace_back();
    frame.node = index;
    frame.is_object = is_object;
    if (auto error = begin(frame)) return Fail(ParseError(error));
    return index;
  }

  // A container's children gather at the end of the scratch lists; Add
  // opens the frame, and once the parent has noted the container itself,
  // this marks where the children begin.
  void MarkChildren(std::size_t depth_before) {
    if (stack_.size() == depth_before) return;
    Frame& frame = stack_.back();
    frame.scratch_start = static_cast<std::uint32_t>(frame.is_object ? scratch_members_.size()
                                                                     : scratch_elements_.size());
  }

  // Reads the open containers until the first one closes.
  support::Status Walk() {
    while (!stack_.empty()) {
      const std::size_t depth = stack_.size();
      Frame& frame = stack_.back();
      if (frame.is_object) {
        if (frame.started) ++frame.object;
        frame.started = true;
        if (!(frame.object != frame.object)) {
          Close(frame, scratch_members_, document_.members);
          continue;
        }
        // Used in place: copying a field out of its result costs more than
        // the rest of the member.
        auto next = *frame.object;
        if (next.error()) return Fail(ParseError(next.error()));
        ondemand::field& field = next.value_unsafe();
        auto key = Key(field);
        if (!key) return Fail(key.error());
        auto value = Add(field.value());
        if (!value) return Fail(value.error());
        scratch_members_.push_back({key->first, key->second, *value});
        MarkChildren(depth);
      } else {
        if (frame.started) ++frame.array;
        frame.started = true;
        if (!(frame.array != frame.array)) {
          Close(frame, scratch_elements_, document_.elements);
          continue;
        }
        auto next = *frame.array;
        if (next.error()) return Fail(ParseError(next.error()));
        auto value = Add(next.value_unsafe());
        if (!value) return Fail(value.error());
        scratch_elements_.push_back(*value);
        MarkChildren(depth);
      }
    }
    return {};
  }

  // Moves a closed container's children to their final, contiguous slots
  // and pops its frame.
  template <typename Slot>
  void Close(const Frame& frame, std::vector<Slot>& scratch, std::vector<Slot>& slots) {
    auto& node = document_.nodes[frame.node];
    node.offset = static_cast<std::uint32_t>(slots.size());
    node.length = static_cast<std::uint32_t>(scratch.size() - frame.scratch_start);
    slots.insert(slots.end(), scratch.begin() + frame.scratch_start, scratch.end());
    scratch.resize(frame.scratch_start);
    stack_.pop_back();
  }

  // A key's offset and length: where it stands in the input when it holds
  // no escape (then its first quote ends it), else its unescaped copy.
  support::Result<std::pair<std::uint32_t, std::uint32_t>> Key(ondemand::field& field) {
    // Keys are short: one pass finds the end and any escape before it.
    const char* start = field.key().raw();
    const char* end = start;
    while (end < input_end_ && *end != '"' && *end != '\\') ++end;
    if (end < input_end_ && *end == '"') {
      return std::pair{Offset(start), static_cast<std::uint32_t>(end - start)};
    }
    std::string_view unescaped;
    if (auto error = field.unescaped_key().get(unescaped)) return Fail(ParseError(error));
    return std::pair{AppendEscaped(unescaped), static_cast<std::uint32_t>(unescaped.size())};
  }

  support::Status BuildScalarRoot(ondemand::document& root, ondemand::json_type type,
                                  std::string_view input, bool reject_trailing) {
    std::string_view token;
    if (auto error = root.raw_json_token().get(token)) return Fail(ParseError(error));
    switch (type) {
      case ondemand::json_type::number: {
        const std::string_view text = TrimToken(token);
        const NumberKind kind = ScanNumber(text);
        if (kind == NumberKind::kNone) return Fail(ParseError(simdjson::NUMBER_ERROR));
        AddSpan(Type::kNumber, kind, text);
        break;
      }
      case ondemand::json_type::string: {
        std::string_view unescaped;
        if (auto error = root.get_string().get(unescaped)) return Fail(ParseError(error));
        AddEscaped(unescaped);
        break;
      }
      case ondemand::json_type::boolean: {
        bool boolean = false;
        if (auto error = root.get_bool().get(boolean)) return Fail(ParseError(error));
        document_.nodes[AddNode(Type::kBool)].boolean = boolean;
        break;
      }
      case ondemand::json_type::null: {
        bool is_null = false;
        if (auto error = root.is_null().get(is_null)) return Fail(ParseError(error));
        if (!is_null) return Fail(ParseError(simdjson::N_ATOM_ERROR));
        AddNode(Type::kNull);
        break;
      }
      case ondemand::json_type::array:
      case ondemand::json_type::object:
        return Fail(ParseError(simdjson::TAPE_ERROR));
    }
    // The token runs on to the next one, or to the end when it is alone.
    if (reject_trailing && token.data() + token.size() != input.data() + input.size()) {
      return Fail(ParseError(simdjson::TRAILING_CONTENT));
    }
    return {};
  }

  std::uint32_t AddNode(Type type) {
    document_.nodes.push_back({type, false, NumberKind::kNone, 0, 0});
    return static_cast<std::uint32_t>(document_.nodes.size() - 1);
  }

  std::uint32_t AddSpan(Type type, NumberKind kind, std::string_view text) {
    document_.nodes.push_back(
        {type, false, kind, Offset(text.data()), static_cast<std::uint32_t>(text.size())});
    return static_cast<std::uint32_t>(document_.nodes.size() - 1);
  }

  std::uint32_t AddEscaped(std::string_view unescaped) {
    const std::uint32_t offset = AppendEscaped(unescaped);
    document_.nodes.push_back({Type::kString, false, NumberKind::kNone, offset,
                               static_cast<std::uint32_t>(unescaped.size())});
    return static_cast<std::uint32_t>(document_.nodes.size() - 1);
  }

  std::uint32_t AppendEscaped(std::string_view text) {
    // Never longer in all than the input, so the offsets stay below the mark.
    const auto offset = static_cast<std::uint32_t>(escaped_.size()) | Document::kEscapedOffset;
    escaped_.append(text);
    return offset;
  }

  std::uint32_t Offset(const char* at) const { return static_cast<std::uint32_t>(at - base_); }

  Document& document_;
  const char* base_;
  const char* input_end_;
  std::string escaped_;
  std::vector<Frame> stack_;
  std::vector<std::uint32_t> scratch_elements_;
  std::vector<Document::Member> scratch_members_;
};

// The document's own copy of the input, which number texts and strings
// without escapes point into, followed by the padding simdjson reads past
// the end. simdjson refuses invalid UTF-8; the system reads such documents
// with U+FFFD in place of every bad byte instead.
std::size_t CopyInput(std::string_view bytes, std::string& text) {
  std::string sanitized;
  if (!simdjson::validate_utf8(bytes.data(), bytes.size())) {
    sanitized = support::SanitizeUtf8(bytes);
    bytes = sanitized;
  }
  text.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
  support::AdviseHugePages(text.data(), text.capacity());
  text.assign(bytes);
  text.append(simdjson::SIMDJSON_PADDING, ' ');
  return bytes.size();
}

// The same keeping bytes itself when it is valid UTF-8.
std::size_t TakeInput(std::string&& bytes, std::string& text) {
  if (!simdjson::validate_utf8(bytes.data(), bytes.size())) return CopyInput(bytes, text);
  const std::size_t length = bytes.size();
  text = std::move(bytes);
  text.append(simdjson::SIMDJSON_PADDING, ' ');
  return length;
}

static_assert(simdjson::SIMDJSON_PADDING <= support::kReadSlackBytes,
              "a file read whole keeps room for the parser's padding");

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

// Parses the first length bytes of document.text (the input, then the
// parser's padding).
support::Status ParseText(Document& document, std::size_t length, Document::Trailing trailing) {
  std::string_view input(document.text.data(), length);
  if (trailing == Document::Trailing::kIgnore) input = input.substr(0, FirstValueLength(input));

  // One parser per thread: its buffers are reused by later documents, which
  // spares the allocation and page faults of a fresh parser for each one.
  // The Builder bounds the depth; simdjson's own bound, which its checked
  // builds assert, lies past it (the document itself counts as a level).
  constexpr std::size_t kParserDepth = kMaxDepth + 2;
  thread_local ondemand::parser parser;
  if (parser.capacity() < input.size() || parser.max_depth() != kParserDepth) {
    if (auto error = parser.allocate(input.size(), kParserDepth)) return Fail(ParseError(error));
  }
  ondemand::document root;
  if (auto error = parser.iterate(input.data(), input.size(), document.text.size()).get(root)) {
    return Fail(ParseError(error));
  }
  // Typical densities of EpisodeJSON, so that the arrays rarely move while
  // they grow; a denser document just grows them as usual.
  document.nodes.reserve(input.size() / 16 + 1);
  document.members.reserve(input.size() / 16 + 1);
  document.elements.reserve(input.size() / 64 + 1);
  // The large arrays are filled once from start to end, where huge pages
  // spare most of the page faults.
  support::AdviseHugePages(document.nodes.data(),
                           document.nodes.capacity() * sizeof(Document::Node));
  support::AdviseHugePages(document.members.data(),
                           document.members.capacity() * sizeof(Document::Member));
  Builder builder(document, input);
  if (auto built = builder.Build(root, input, trailing == Document::Trailing::kReject); !built) {
    return Fail(built.error());
  }
  document.escaped = builder.TakeEscaped();
  return {};
}

}  // namespace

support::Result<DocumentPtr> Document::Parse(std::string_view bytes, Trailing trailing) {
  if (bytes.size() > kMaxDocumentBytes) return Fail("json: document too large");
  auto result = std::make_shared<Document>();
  const std::size_t length = CopyInput(bytes, result->text);
  if (auto parsed = ParseText(*result, length, trailing); !parsed) return Fail(parsed.error());
  return DocumentPtr(std::move(result));
}

support::Result<DocumentPtr> Document::ParseOwned(std::string&& bytes, Trailing trailing) {
  if (bytes.size() > kMaxDocumentBytes) return Fail("json: document too large");
  auto result = std::make_shared<Document>();
  const std::size_t length = TakeInput(std::move(bytes), result->text);
  if (auto parsed = ParseText(*result, length, trailing); !parsed) return Fail(parsed.error());
  return DocumentPtr(std::move(result));
}

bool IsWellFormed(std::string_view bytes) { return Document::Parse(bytes).has_value(); }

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
  if (error == std::errc()) return value;
  // from_chars reports overflow and underflow alike. strtod tells them
  // apart; the reader has checked the grammar, and the programs never
  // change the C locale, so it reads the text as JSON does.
  const std::string terminated(text);
  value = std::strtod(terminated.c_str(), nullptr);
  if (std::isinf(value)) return Fail(Cat("number ", text, " is out of range"));
  return value;  // the nearest: zero or a subnormal, with its sign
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

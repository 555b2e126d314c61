#include "json/writer.h"

#include <charconv>

#include "support/utf8.h"

namespace json {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, char32_t code_point) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(code_point >> shift) & 0xF];
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const support::DecodedRune rune = support::DecodeRune(text.substr(i));
      if (!rune.valid) {
        AppendUnicodeEscape(out, support::kReplacementCharacter);
      } else if (rune.code_point == 0x2028 || rune.code_point == 0x2029) {
        AppendUnicodeEscape(out, rune.code_point);
      } else {
        out.append(text.substr(i, rune.width));
      }
      i += rune.width;
      continue;
    }
    ++i;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '<':
      case '>':
      case '&':
        AppendUnicodeEscape(out, byte);
        break;
      default:
        if (byte < 0x20) {
          AppendUnicodeEscape(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
}

void Writer::NewLine() {
  out_ += '\n';
  out_.append(2 * empty_levels_.size(), ' ');
}

void Writer::StartEntry() {
  if (!empty_levels_.back()) out_ += ',';
  empty_levels_.back() = false;
  NewLine();
}

void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
  } else if (!empty_levels_.empty()) {
    StartEntry();
  }
}

void Writer::Key(std::string_view key) {
  StartEntry();
  AppendQuoted(out_, key);
  out_ += ": ";
  after_key_ = true;
}

void Writer::BeginObject() {
  BeforeValue();
  out_ += '{';
  empty_levels_.push_back(true);
}

void Writer::EndObject() { Close('}'); }

void Writer::BeginArray() {
  BeforeValue();
  out_ += '[';
  empty_levels_.push_back(true);
}

void Writer::EndArray() { Close(']'); }

void Writer::Close(char bracket) {
  const bool empty = empty_levels_.back();
  empty_levels_.pop_back();
  if (!empty) NewLine();
  out_ += bracket;
}

void Writer::Null() {
  BeforeValue();
  out_ += "null";
}

void Writer::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void Writer::Int(std::int64_t value) {
  BeforeValue();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void Writer::String(std::string_view value) {
  BeforeValue();
  AppendQuoted(out_, value);
}

void Writer::NumberText(std::string_view text) {
  BeforeValue();
  out_ += text;
}

void Writer::Write(const Value& value) {
  switch (value.type()) {
    case Type::kNull:
      Null();
      return;
    case Type::kBool:
      Bool(value.AsBool());
      return;
    case Type::kNumber:
      NumberText(value.NumberText());
      return;
    case Type::kString:
      String(value.AsString());
      return;
    case Type::kArray:
      BeginArray();
      for (std::size_t i = 0; i < value.size(); ++i) Write(value[i]);
      EndArray();
      return;
    case Type::kObject:
      BeginObject();
      for (std::size_t i = 0; i < value.size(); ++i) {
        Key(value.KeyAt(i));
        Write(value.ValueAt(i));
      }
      EndObject();
      return;
  }
}

}  // namespace json

#include "lexer/lexer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace lexer {

using token::Token;
using token::Type;

namespace {

// Classes of the ASCII code points, which make up nearly every script; the
// rest are asked of the Unicode tables.
enum AsciiClass : std::uint8_t {
  kBlank = 1,
  kDigit = 2,
  kIdentStart = 4,
  kIdentContinue = 8,
};

constexpr std::array<std::uint8_t, 128> kAsciiClasses = [] {
  std::array<std::uint8_t, 128> classes{};
  classes[' '] = classes['\t'] = classes['\r'] = kBlank;
  for (char c = '0'; c <= '9'; ++c) classes[c] = kDigit | kIdentContinue;
  for (char c = 'a'; c <= 'z'; ++c) classes[c] = kIdentStart | kIdentContinue;
  for (char c = 'A'; c <= 'Z'; ++c) classes[c] = kIdentStart | kIdentContinue;
  classes['_'] = kIdentStart | kIdentContinue;
  classes['-'] = classes['/'] = kIdentContinue;
  return classes;
}();

// 1 for the ASCII bytes of the class, 0 for every other byte (including
// those of longer code points, which are asked apart).
constexpr std::array<std::uint8_t, 256> bytesOf(AsciiClass ascii_class) {
  std::array<std::uint8_t, 256> bytes{};
  for (std::size_t byte = 0; byte < 128; ++byte) {
    bytes[byte] = (kAsciiClasses[byte] & ascii_class) != 0 ? 1 : 0;
  }
  return bytes;
}

constexpr std::array<std::uint8_t, 256> kIdentBytes = bytesOf(kIdentContinue);
constexpr std::array<std::uint8_t, 256> kBlankBytes = bytesOf(kBlank);

// What the first byte of a token starts, looked up once per token. Blanks
// never start one: they are skipped before it.
enum class Action : std::uint8_t {
  kIllegal,   // a byte that starts no token
  kSingle,    // one-byte punctuation: the token type is lone
  kOperator,  // pair when the next byte is second, otherwise lone (ILLEGAL for "!" and "|")
  kNewline,
  kString,
  kSlash,  // a comment when another "/" follows
  kSign,   // a signed number when a digit follows
  kDigit,
  kIdent,
  kNonAscii,  // the lead byte of a longer code point, or an invalid byte
};

struct Start {
  Action action = Action::kIllegal;
  Type lone = Type::kIllegal;
  Type pair = Type::kIllegal;
  char second = '\0';
};

constexpr std::array<Start, 256> kStarts = [] {
  std::array<Start, 256> starts{};
  for (std::size_t byte = 0x80; byte < 256; ++byte) starts[byte].action = Action::kNonAscii;
  for (std::size_t byte = 0; byte < 128; ++byte) {
    if ((kAsciiClasses[byte] & kDigit) != 0) starts[byte].action = Action::kDigit;
    if ((kAsciiClasses[byte] & kIdentStart) != 0) starts[byte].action = Action::kIdent;
  }
  const auto single = [&](char byte, Type type) {
    starts[static_cast<unsigned char>(byte)] = Start{Action::kSingle, type};
  };
  single('@', Type::kAt);
  single('{', Type::kLbrace);
  single('}', Type::kRbrace);
  single('[', Type::kLbracket);
  single(']', Type::kRbracket);
  single('(', Type::kLparen);
  single(')', Type::kRparen);
  single('.', Type::kDot);
  single(':', Type::kColon);
  single(',', Type::kComma);
  const auto both = [&](char byte, Type lone, char second, Type pair) {
    starts[static_cast<unsigned char>(byte)] = Start{Action::kOperator, lone, pair, second};
  };
  both('>', Type::kGt, '=', Type::kGte);
  both('<', Type::kLt, '=', Type::kLte);
  both('=', Type::kAssign, '=', Type::kEq);
  both('!', Type::kIllegal, '=', Type::kNeq);
  both('&', Type::kAmpersand, '&', Type::kAnd);
  both('|', Type::kIllegal, '|', Type::kOr);
  starts['\n'].action = Action::kNewline;
  starts['"'].action = Action::kString;
  starts['/'].action = Action::kSlash;
  starts['+'].action = starts['-'].action = Action::kSign;
  return starts;
}();

bool hasClass(char32_t code_point, AsciiClass ascii_class) {
  return (kAsciiClasses[code_point] & ascii_class) != 0;
}

bool isDigit(char32_t code_point) {
  return code_point < 0x80 ? hasClass(code_point, kDigit) : support::IsDecimalDigit(code_point);
}

// The code point that starts at byte i of text (i < text.size()).
support::DecodedRune runeAt(std::string_view text, std::size_t i) {
  const auto first = static_cast<unsigned char>(text[i]);
  if (first < 0x80) {
    return {first, 1, true};
  }
  return support::DecodeRune(text.substr(i));
}

// The code point starting at byte i, or 0 at the end of text.
char32_t codePointAt(std::string_view text, std::size_t i) {
  return i < text.size() ? runeAt(text, i).code_point : 0;
}

// Whether any byte of word is a quote, a line feed or not ASCII: a byte a
// string literal cannot pass over unexamined. A zero byte of word ^ pattern
// is a match; the test for one may report a byte after a true match as
// well, never one where there is none.
bool endsPlainText(std::uint64_t word) {
  constexpr std::uint64_t kLowBits = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const auto hasZeroByte = [](std::uint64_t value) {
    return ((value - kLowBits) & ~value & kHighBits) != 0;
  };
  return (word & kHighBits) != 0 || hasZeroByte(word ^ (kLowBits * '"')) ||
         hasZeroByte(word ^ (kLowBits * '\n'));
}

struct Measure {
  std::int64_t code_points = 0;
  bool well_formed = true;
};

// Counts the code points of text, eight ASCII bytes at a time where it can.
Measure measure(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  Measure result;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + sizeof(std::uint64_t) <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        result.code_points += sizeof word;
        continue;
      }
    }
    const support::DecodedRune rune = runeAt(text, i);
    i += rune.width;
    ++result.code_points;
    result.well_formed = result.well_formed && rune.valid;
  }
  return result;
}

// The UTF-8 form of U+FFFD, the literal of an invalid byte.
constexpr std::string_view kReplacementText = "\xEF\xBF\xBD";

}  // namespace

bool IsBlank(char32_t code_point) { return code_point < 0x80 && hasClass(code_point, kBlank); }

bool IsIdentStart(char32_t code_point) {
  return code_point < 0x80 ? hasClass(code_point, kIdentStart) : support::IsLetter(code_point);
}

bool IsIdentContinue(char32_t code_point) {
  if (code_point < 0x80) {
    return hasClass(code_point, kIdentContinue);
  }
  return support::IsLetter(code_point) || support::IsDecimalDigit(code_point);
}

Lexer::Lexer(std::string_view utf8_source) : src_(utf8_source) {}

Lexer::Lexer(std::string_view utf8_source, std::size_t offset, std::int64_t line)
    : src_(utf8_source), pos_(offset), line_(line) {}

Lexer::Lexer(std::u32string_view code_points) : kept_(std::make_unique<Kept>()) {
  for (const char32_t code_point : code_points) {
    support::AppendUtf8(kept_->source, code_point);
  }
  src_ = kept_->source;
}

inline void Lexer::skipSpaces() {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(src_.data());
  const std::size_t size = src_.size();
  std::size_t end = pos_;
  while (end < size && kBlankBytes[bytes[end]] != 0) {
    ++end;
  }
  moveTo(end, static_cast<std::int64_t>(end - pos_));
}

template <Lexer::Skip skip>
inline void Lexer::skipBetweenTokens() {
  skipSpaces();
  if constexpr (skip == Skip::kInsignificant) {
    while (pos_ < src_.size()) {
      if (src_[pos_] == '\n') {
        ++pos_;
        ++line_;
        col_ = 1;
      } else if (src_[pos_] == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
        // A comment runs to the line feed, which sets the column afresh;
        // only one that ends the input needs its code points counted.
        const std::size_t end = lineEnd(pos_ + 2);
        const std::int64_t code_points =
            end == src_.size() ? measure(src_.substr(pos_, end - pos_)).code_points : 0;
        moveTo(end, code_points);
      } else {
        return;
      }
      skipSpaces();
    }
  }
}

std::size_t Lexer::lineEnd(std::size_t from) const {
  if (from >= src_.size()) {
    return src_.size();
  }
  const void* feed = std::memchr(src_.data() + from, '\n', src_.size() - from);
  return feed == nullptr ? src_.size() : static_cast<const char*>(feed) - src_.data();
}

std::string_view Lexer::textOf(std::size_t begin, std::size_t end, bool well_formed) {
  const std::string_view bytes = src_.substr(begin, end - begin);
  if (well_formed) {
    return bytes;
  }
  if (kept_ == nullptr) {
    kept_ = std::make_unique<Kept>();
  }
  return kept_->texts.emplace_back(support::SanitizeUtf8(bytes));
}

// Inlined where a token starts: identifiers are most tokens.
[[gnu::always_inline]] inline std::string_view Lexer::readIdent() {
  const std::size_t begin = pos_;
  const std::size_t size = src_.size();
  const auto* const bytes = reinterpret_cast<const unsigned char*>(src_.data());
  std::size_t end = pos_;
  std::size_t extra_bytes = 0;  // bytes beyond the first of each code point
  while (true) {
    // ASCII identifier bytes, four at a time while the input lasts.
    while (end + 4 <= size && (kIdentBytes[bytes[end]] & kIdentBytes[bytes[end + 1]] &
                               kIdentBytes[bytes[end + 2]] & kIdentBytes[bytes[end + 3]]) != 0) {
      end += 4;
    }
    while (end < size && kIdentBytes[bytes[end]] != 0) {
      ++end;
    }
    if (end < size && bytes[end] >= 0x80) {
      const support::DecodedRune rune = support::DecodeRune(src_.substr(end));
      if (IsIdentContinue(rune.code_point)) {
        end += rune.width;
        extra_bytes += rune.width - 1;
        continue;
      }
    } else if (end + 1 < size && bytes[end] == ':' && IsIdentContinue(codePointAt(src_, end + 1))) {
      // A ":" joins two identifier runs (main:03, Alice:hi).
      ++end;
      continue;
    }
    break;
  }
  moveTo(end, static_cast<std::int64_t>(end - begin - extra_bytes));
  return src_.substr(begin, end - begin);
}

// Inlined into NextToken and NextSignificant, which then build the token
// where their caller wants it.
template <Lexer::Skip skip>
[[gnu::always_inline]] inline void Lexer::next(Token& into) {
  skipBetweenTokens<skip>();
  if (atEnd()) {
    into = makeToken(Type::kEof, {}, line_, col_);
    return;
  }
  const std::int64_t line = line_;
  const std::int64_t col = col_;
  const auto c = static_cast<unsigned char>(src_[pos_]);
  const Start start = kStarts[c];
  if (start.action == Action::kIdent) {  // most tokens, so tested first
    const std::string_view literal = readIdent();
    into = makeToken(Type::kIdent, literal, line, col);
    return;
  }
  switch (start.action) {
    case Action::kSingle:
      moveTo(pos_ + 1, 1);
      into = makeToken(start.lone, src_.substr(pos_ - 1, 1), line, col);
      return;
    case Action::kOperator: {
      // Bytes of other code points are never ASCII, so one byte compares.
      if (pos_ + 1 < src_.size() && src_[pos_ + 1] == start.second) {
        moveTo(pos_ + 2, 2);
        into = makeToken(start.pair, src_.substr(pos_ - 2, 2), line, col);
        return;
      }
      moveTo(pos_ + 1, 1);
      into = makeToken(start.lone, src_.substr(pos_ - 1, 1), line, col);
      return;
    }
    case Action::kIdent:
      std::unreachable();  // read above
    case Action::kDigit: {
      const std::string_view literal = readNumber();
      into = makeToken(Type::kNumber, literal, line, col);
      return;
    }
    case Action::kNewline:
      ++pos_;
      ++line_;
      col_ = 1;
      into = makeToken(Type::kNewline, src_.substr(pos_ - 1, 1), line, col);
      return;
    case Action::kString: {
      const std::string_view literal = readString();
      into = makeToken(Type::kString, literal, line, col);
      return;
    }
    case Action::kSlash:
      if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
        const std::string_view literal = readComment();
        into = makeToken(Type::kComment, literal, line, col);
        return;
      }
      break;
    case Action::kSign:
      if (isDigit(codePointAt(src_, pos_ + 1))) {
        // The sign and the digits after it, read as one number.
        const std::size_t begin = pos_;
        moveTo(pos_ + 1, 1);
        readNumber();
        into = makeToken(Type::kSignedNumber, src_.substr(begin, pos_ - begin), line, col);
        return;
      }
      break;
    case Action::kNonAscii: {
      std::string_view literal;
      const Type type = readNonAscii(literal);
      into = makeToken(type, literal, line, col);
      return;
    }
    case Action::kIllegal:
      break;
  }
  moveTo(pos_ + 1, 1);
  into = makeToken(Type::kIllegal, src_.substr(pos_ - 1, 1), line, col);
  return;
}

Token Lexer::NextToken() {
  Token token;
  next<Skip::kBlanks>(token);
  return token;
}

Token Lexer::NextSignificant() {
  Token token;
  next<Skip::kInsignificant>(token);
  return token;
}

void Lexer::NextSignificant(Token& into) { next<Skip::kInsignificant>(into); }

// A code point beyond ASCII starts a number, an identifier or nothing.
Type Lexer::readNonAscii(std::string_view& literal) {
  const support::DecodedRune rune = runeAt(src_, pos_);
  if (isDigit(rune.code_point)) {
    literal = readNumber();
    return Type::kNumber;
  }
  if (IsIdentStart(rune.code_point)) {
    literal = readIdent();
    return Type::kIdent;
  }
  literal = rune.valid ? src_.substr(pos_, rune.width) : kReplacementText;
  moveTo(pos_ + rune.width, 1);
  return Type::kIllegal;
}

// The readers below never cross a line feed, so they move by whole runs of
// code points on the current line.

std::string_view Lexer::readString() {
  const std::size_t begin = pos_ + 1;  // after the opening quote
  std::size_t end = begin;
  std::int64_t code_points = 0;
  bool well_formed = true;
  while (end < src_.size()) {
    // Eight plain ASCII bytes at a time, up to the eight before the end.
    if (end + sizeof(std::uint64_t) <= src_.size()) {
      std::uint64_t word;
      std::memcpy(&word, src_.data() + end, sizeof word);
      if (!endsPlainText(word)) {
        end += sizeof word;
        code_points += sizeof word;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(src_[end]);
    if (byte == '"' || byte == '\n') {
      break;
    }
    if (byte < 0x80) {
      ++end;
    } else {
      const support::DecodedRune rune = support::DecodeRune(src_.substr(end));
      end += rune.width;
      well_formed = well_formed && rune.valid;
    }
    ++code_points;
  }
  const std::string_view literal = textOf(begin, end, well_formed);
  const bool closed = end < src_.size() && src_[end] == '"';
  moveTo(closed ? end + 1 : end, code_points + (closed ? 2 : 1));
  return literal;
}

std::string_view Lexer::readComment() {
  const std::size_t begin = pos_ + 2;  // after "//"
  const std::size_t end = lineEnd(begin);
  const Measure text = measure(src_.substr(begin, end - begin));
  const std::string_view literal = support::TrimSpace(textOf(begin, end, text.well_formed));
  moveTo(end, text.code_points + 2);
  return literal;
}

std::string_view Lexer::readNumber() {
  const std::size_t begin = pos_;
  const std::size_t size = src_.size();
  const auto* const bytes = reinterpret_cast<const unsigned char*>(src_.data());
  std::size_t end = pos_;
  std::size_t extra_bytes = 0;  // bytes beyond the first of each code point
  while (true) {
    while (end < size && static_cast<unsigned>(bytes[end] - '0') < 10u) {
      ++end;
    }
    if (end < size && bytes[end] >= 0x80) {
      const support::DecodedRune rune = support::DecodeRune(src_.substr(end));
      if (support::IsDecimalDigit(rune.code_point)) {
        end += rune.width;
        extra_bytes += rune.width - 1;
        continue;
      }
    }
    break;
  }
  moveTo(end, static_cast<std::int64_t>(end - begin - extra_bytes));
  return src_.substr(begin, end - begin);
}

Token Lexer::ReadDialogueText() {
  const std::int64_t line = line_;
  const std::int64_t col = col_;
  skipSpaces();
  const std::size_t begin = pos_;
  const std::size_t end = lineEnd(begin);
  std::size_t trimmed = end;
  // Blanks are single bytes that no other code point's bytes contain.
  while (trimmed > begin && IsBlank(static_cast<unsigned char>(src_[trimmed - 1]))) {
    --trimmed;
  }
  const Measure text = measure(src_.substr(begin, trimmed - begin));
  const std::string_view literal = textOf(begin, trimmed, text.well_formed);
  moveTo(end, text.code_points + static_cast<std::int64_t>(end - trimmed));
  Token result = makeToken(Type::kString, literal, line, col);
  result.EndCol -=
      static_cast<std::int64_t>(end - trimmed);  // the trimmed blanks are not part of it
  return result;
}

}  // namespace lexer

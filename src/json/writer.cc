#include "json/writer.h"

#include <charconv>

#include "support/huge_pages.h"
#include "support/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes \uXXXX and returns the end.
char* writeUnicodeEscape(char* cursor, char32_t code_point) {
  *cursor++ = '\\';
  *cursor++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4) *cursor++ = kHexDigits[(code_point >> shift) & 0xF];
  return cursor;
}

// Writes the two bytes of a short escape and returns the end.
char* writeEscape(char* cursor, char letter) {
  cursor[0] = '\\';
  cursor[1] = letter;
  return cursor + 2;
}

// AppendQuoted writes a text in runs of at most this many bytes, each into
// room for its longest escaped form (six bytes per byte), so that a long
// text never needs room for six times itself at once.
constexpr std::size_t kQuotedRunBytes = 4096;
// The most bytes a rune that starts inside a run reaches past its end.
constexpr std::size_t kRuneOverrunBytes = 3;
constexpr std::size_t kMostEscapedBytesPerByte = 6;  // \u00XX

// Marks of a word of eight bytes: high bits where it may hold an ASCII byte
// that needs an escape, and its bytes at or above 0x80. With ones =
// 0x0101...01 and highs = 0x8080...80, (v - ones) & ~v & highs is non-zero
// exactly when v holds a zero byte; with a count in place of ones, a byte
// below it. The pairs '<' '>' and '"' '&' differ in one bit each, so one
// compare covers a pair. Only whether a mark is set is exact, not where.
struct WordMarks {
  std::uint64_t escaped;
  std::uint64_t high;
};

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

inline WordMarks wordMarks(std::uint64_t word) {
  const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  return {((word - kOnes * 0x20) & ~word & kHighs) |
              hasZero((word | kOnes * 0x02) ^ (kOnes * '>')) |
              hasZero((word | kOnes * 0x04) ^ (kOnes * '&')) | hasZero(word ^ (kOnes * '\\')),
          word & kHighs};
}

inline std::uint64_t load64(const char* from) {
  std::uint64_t word;
  std::memcpy(&word, from, 8);
  return word;
}

inline std::uint64_t load32(const char* from) {
  std::uint32_t word;
  std::memcpy(&word, from, 4);
  return word;
}

// The bytes of a text shorter than eight as one word: the bytes may repeat
// (the loads overlap) and the rest is filled with 'a', none of which
// changes whether a mark is set.
inline std::uint64_t shortWord(const char* data, std::size_t size) {
  if (size >= 4) return load32(data) | load32(data + size - 4) << 32;
  if (size == 0) return kOnes * 'a';
  return (kOnes * 'a' & ~std::uint64_t{0xFFFFFF}) | static_cast<unsigned char>(data[0]) |
         std::uint64_t{static_cast<unsigned char>(data[size / 2])} << 8 |
         std::uint64_t{static_cast<unsigned char>(data[size - 1])} << 16;
}

enum class Scan { kVerbatim, kNonAscii, kEscaped };

#if defined(__SSE2__)
// The marks of sixteen bytes as bit masks. A signed compare against 0x20
// is true for the control characters and for every byte at or above 0x80;
// the sign bits tell the two apart.
struct ChunkMarks {
  int escaped;
  int high;
};

inline ChunkMarks chunkMarks(__m128i chunk) {
  const int below_space = _mm_movemask_epi8(_mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)));
  const int high = _mm_movemask_epi8(chunk);
  const __m128i marks = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x02)), _mm_set1_epi8('>')),
                   _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x04)), _mm_set1_epi8('&'))),
      _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\')));
  return {(below_space & ~high) | _mm_movemask_epi8(marks), high};
}

inline ChunkMarks chunkMarks(const char* from) {
  return chunkMarks(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}
#endif

// Whether text holds an ASCII byte that needs an escape (kEscaped), else
// whether it holds any byte at or above 0x80 (kNonAscii). Every byte is
// looked at without a loop over single bytes: a text of sixteen bytes or
// more in blocks of sixteen, the last block overlapping the one before; a
// shorter one in one or two words of eight, overlapping likewise.
inline Scan scan(std::string_view text) {
  const char* data = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  if (size >= 16) {
    int high = 0;
    for (std::size_t i = 0; i + 16 < size; i += 16) {
      const ChunkMarks marks = chunkMarks(data + i);
      if (marks.escaped != 0) return Scan::kEscaped;
      high |= marks.high;
    }
    const ChunkMarks last = chunkMarks(data + size - 16);
    if (last.escaped != 0) return Scan::kEscaped;
    return (high | last.high) != 0 ? Scan::kNonAscii : Scan::kVerbatim;
  }
  // A shorter text as one block of two words, in the vector registers,
  // which leaves the general ones to the caller.
  const __m128i chunk =
      size >= 8
          ? _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + size - 8)))
          : _mm_set1_epi64x(static_cast<long long>(shortWord(data, size)));
  const ChunkMarks marks = chunkMarks(chunk);
#else
  if (size >= 16) {
    std::uint64_t high = 0;
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      const WordMarks marks = wordMarks(load64(data + i));
      if (marks.escaped != 0) return Scan::kEscaped;
      high |= marks.high;
    }
    const WordMarks last = wordMarks(load64(data + size - 8));
    if (last.escaped != 0) return Scan::kEscaped;
    return (high | last.high) != 0 ? Scan::kNonAscii : Scan::kVerbatim;
  }
  WordMarks marks;
  if (size >= 8) {
    const WordMarks head = wordMarks(load64(data));
    const WordMarks tail = wordMarks(load64(data + size - 8));
    marks = {head.escaped | tail.escaped, head.high | tail.high};
  } else {
    marks = wordMarks(shortWord(data, size));
  }
#endif
  if (marks.escaped != 0) return Scan::kEscaped;
  return marks.high != 0 ? Scan::kNonAscii : Scan::kVerbatim;
}

// Whether valid UTF-8 text, free of ASCII escapes, is free of U+2028 and
// U+2029 too (kNonAscii texts).
[[gnu::noinline]] bool nonAsciiCopiesVerbatim(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const support::DecodedRune rune = support::DecodeRune(text.substr(i));
    if (!rune.valid || rune.code_point == 0x2028 || rune.code_point == 0x2029) return false;
    i += rune.width;
  }
  return true;
}

}  // namespace

bool CopiesVerbatim(std::string_view text) {
  switch (scan(text)) {
    case Scan::kVerbatim:
      return true;
    case Scan::kEscaped:
      return false;
    case Scan::kNonAscii:
      break;
  }
  return nonAsciiCopiesVerbatim(text);
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t run_end = std::min(text.size(), i + kQuotedRunBytes);
    const std::size_t size = out.size();
    const std::size_t most = kMostEscapedBytesPerByte * (run_end - i + kRuneOverrunBytes);
    out.resize_and_overwrite(size + most, [&](char* data, std::size_t) {
      char* cursor = data + size;
      while (i < run_end) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
          const support::DecodedRune rune = support::DecodeRune(text.substr(i));
          if (!rune.valid) {
            cursor = writeUnicodeEscape(cursor, support::kReplacementCharacter);
          } else if (rune.code_point == 0x2028 || rune.code_point == 0x2029) {
            cursor = writeUnicodeEscape(cursor, rune.code_point);
          } else {
            std::memcpy(cursor, text.data() + i, rune.width);
            cursor += rune.width;
          }
          i += rune.width;
          continue;
        }
        ++i;
        switch (byte) {
          case '"':
            cursor = writeEscape(cursor, '"');
            break;
          case '\\':
            cursor = writeEscape(cursor, '\\');
            break;
          case '\n':
            cursor = writeEscape(cursor, 'n');
            break;
          case '\r':
            cursor = writeEscape(cursor, 'r');
            break;
          case '\t':
            cursor = writeEscape(cursor, 't');
            break;
          case '\b':
            cursor = writeEscape(cursor, 'b');
            break;
          case '\f':
            cursor = writeEscape(cursor, 'f');
            break;
          case '<':
          case '>':
          case '&':
            cursor = writeUnicodeEscape(cursor, byte);
            break;
          default:
            if (byte < 0x20) {
              cursor = writeUnicodeEscape(cursor, byte);
            } else {
              *cursor++ = static_cast<char>(byte);
            }
        }
      }
      return static_cast<std::size_t>(cursor - data);
    });
  }
  out += '"';
}

void Sink::Gather(std::span<const std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  Take(text);
}

void StringSink::Gather(std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) Text += piece;
}

void StringSink::Take(std::string& text) {
  if (Text.empty()) {
    Text.swap(text);
  } else {
    Text += text;
  }
  text.clear();
}

Writer& Writer::operator=(const Writer& other) {
  if (this == &other) return *this;
  settle();
  other.settle();
  out_ = other.out_;
  copyPlace(other);
  return *this;
}

Writer& Writer::operator=(Writer&& other) noexcept {
  if (this == &other) return *this;
  settle();
  other.settle();
  out_ = std::move(other.out_);
  copyPlace(other);
  return *this;
}

void Writer::copyPlace(const Writer& other) {
  sink_ = other.sink_;
  piece_bytes_ = other.piece_bytes_;
  depth_ = other.depth_;
  base_ = other.base_;
  indent_ = other.indent_;
  first_ = other.first_;
  after_key_ = other.after_key_;
}

void Writer::makeRoom(std::size_t most) {
  settle();
  const std::size_t size = out_.size();
  // reserve at least doubles a capacity it raises.
  if (out_.capacity() - size < most) out_.reserve(size + most);
  // The room past the text is left as it is: every byte of it is written
  // before it is part of the text.
  out_.resize_and_overwrite(out_.capacity(), [](char*, std::size_t room) { return room; });
  char* const data = out_.data();
  cursor_ = data + size;
  limit_ = data + out_.size();
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  hand_over_at_ = piece_bytes_ > UINTPTR_MAX - start ? UINTPTR_MAX : start + piece_bytes_;
}

void Writer::settle() const {
  if (cursor_ == nullptr) return;
  out_.resize(static_cast<std::size_t>(cursor_ - out_.data()));
  cursor_ = nullptr;
  limit_ = nullptr;
  hand_over_at_ = UINTPTR_MAX;
}

void Writer::StreamTo(Sink& sink, std::size_t piece_bytes) {
  settle();
  sink_ = &sink;
  piece_bytes_ = std::max<std::size_t>(piece_bytes, 1);
  // Room for a piece and the longest run that can push it past its size,
  // so that the buffer is rarely moved.
  out_.reserve(piece_bytes_ + (piece_bytes_ >> 2));
}

void Writer::Flush() {
  settle();
  if (sink_ == nullptr || out_.empty()) return;
  sink_->Take(out_);
  out_.clear();
  if (out_.capacity() < piece_bytes_) out_.reserve(piece_bytes_ + (piece_bytes_ >> 2));
}

void Writer::handOver() { Flush(); }

void Writer::AppendWritten(std::string& text) {
  settle();
  if (sink_ != nullptr && text.size() >= piece_bytes_ / 2) {
    Flush();
    sink_->Take(text);
    return;
  }
  out_ += text;
  text.clear();
  if (out_.size() >= piece_bytes_) handOver();
}

void Writer::Reserve(std::size_t bytes) {
  settle();
  out_.reserve(bytes);
  support::AdviseHugePages(out_.data(), out_.capacity());
}

void Writer::quoteSlowly(std::string_view value) {
  append(valuePrefixBytes(), [&](char* cursor) { return writeValuePrefix(cursor); });
  settle();
  AppendQuoted(out_, value);
}

void Writer::String(std::string_view value) {
  if (!CopiesVerbatim(value)) {
    quoteSlowly(value);
    return;
  }
  append(valuePrefixBytes() + value.size() + 2,
         [&](char* cursor) { return writeQuoted(writeValuePrefix(cursor), value); });
}

void Writer::stringMemberSlowly(Name key, std::string_view value) {
  Key(key);
  String(value);
}

namespace {

// "00" to "99": two digits of a number per copy.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int pair = 0; pair < 100; ++pair) {
      text[2 * pair] = static_cast<char>('0' + pair / 10);
      text[2 * pair + 1] = static_cast<char>('0' + pair % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

// Step numbers below this are written by the short path of IdMember: up to
// eight digits, a count no episode comes near.
constexpr std::int64_t kShortIdLimit = 100'000'000;

// Writes number (0 <= number < kShortIdLimit) in decimal, padded with zeros
// to at least four digits, and returns the end.
char* writePaddedDigits(char* cursor, std::uint32_t number) {
  const std::size_t width = number < 10'000       ? 4
                            : number < 100'000    ? 5
                            : number < 1'000'000  ? 6
                            : number < 10'000'000 ? 7
                                                  : 8;
  // Four zeros, of which the digits overwrite as many as they fill.
  std::memcpy(cursor, "0000", 4);
  char* digit = cursor + width;
  while (number >= 100) {
    digit -= 2;
    std::memcpy(digit, kDigitPairs.text + 2 * (number % 100), 2);
    number /= 100;
  }
  if (number >= 10) {
    std::memcpy(digit - 2, kDigitPairs.text + 2 * number, 2);
  } else {
    digit[-1] = static_cast<char>('0' + number);
  }
  return cursor + width;
}

}  // namespace

void Writer::IdMember(Name key, std::int64_t number, std::string_view tag) {
  if (key.plain() && number >= 0 && number < kShortIdLimit) [[likely]] {
    append(separatorBytes() + key.text().size() + kKeyPunctuationBytes + 8 + tag.size() + 3,
           [&](char* cursor) {
             cursor = writePlainKey(cursor, key.text());
             *cursor++ = '"';
             cursor = writePaddedDigits(cursor, static_cast<std::uint32_t>(number));
             *cursor++ = '_';
             cursor = copyBytes(cursor, tag.data(), tag.size());
             *cursor++ = '"';
             return cursor;
           });
    return;
  }
  idMemberSlowly(key, number, tag);
}

void Writer::idMemberSlowly(Name key, std::int64_t number, std::string_view tag) {
  const bool plain_key = key.plain();
  if (!plain_key) keySlowly(key.text());
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  const std::size_t padding = length < 4 ? 4 - length : 0;
  const std::size_t key_bytes =
      plain_key ? separatorBytes() + key.text().size() + kKeyPunctuationBytes : 0;
  append(key_bytes + padding + length + tag.size() + 3, [&](char* cursor) {
    if (plain_key) {
      cursor = writePlainKey(cursor, key.text());
    } else {
      after_key_ = false;
    }
    *cursor++ = '"';
    // Four zeros, of which the digits overwrite as many as they fill.
    std::memcpy(cursor, "0000", 4);
    cursor = copyBytes(cursor + padding, digits, length);
    *cursor++ = '_';
    cursor = copyBytes(cursor, tag.data(), tag.size());
    *cursor++ = '"';
    return cursor;
  });
}

void Writer::Int(std::int64_t value) {
  append(valuePrefixBytes() + 20, [&](char* cursor) {
    cursor = writeValuePrefix(cursor);
    return std::to_chars(cursor, cursor + 20, value).ptr;
  });
}

void Writer::Null() {
  append(valuePrefixBytes() + 4, [&](char* cursor) {
    cursor = writeValuePrefix(cursor);
    std::memcpy(cursor, "null", 4);
    return cursor + 4;
  });
}

void Writer::keySlowly(std::string_view key) {
  append(separatorBytes(), [&](char* cursor) { return writeSeparator(cursor); });
  settle();
  AppendQuoted(out_, key);
  out_ += ": ";
  after_key_ = true;
}

Name::Name(std::string_view text)
    : data_(text.data()), sizeAndPlain_(pack(text.size(), CopiesVerbatim(text))) {}

void Writer::Bool(bool value) {
  const std::string_view text = value ? "true" : "false";
  append(valuePrefixBytes() + text.size(), [&](char* cursor) {
    cursor = writeValuePrefix(cursor);
    std::memcpy(cursor, text.data(), text.size());
    return cursor + text.size();
  });
}

void Writer::NumberText(std::string_view text) {
  append(valuePrefixBytes() + text.size(), [&](char* cursor) {
    cursor = writeValuePrefix(cursor);
    std::memcpy(cursor, text.data(), text.size());
    return cursor + text.size();
  });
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

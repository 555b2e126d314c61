#include "ast/keywords.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace ast {
namespace {

enum class Shape { kLine, kBlock };

struct DirectiveEntry {
  std::string_view word;
  Directive directive;
  Shape shape;
};

constexpr DirectiveEntry kDirectives[] = {
#define DUSK_DIRECTIVE_ENTRY(name, word, shape) {word, Directive::name, Shape::shape},
    DUSK_DIRECTIVES(DUSK_DIRECTIVE_ENTRY)
#undef DUSK_DIRECTIVE_ENTRY
};

// Directive words are looked up once per "@" in a script: an open-addressed
// table hashed by length and first and last byte decides with one hash and
// mostly one comparison. The table has room to spare, so probes end soon.
constexpr std::size_t kDirectiveSlots = 64;
constexpr std::int8_t kEmptySlot = -1;

constexpr std::size_t directiveHash(std::string_view word) {
  return (word.size() * 7 + static_cast<unsigned char>(word.front()) * 3 +
          static_cast<unsigned char>(word.back())) %
         kDirectiveSlots;
}

constexpr std::array<std::int8_t, kDirectiveSlots> kDirectiveTable = [] {
  std::array<std::int8_t, kDirectiveSlots> table{};
  table.fill(kEmptySlot);
  for (std::size_t i = 0; i < std::size(kDirectives); ++i) {
    std::size_t slot = directiveHash(kDirectives[i].word);
    while (table[slot] != kEmptySlot) slot = (slot + 1) % kDirectiveSlots;
    table[slot] = static_cast<std::int8_t>(i);
  }
  return table;
}();

// The longest directive word a comparison by sameBytes can cover.
constexpr std::size_t kMaxWordBytes = 16;
static_assert(std::ranges::all_of(kDirectives, [](const DirectiveEntry& entry) {
  return !entry.word.empty() && entry.word.size() <= kMaxWordBytes;
}));

// Whether two texts of the same size, at most kMaxWordBytes, hold the same
// bytes. Each is read as two words, one from each end (overlapping when
// the text is shorter than both), so no loop runs over the bytes and no
// call compares memory: the lookup runs once per directive in a script.
bool sameBytes(std::string_view left, std::string_view right) {
  const std::size_t size = left.size();
  const auto ends = [&]<class Word>(Word) {
    Word left_first, left_last, right_first, right_last;
    std::memcpy(&left_first, left.data(), sizeof(Word));
    std::memcpy(&left_last, left.data() + size - sizeof(Word), sizeof(Word));
    std::memcpy(&right_first, right.data(), sizeof(Word));
    std::memcpy(&right_last, right.data() + size - sizeof(Word), sizeof(Word));
    return ((left_first ^ right_first) | (left_last ^ right_last)) == 0;
  };
  if (size >= sizeof(std::uint64_t)) return ends(std::uint64_t{});
  if (size >= sizeof(std::uint32_t)) return ends(std::uint32_t{});
  if (size >= sizeof(std::uint16_t)) return ends(std::uint16_t{});
  return size == 0 || left[0] == right[0];
}

void append(std::string& out, std::string_view member, ListQuotes quotes) {
  switch (quotes) {
    case ListQuotes::kNone:
      out += member;
      return;
    case ListQuotes::kSingle:
      out += '\'';
      out += member;
      out += '\'';
      return;
  }
}

}  // namespace

int DirectiveNumber(std::string_view word) {
  if (word.empty()) return -1;
  for (std::size_t slot = directiveHash(word); kDirectiveTable[slot] != kEmptySlot;
       slot = (slot + 1) % kDirectiveSlots) {
    const DirectiveEntry& entry = kDirectives[kDirectiveTable[slot]];
    if (entry.word.size() == word.size() && sameBytes(entry.word, word)) {
      return static_cast<int>(entry.directive);
    }
  }
  return -1;
}

bool OpensBlock(Directive directive) {
  return kDirectives[static_cast<std::size_t>(directive)].shape == Shape::kBlock;
}

std::string ListAll(std::span<const std::string_view> table, ListQuotes quotes) {
  std::string out;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) out += ", ";
    append(out, table[i], quotes);
  }
  return out;
}

std::string ListAlternatives(std::span<const std::string_view> table, ListQuotes quotes) {
  std::string out;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) out += table.size() == 2 ? " or " : i + 1 == table.size() ? ", or " : ", ";
    append(out, table[i], quotes);
  }
  return out;
}

}  // namespace ast

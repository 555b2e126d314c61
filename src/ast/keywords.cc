#include "ast/keywords.h"

#include <array>
#include <cstdint>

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

std::optional<Directive> FindDirective(std::string_view word) {
  if (word.empty()) return std::nullopt;
  for (std::size_t slot = directiveHash(word); kDirectiveTable[slot] != kEmptySlot;
       slot = (slot + 1) % kDirectiveSlots) {
    const DirectiveEntry& entry = kDirectives[kDirectiveTable[slot]];
    // The words are a few bytes long: a byte loop decides sooner than a
    // call to compare memory.
    if (entry.word.size() != word.size()) continue;
    std::size_t i = 0;
    while (i < word.size() && entry.word[i] == word[i]) ++i;
    if (i == word.size()) return entry.directive;
  }
  return std::nullopt;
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

#include "ast/keywords.h"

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
  for (const DirectiveEntry& entry : kDirectives) {
    if (entry.word == word) return entry.directive;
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

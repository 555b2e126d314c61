#include "ast/keywords.h"

namespace ast {
namespace {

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

// Reading the statement on one source line around the cursor, for the
// features that must work while the document does not parse.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resolver/resolver.h"

namespace lsp {

struct Word {
  std::size_t Begin = 0;  // byte offsets in the line
  std::size_t End = 0;
  std::string_view Text;
};

// Letters, digits, '_', ':', '.' and '-': the characters of ids, handles
// and branch keys.
[[nodiscard]] bool IsWordByte(char c);

// The whitespace-separated words of a line, up to a "//" comment.
[[nodiscard]] std::vector<Word> WordsOf(std::string_view line);

// The index of the word holding byte offset at (its end counts), if any.
[[nodiscard]] std::optional<std::size_t> WordIndexAt(const std::vector<Word>& words,
                                                     std::size_t at);

// The asset table a directive's first argument names: "bg", "music",
// "sfx", "cg" and "minigame" (after "@" or "&"); for "@<character>" the
// character's looks. Nothing for other directives.
[[nodiscard]] const resolver::StringMap* AssetTableOf(std::string_view directive,
                                                      const resolver::Resolver& mapping);

// The URL a handle of that directive resolves to, if the mapping has it.
[[nodiscard]] std::optional<std::string> AssetUrlOf(std::string_view directive,
                                                    std::string_view handle,
                                                    const resolver::Resolver& mapping);

}  // namespace lsp

/*
 * Cuts single lines into words and looks words up in the asset mapping, without a parser. A caller
 * splits a line, finds the word under the cursor and hands the directive and its handle to the
 * lookups. No state is kept: words and table pointers refer to the caller's line and mapping and
 * are valid only as long as those.
 */
#include "lsp/line_scan.h"

namespace lsp {

// Bytes from 0x80 up count, so multi-byte UTF-8 letters are not split.
bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '.' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

std::vector<Word> WordsOf(std::string_view line) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    // Only a "//" at the start of a word opens a comment, so "a//b" stays one word.
    if (line.substr(i, 2) == "//") break;
    const std::size_t begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back(Word{begin, i, line.substr(begin, i - begin)});
  }
  return words;
}

std::optional<std::size_t> WordIndexAt(const std::vector<Word>& words, std::size_t at) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    // In "@bg park" the words span 0 to 3 and 4 to 8, so offset 3 finds the first and 8 the
    // second.
    if (at >= words[i].Begin && at <= words[i].End) return i;
  }
  return std::nullopt;
}

const resolver::StringMap* AssetTableOf(std::string_view directive,
                                        const resolver::Resolver& mapping) {
  if (directive.empty() || (directive.front() != '@' && directive.front() != '&')) return nullptr;
  directive.remove_prefix(1);
  if (directive == "bg") return &mapping.Bg;
  if (directive == "music") return &mapping.Music;
  if (directive == "sfx") return &mapping.Sfx;
  if (directive == "cg") return &mapping.Cg;
  if (directive == "minigame") return &mapping.Minigames;
  // The fixed names are tested first, so a character called "bg" is not reached here.
  const auto character = mapping.Characters.find(directive);
  if (character != mapping.Characters.end()) return &character->second;
  return nullptr;
}

std::optional<std::string> AssetUrlOf(std::string_view directive, std::string_view handle,
                                      const resolver::Resolver& mapping) {
  const resolver::StringMap* table = AssetTableOf(directive, mapping);
  if (table == nullptr || table->find(handle) == table->end()) return std::nullopt;
  // A table was found, so the directive does start with "@" or "&" and is not empty.
  directive.remove_prefix(1);
  support::Result<std::string> url = support::Fail("unmapped");
  if (directive == "bg") {
    url = mapping.ResolveBg(handle);
  } else if (directive == "music") {
    url = mapping.ResolveMusic(handle);
  } else if (directive == "sfx") {
    url = mapping.ResolveSfx(handle);
  } else if (directive == "cg") {
    url = mapping.ResolveCg(handle);
  } else if (directive == "minigame") {
    url = mapping.ResolveMinigame(handle);
  } else {
    url = mapping.ResolveCharacter(directive, handle);
  }
  if (!url) return std::nullopt;
  return *url;
}

}  // namespace lsp

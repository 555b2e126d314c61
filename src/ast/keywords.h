// The accepted texts of the tree's fixed-vocabulary fields. The parser
// rejects other words as it reads; the validator checks trees built by
// any means against the same tables, and the messages of both list the
// accepted texts from them.
//
// Every table is compared exactly (case-sensitive).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ast {

inline constexpr std::array<std::string_view, 9> kValidBubbleTypes = {
    "anger", "sweat", "heart", "question", "exclaim", "idea", "music", "doom", "ellipsis"};
inline constexpr std::array<std::string_view, 6> kValidTrickTypes = {"tap",   "hold",  "swipe",
                                                                     "shake", "swing", "tilt"};
inline constexpr std::array<std::string_view, 2> kValidSignalKinds = {"mark", "int"};
inline constexpr std::array<std::string_view, 4> kValidRarities = {"uncommon", "rare", "epic",
                                                                   "legendary"};
inline constexpr std::array<std::string_view, 3> kValidEndTypes = {"complete", "to_be_continued",
                                                                   "bad_ending"};
inline constexpr std::array<std::string_view, 2> kValidCheckResults = {"success", "fail"};
inline constexpr std::array<std::string_view, 3> kValidChoiceResults = {"success", "fail", "any"};

// The members are a few bytes long and most texts differ in length or in
// the first byte, so a byte loop decides sooner than a memcmp call per
// member.
template <std::size_t N>
[[nodiscard]] constexpr bool Contains(const std::array<std::string_view, N>& table,
                                      std::string_view text) {
  for (std::string_view member : table) {
    if (member.size() != text.size()) continue;
    std::size_t i = 0;
    while (i < text.size() && member[i] == text[i]) ++i;
    if (i == text.size()) return true;
  }
  return false;
}

// The directive words: after "@" (or "&") one of these names a directive,
// any other word a character. The parser dispatches on them and the fixer
// tells keywords from character names by them. Block directives open a
// "{ ... }" of statements or fields, so they cannot take the concurrent "&".
#define DUSK_DIRECTIVES(X)          \
  X(kBg, "bg", kLine)               \
  X(kCg, "cg", kLine)               \
  X(kPhone, "phone", kBlock)        \
  X(kText, "text", kLine)           \
  X(kMusic, "music", kLine)         \
  X(kSfx, "sfx", kLine)             \
  X(kMinigame, "minigame", kBlock)  \
  X(kTrick, "trick", kLine)         \
  X(kChoice, "choice", kBlock)      \
  X(kOption, "option", kLine)       \
  X(kAffection, "affection", kLine) \
  X(kSignal, "signal", kLine)       \
  X(kButterfly, "butterfly", kLine) \
  X(kIf, "if", kBlock)              \
  X(kElse, "else", kLine)           \
  X(kGate, "gate", kBlock)          \
  X(kNext, "next", kLine)           \
  X(kEnd, "end", kLine)             \
  X(kEpisode, "episode", kBlock)    \
  X(kCheck, "check", kLine)         \
  X(kPause, "pause", kLine)         \
  X(kAchievement, "achievement", kLine)

enum class Directive {
#define DUSK_DIRECTIVE_ENUMERATOR(name, word, shape) name,
  DUSK_DIRECTIVES(DUSK_DIRECTIVE_ENUMERATOR)
#undef DUSK_DIRECTIVE_ENUMERATOR
};

// The directive a word names (compared exactly) as the number of its
// enumerator, or -1 when it names none. FindDirective is inline over it: an
// optional returned from a call comes back through memory, written in two
// parts and read back at once as one, which stalls the lookup of every
// directive in a script.
[[nodiscard]] int DirectiveNumber(std::string_view word);

// The directive a word names (compared exactly), if any.
[[nodiscard]] inline std::optional<Directive> FindDirective(std::string_view word) {
  const int number = DirectiveNumber(word);
  if (number < 0) return std::nullopt;
  return static_cast<Directive>(number);
}

// Whether the directive opens a block (see above).
[[nodiscard]] bool OpensBlock(Directive directive);

// How a message writes each member of a listed table.
enum class ListQuotes {
  kNone,    // anger, sweat
  kSingle,  // 'success', 'fail'
};

// The members joined with ", ": "mark, int".
[[nodiscard]] std::string ListAll(std::span<const std::string_view> table,
                                  ListQuotes quotes = ListQuotes::kNone);

// The members as alternatives: "brave or safe", "success, fail, or any".
[[nodiscard]] std::string ListAlternatives(std::span<const std::string_view> table,
                                           ListQuotes quotes = ListQuotes::kNone);

}  // namespace ast

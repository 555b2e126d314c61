/*
 * Measures text in one pass over its code points. Each is decoded, sorted into a class by its
 * Unicode category from utf8proc, and then either extends the current run, ends it, or is counted
 * on its own. ReadingSeconds turns the resulting counts into time.
 */
#include "outline/words.h"

#include <utf8proc.h>

#include "support/utf8.h"

namespace outline {
namespace {

// Both ends are inclusive.
struct Range {
  char32_t first;
  char32_t last;
};

// Blocks of the scripts written without spaces between words.
constexpr Range kUnspacedScripts[] = {
    {0x0E00, 0x0EFF},    // Thai, Lao
    {0x1000, 0x109F},    // Myanmar
    {0x1780, 0x17FF},    // Khmer
    {0x3005, 0x3007},    // ideographic iteration and number marks
    {0x3040, 0x30FF},    // Hiragana, Katakana
    {0x31F0, 0x31FF},    // Katakana phonetic extensions
    {0x3400, 0x4DBF},    // CJK extension A
    {0x4E00, 0x9FFF},    // CJK unified ideographs
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFF66, 0xFF9F},    // half-width Katakana
    {0x20000, 0x3FFFF},  // CJK extensions B and later
};

bool inUnspacedScript(char32_t code_point) {
  for (const Range& range : kUnspacedScripts) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

enum class Class { kSpace, kMark, kScriptLetter, kWordCharacter, kOther };

Class classify(char32_t code_point) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return Class::kSpace;
    case UTF8PROC_CATEGORY_CC:
      return code_point == '\t' || code_point == '\n' || code_point == '\r' || code_point == '\v' ||
                     code_point == '\f'
                 ? Class::kSpace
                 : Class::kOther;
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return Class::kMark;
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_NL:
      // Only letters and letter numbers get here, so punctuation and digits inside the listed
      // blocks are not counted as script letters.
      return inUnspacedScript(code_point) ? Class::kScriptLetter : Class::kWordCharacter;
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NO:
      return Class::kWordCharacter;
    default:
      return Class::kOther;
  }
}

}  // namespace

TextSize MeasureText(std::string_view text) {
  TextSize size;
  bool inRun = false;
  // Set once the run holds a letter or digit. "came!" ends as a word, while a lone dash is a run
  // that adds characters but no word.
  bool runHasWordCharacter = false;
  auto endRun = [&] {
    if (inRun && runHasWordCharacter) ++size.words;
    inRun = false;
    runHasWordCharacter = false;
  };
  while (!text.empty()) {
    const support::DecodedRune rune = support::DecodeRune(text);
    text.remove_prefix(rune.width);
    switch (classify(rune.code_point)) {
      case Class::kSpace:
        endRun();
        break;
      case Class::kMark:
        // A mark leaves the run open, so "cafe" with a combining accent remains one word of four
        // characters.
        break;  // part of the character before it
      case Class::kScriptLetter:
        // Closes a word that touches the script letter without a space, so it is still counted.
        endRun();
        ++size.scriptCharacters;
        ++size.characters;
        break;
      case Class::kWordCharacter:
        inRun = true;
        runHasWordCharacter = true;
        ++size.characters;
        break;
      case Class::kOther:
        inRun = true;
        ++size.characters;
        break;
    }
  }
  // Text that does not end in white space still has its last run open here.
  endRun();
  return size;
}

std::int64_t ReadingSeconds(const TextSize& size, std::int64_t wordsPerMinute) {
  // Keeps a zero rate from dividing by zero; such rates give no reading time.
  if (wordsPerMinute <= 0) return 0;
  const std::int64_t units = size.words + size.scriptCharacters;
  // Multiplying by 60 first keeps the precision that integer division would lose, and adding half
  // the divisor turns truncation into rounding.
  return (units * 60 + wordsPerMinute / 2) / wordsPerMinute;
}

}  // namespace outline

// How much a reader reads in a text.
#pragma once

#include <cstdint>
#include <string_view>

namespace outline {

struct TextSize {
  std::int64_t words = 0;
  // Letters of scripts written without spaces between words (Han, kana,
  // Thai, Lao, Khmer, Myanmar): such text has no words to count, so each
  // letter is counted here instead.
  std::int64_t scriptCharacters = 0;
  // Every character that is neither white space nor a combining mark.
  std::int64_t characters = 0;

  TextSize& operator+=(const TextSize& other) {
    words += other.words;
    scriptCharacters += other.scriptCharacters;
    characters += other.characters;
    return *this;
  }
};

// A word is a run of characters between white space (or letters of the
// scripts above) that holds at least one letter or digit, so a lone dash or
// ellipsis is not a word and "came!" is one.
TextSize MeasureText(std::string_view text);

// Reading time in whole seconds, rounded to nearest, at wordsPerMinute; a
// script character counts as one word.
std::int64_t ReadingSeconds(const TextSize& size, std::int64_t wordsPerMinute);

}  // namespace outline

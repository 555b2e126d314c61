// `dsc stats`: how much there is to read, per speaker and per episode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outline/story.h"
#include "outline/words.h"

namespace outline {

struct Count {
  std::int64_t lines = 0;
  TextSize size;

  Count& operator+=(const Count& other) {
    lines += other.lines;
    size += other.size;
    return *this;
  }
};

struct SpeakerCount {
  Voice voice = Voice::kNarrator;
  std::string character;  // empty for the narrator, the inner voice and options
  Count count;
};

struct EpisodeCount {
  std::string id;
  std::string title;
  Count total;
  std::vector<SpeakerCount> speakers;  // in voice order, then by character
};

struct Stats {
  std::int64_t wordsPerMinute = 0;
  Count total;
  std::vector<SpeakerCount> speakers;  // the whole story, in the order above
  std::vector<EpisodeCount> episodes;  // in story order
};

inline constexpr std::int64_t kDefaultWordsPerMinute = 230;

Stats CountStory(const Story& story, std::int64_t wordsPerMinute);

std::string StatsText(const Stats& stats);
std::string StatsJson(const Stats& stats);
// One row per speaker and episode, under a header row, for spreadsheets.
std::string StatsCsv(const Stats& stats);

}  // namespace outline

/*
 * Measures every text of a story once and adds the result to three tallies: its speaker in the
 * episode, its speaker in the whole story, and the episode total, which then feeds the story
 * total.
 */
#include "outline/stats.h"

#include <map>
#include <utility>

namespace outline {
namespace {

using SpeakerKey = std::pair<Voice, std::string>;

// The map sorts its keys by voice and then by character, so the list comes out in the order that
// stats.h promises without a separate sort.
std::vector<SpeakerCount> toList(const std::map<SpeakerKey, Count>& counts) {
  std::vector<SpeakerCount> list;
  list.reserve(counts.size());
  for (const auto& [key, count] : counts) list.push_back({key.first, key.second, count});
  return list;
}

}  // namespace

Stats CountStory(const Story& story, std::int64_t wordsPerMinute) {
  Stats stats;
  stats.wordsPerMinute = wordsPerMinute;
  std::map<SpeakerKey, Count> storyCounts;
  for (const Episode& episode : story.episodes) {
    std::map<SpeakerKey, Count> episodeCounts;
    EpisodeCount counted{episode.id, episode.title, {}, {}};
    for (const Text& text : episode.texts) {
      const Count one{1, MeasureText(text.text)};
      SpeakerKey key{text.voice, text.character};
      episodeCounts[key] += one;
      storyCounts[key] += one;
      counted.total += one;
    }
    counted.speakers = toList(episodeCounts);
    stats.total += counted.total;
    stats.episodes.push_back(std::move(counted));
  }
  stats.speakers = toList(storyCounts);
  return stats;
}

}  // namespace outline

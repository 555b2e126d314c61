// The outline of a compiled story: what `dsc graph` draws and `dsc stats`
// counts, read from EpisodeJSON.
//
// Both commands work on the compiled form so that sources and story.json
// files give the same answers; sources are compiled first by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace outline {

// Who a line of reader-visible text belongs to.
enum class Voice {
  kNarrator,    // "narrator" steps
  kInnerVoice,  // "inner_thought" and "you" steps
  kCharacter,   // "dialogue" steps
  kPhoneFrom,   // a text message from a character
  kPhoneTo,     // a text message to a character
  kOption,      // the text of a choice option
};

// The name a voice has in every output format.
std::string_view VoiceName(Voice voice);

struct Text {
  Voice voice = Voice::kNarrator;
  std::string character;  // for dialogue and phone messages, as compiled (lower case)
  std::string text;
};

struct Check {
  std::string attribute;
  std::string dc;  // the number as written
};

struct Option {
  std::string id;
  std::string mode;  // "brave" or "safe" in valid stories
  std::string text;
  std::optional<Check> check;
};

struct Choice {
  std::string stepId;
  std::vector<Option> options;
};

// One route of a gate, in the order the chain is read. An episode without a
// gate that applies ends the story with "complete", so the outline gives it
// such a route (marked implicit) to keep every way out visible.
struct Route {
  std::string condition;   // as source writes it; empty for an unconditional route
  bool otherwise = false;  // the route taken when every condition before it failed
  std::string next;        // the episode to continue with, or
  std::string endType;     // the end type, when the route ends the story
  bool implicit = false;   // not written in the story: the player's fallback
};

struct Episode {
  std::string id;
  std::string title;
  std::int64_t seq = 0;
  std::vector<Route> routes;
  std::vector<Choice> choices;  // in step order, nested choices included
  std::vector<Text> texts;      // in step order
};

struct Story {
  std::vector<Episode> episodes;  // in document order
  // Index into episodes of the episode a reader starts at: the lowest seq,
  // the first of equals, as the player picks it.
  std::size_t start = 0;
};

// Reads one EpisodeJSON document: an episode object, an array of them, or an
// object whose "episodes" is such an array.
[[nodiscard]] support::Result<Story> ReadStory(std::string_view document);

// Appends the episodes of another document (a directory of sources compiles
// to one document per file) and recomputes the start.
void Append(Story& story, Story more);

}  // namespace outline

// Checking that stored responses still play the same way after a story
// changes: the moments a reader saw are replayed against the new story from
// the same seed and start, and compared moment by moment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "player/bundle.h"
#include "player/visible.h"
#include "support/result.h"

namespace compat {

// Where a replay starts: the start episode (empty: the bundle's first) and
// the play configuration (seed and attributes).
struct Start {
  std::string EpisodeID;
  player::Config Config;
};

// What a reader saw and answered: Moments[k] is the moment that Responses[k]
// answered; a last moment without a response is the one left waiting.
struct OldPath {
  std::vector<player::VisibleMoment> Moments;
  std::vector<std::string> Responses;
};

// Plays the responses against the story a session kept, keeping every
// moment shown. A response the story refuses is an error, as on a step.
[[nodiscard]] support::Result<OldPath> ReplayPath(std::shared_ptr<const player::Bundle> bundle,
                                                  const Start& start,
                                                  std::span<const std::string> responses);

// The path recorded in an experience trace: each event's moment and its
// accepted input, the seed, and the start episode (the episode the first
// moment's heading names).
struct TracePath {
  OldPath Path;
  Start From;
};
[[nodiscard]] support::Result<TracePath> ReadTracePath(std::string_view trace_bytes);

enum class Verdict {
  kIdentical,     // every moment the same
  kTextsChanged,  // the same but for wording
  kDiverges,      // a moment differs beyond wording
  kBreaks,        // the new story refuses a stored response (or fails)
};

// "identical", "identical_texts_changed", "diverges", "breaks".
[[nodiscard]] std::string_view VerdictName(Verdict verdict);

struct Report {
  Verdict Result = Verdict::kIdentical;
  // The first differing moment (diverges: 0 is the first moment, k the one
  // response k-1 led to), or the refused response (breaks).
  std::int64_t Moment = 0;
  std::int64_t Response = 0;
  std::optional<player::VisibleMoment> Old;  // diverges
  std::optional<player::VisibleMoment> New;  // diverges
  std::string Reason;                        // breaks: the engine's refusal
  std::optional<std::int64_t> Migrated;      // with --migrate: responses rewritten
};

// Replays old.Responses against the new story and compares the moments. A
// moment at another place (kind, episode, cursor) diverges; at the same
// place a refused response breaks, before any other difference counts.
// Options are compared as a set: their order only changes what the numbers
// mean, and that shows as the path taken.
[[nodiscard]] Report Compare(const OldPath& old, std::shared_ptr<const player::Bundle> next,
                             const Start& start);

struct Migration {
  std::vector<std::string> Responses;
  std::int64_t Changed = 0;
};

// Rewrites each numeric response given at a choice as the id of the option
// it chose in the old story, where the new story's moment offers that id;
// the rest stay as stored.
[[nodiscard]] Migration Migrate(const OldPath& old, std::shared_ptr<const player::Bundle> next,
                                const Start& start);

// "migrated N responses\n" after a migration, then
// "identical\n", "identical (texts changed)\n", "diverges at response K\n"
// with the two moments side by side, "breaks at response K: reason\n".
[[nodiscard]] std::string ReportText(const Report& report);
// Two-space JSON with a final line break.
[[nodiscard]] std::string ReportJSON(const Report& report);

}  // namespace compat

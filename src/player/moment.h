// Moments, display lines and the record of the path taken.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/account.h"
#include "player/step.h"

namespace player {

enum class LineKind {
  kEpisode,  // heading when an episode is entered
  kNarrator,
  kDialogue,
  kInnerThought,
  kMessage,
  kStage,
  kAudio,
  kState,
};

// "episode", "narrator", "dialogue", "inner_thought", "message", "stage",
// "audio", "state".
std::string_view LineKindName(LineKind kind);

struct Line {
  LineKind Kind = LineKind::kNarrator;
  std::string Text;
  std::string URL;        // a media address shown with the line, or empty
  std::string EpisodeID;  // set only on episode heading lines

  friend bool operator==(const Line&, const Line&) = default;
};

enum class MomentKind {
  kPause,
  kTrick,
  kCg,
  kMinigame,
  kChoice,
  kCheck,
  kDead,
  kLevelUp,
  kEnd,
};

// "pause", "trick", "cg", "minigame", "choice", "check", "dead", "level_up",
// "end".
std::string_view MomentKindName(MomentKind kind);

// The cursor of moments made at an episode's end.
inline constexpr std::string_view kEpisodeEndCursor = "episode-end";

// One interaction point. Step and Option are shared with the player and
// never change; Check and Account are this moment's own copies.
struct Moment {
  MomentKind Kind = MomentKind::kEnd;
  std::string EpisodeID;
  std::string Title;
  std::string Cursor;  // producing step id, "episode-end", or empty for end
  std::vector<Line> Lines;
  std::shared_ptr<const player::Step> Step;      // pause, trick, cg, minigame, choice
  std::shared_ptr<const player::Option> Option;  // check moments
  std::optional<CheckResult> Check;              // check moments
  AccountSnapshot Account;
  std::int64_t LevelFrom = 0;  // level_up moments
  std::string EndType;         // end moments
  std::string Next;            // end moments of slice_completed and missing_target

  // Step and Option compare by content.
  friend bool operator==(const Moment& left, const Moment& right) {
    return left.Kind == right.Kind && left.EpisodeID == right.EpisodeID &&
           left.Title == right.Title && left.Cursor == right.Cursor && left.Lines == right.Lines &&
           SameContent(left.Step, right.Step) && SameContent(left.Option, right.Option) &&
           left.Check == right.Check && left.Account == right.Account &&
           left.LevelFrom == right.LevelFrom && left.EndType == right.EndType &&
           left.Next == right.Next;
  }
};

struct EpisodeTransition {
  std::string From;
  std::string To;

  friend bool operator==(const EpisodeTransition&, const EpisodeTransition&) = default;
};

struct ChoiceRecord {
  std::string EpisodeID;
  std::string OptionID;  // as written in the story
  std::string Result;    // "selected", "success" or "fail"

  friend bool operator==(const ChoiceRecord&, const ChoiceRecord&) = default;
};

// Terminal statuses set by the engine; the front end adds "failed" and
// "aborted" for runs that stopped early.
inline constexpr std::string_view kStatusCompleted = "completed";
inline constexpr std::string_view kStatusSliceCompleted = "slice_completed";
inline constexpr std::string_view kStatusMissingTarget = "missing_target";

struct TerminalExperience {
  std::string Status;  // empty while the story has not ended
  std::string EpisodeID;
  std::string EndType;
  std::string Next;

  friend bool operator==(const TerminalExperience&, const TerminalExperience&) = default;
};

struct ExperienceSnapshot {
  std::vector<std::string> VisitedEpisodeIDs;
  std::vector<EpisodeTransition> Transitions;
  std::vector<ChoiceRecord> Choices;
  TerminalExperience Terminal;
  AccountSnapshot FinalAccount;

  friend bool operator==(const ExperienceSnapshot&, const ExperienceSnapshot&) = default;
};

}  // namespace player

/*
 * Turns line and moment kinds into fixed lowercase names through one switch per enum.
 */
#include "player/moment.h"

namespace player {

// The views point at string literals, so they never expire. A value outside the enum gives an
// empty view.
std::string_view LineKindName(LineKind kind) {
  switch (kind) {
    case LineKind::kEpisode:
      return "episode";
    case LineKind::kNarrator:
      return "narrator";
    case LineKind::kDialogue:
      return "dialogue";
    case LineKind::kInnerThought:
      return "inner_thought";
    case LineKind::kMessage:
      return "message";
    case LineKind::kStage:
      return "stage";
    case LineKind::kAudio:
      return "audio";
    case LineKind::kState:
      return "state";
  }
  return "";
}

// The switch has no default, so compilers can warn about a kind without a name. HostileDocuments
// compares against pause, choice and end.
std::string_view MomentKindName(MomentKind kind) {
  switch (kind) {
    case MomentKind::kPause:
      return "pause";
    case MomentKind::kTrick:
      return "trick";
    case MomentKind::kCg:
      return "cg";
    case MomentKind::kMinigame:
      return "minigame";
    case MomentKind::kChoice:
      return "choice";
    case MomentKind::kCheck:
      return "check";
    case MomentKind::kDead:
      return "dead";
    case MomentKind::kLevelUp:
      return "level_up";
    case MomentKind::kEnd:
      return "end";
  }
  return "";
}

}  // namespace player

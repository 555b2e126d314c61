// Episode exits: the fixed ending or the gate, deaths and level-ups at the
// episode's end, and the record of how the story ended.
#include <array>

#include "player/condition.h"
#include "player/decode.h"
#include "player/player.h"
#include "support/strings.h"

namespace player {

using support::Fail;
using support::Result;

namespace {

constexpr std::string_view kComplete = "complete";
constexpr std::string_view kContinues = "continues";
constexpr std::string_view kBadEnding = "bad_ending";

struct Gate {
  std::optional<json::Value> If;
  std::string Next;
  std::string End;
  std::optional<json::Value> Else;
};

Result<Gate> decodeGate(const json::Value& raw) {
  if (auto s = ExpectObject(raw); !s) return Fail(s.error());
  static constexpr std::array<std::string_view, 4> kKeys = {"if", "next", "end", "else"};
  std::array<std::optional<json::Value>, kKeys.size()> found;
  // KeySet keeps only a span over the keys, so kKeys has to be static too. The order of kKeys
  // fixes the indexes into found below: 0 is if, 3 is else.
  static const KeySet kKeySet(kKeys);
  SelectMembers(raw, kKeySet, found);
  Gate gate;
  gate.If = found[0];
  if (auto s = ReadString(kKeys[1], found[1], gate.Next); !s) return Fail(s.error());
  if (auto s = ReadString(kKeys[2], found[2], gate.End); !s) return Fail(s.error());
  gate.Else = found[3];
  return gate;
}

}  // namespace

// A fixed ending wins over a gate. With neither, the story completes here, because an empty next
// names no further episode.
Result<EpisodeExit> Player::resolveExit(std::size_t& work) const {
  if (episode_->Ending) return EpisodeExit{episode_->Ending->Type, ""};
  if (!IsEmptyRaw(episode_->Gate)) return resolveGate(*episode_->Gate, work);
  return EpisodeExit{std::string(kComplete), ""};
}

Result<EpisodeExit> Player::resolveGate(json::Value raw, std::size_t& work) const {
  // An else chain is followed in a loop: each link is one level deeper in the
  // document, and a hostile one may be as deep as the reader allows.
  while (true) {
    ++work;
    auto gate = decodeGate(raw);
    if (!gate) return Fail(gate.error().Wrap("decode gate"));
    if (gate->If) {
      auto holds = EvaluateCondition(gate->If, state_, work, records_);
      if (!holds) return Fail(holds.error().Wrap("evaluate gate"));
      if (!*holds) {
        // A false condition with no else left ends the story as complete.
        if (IsEmptyRaw(gate->Else)) return EpisodeExit{std::string(kComplete), ""};
        raw = *gate->Else;
        continue;
      }
    }
    return EpisodeExit{std::move(gate->End), std::move(gate->Next)};
  }
}

// Returns true when moment is filled and play has to stop there, false when the next episode was
// entered and the caller goes on; in that case lines is left untouched.
Result<bool> Player::finishEpisode(Moment& moment, std::vector<Line>& lines, std::size_t& work) {
  // Play can stop below for a death or a level-up before the episode is left. Keeping the exit
  // means a later call does not evaluate the gate again on state that has changed in between.
  if (!resolvedExit_) {
    state_.EvalAccount.reset();
    auto resolved = resolveExit(work);
    if (!resolved) return Fail(resolved.error());
    resolvedExit_ = std::move(*resolved);
  }
  const EpisodeExit exit = *resolvedExit_;

  // Death is tested before level-up, and both before the episode is left. A bad_ending exit skips
  // the death moment.
  if (deathAfterBranch_ && exit.endType != kBadEnding) {
    fillMoment(moment, MomentKind::kDead, kEpisodeEndCursor, std::move(lines));
    return true;
  }
  if (state_.Account.levelReminderPending) {
    fillMoment(moment, MomentKind::kLevelUp, kEpisodeEndCursor, std::move(lines));
    moment.LevelFrom = state_.Account.levelReminderFrom;
    return true;
  }
  // Tested before next is followed, so the next episode is reported but not entered.
  if (!stopAfterEpisodeID_.empty() && stopAfterEpisodeID_ == episode_->EpisodeID) {
    done_ = true;
    terminal_ = TerminalExperience{std::string(kStatusSliceCompleted), episode_->EpisodeID,
                                   exit.endType, exit.next};
    fillMoment(moment, MomentKind::kEnd, "", std::move(lines));
    moment.EndType = std::string(kStatusSliceCompleted);
    moment.Next = exit.next;
    return true;
  }
  // A gate that holds but names neither end nor next gives two empty strings and ends here as
  // complete.
  if (exit.next.empty()) {
    done_ = true;
    const std::string end_type = exit.endType.empty() ? std::string(kComplete) : exit.endType;
    terminal_ =
        TerminalExperience{std::string(kStatusCompleted), episode_->EpisodeID, end_type, ""};
    fillMoment(moment, MomentKind::kEnd, "", std::move(lines));
    moment.EndType = end_type;
    return true;
  }
  // The transition is recorded first, while episode_ is still the episode being left.
  if (const auto found = bundle_->Episodes.find(exit.next); found != bundle_->Episodes.end()) {
    transitions_.push_back(EpisodeTransition{episode_->EpisodeID, exit.next});
    enterEpisode(found->second);
    return false;
  }
  // A next that is not in the bundle ends play without an error: the exit's own end type gives way
  // to continues, and Next keeps the ID that was not found.
  done_ = true;
  terminal_ = TerminalExperience{std::string(kStatusMissingTarget), episode_->EpisodeID,
                                 std::string(kContinues), exit.next};
  fillMoment(moment, MomentKind::kEnd, "", std::move(lines));
  moment.EndType = std::string(kContinues);
  moment.Next = exit.next;
  return true;
}

}  // namespace player

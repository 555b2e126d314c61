// The story state and the step-stack records of a player. Internal to the
// engine; declared here because the Player holds them by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "player/account.h"
#include "player/moment.h"
#include "player/step.h"
#include "player/step_record.h"

namespace player {

struct StoryState {
  explicit StoryState(LiveAccount account) : Account(std::move(account)) {}

  std::unordered_map<std::string, double> Affection;     // key: character, lower case
  std::unordered_map<std::string, bool> Flags;           // key: normalised
  std::unordered_map<std::string, double> Ints;          // key: normalised
  std::unordered_map<std::string, std::string> Choices;  // option id -> result word
  std::vector<ChoiceRecord> History;
  std::string LastCheck;
  LiveAccount Account;
  std::optional<AccountSnapshot> EvalAccount;
  std::unordered_set<std::string> IntNames;
  std::unordered_set<std::string> Unlocked;
  std::vector<std::string> Butterflies;

  friend bool operator==(const StoryState&, const StoryState&) = default;
};

enum class ClearCheck { kNo, kYes };

struct Frame {
  RawList steps;
  std::size_t index = 0;
  ClearCheck clearCheck = ClearCheck::kNo;
  // The bundle's records of the steps, or null to decode them one by one;
  // derived from steps, so not part of what a frame is.
  const StepList* records = nullptr;

  friend bool operator==(const Frame& left, const Frame& right) {
    return left.steps == right.steps && left.index == right.index &&
           left.clearCheck == right.clearCheck;
  }
};

// The brave check between the choice and its settlement.
struct PendingCheck {
  std::shared_ptr<const player::Option> option;
  CheckResult result;
  std::int64_t sanBeforeChoice = 0;
  AccountSnapshot evalAccount;

  friend bool operator==(const PendingCheck& left, const PendingCheck& right) {
    return SameContent(left.option, right.option) && left.result == right.result &&
           left.sanBeforeChoice == right.sanBeforeChoice && left.evalAccount == right.evalAccount;
  }
};

struct EpisodeExit {
  std::string endType;
  std::string next;

  friend bool operator==(const EpisodeExit&, const EpisodeExit&) = default;
};

// What the player remembers of the moment that waits for input.
struct PendingMoment {
  MomentKind kind = MomentKind::kEnd;
  std::string cursor;
  std::shared_ptr<const player::Step> step;

  friend bool operator==(const PendingMoment& left, const PendingMoment& right) {
    return left.kind == right.kind && left.cursor == right.cursor &&
           SameContent(left.step, right.step);
  }
};

}  // namespace player

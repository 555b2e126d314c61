// The story player: walks a bundle one moment at a time.
//
// Calling order: NewWithConfig, then Advance; after every Advance exactly one
// successful Respond before the next Advance, until Done() or an end moment.
// The player never prints and never reads input; every failure is an error
// value, and a refused response leaves the player exactly as it was.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/account.h"
#include "player/bundle.h"
#include "player/moment.h"
#include "player/state.h"
#include "player/step.h"
#include "support/result.h"

namespace player {

class Player;
class WalkObserver;  // search.h
class RecordCache;   // record_cache.h
struct StepRecord;   // step_record.h
struct IfBranches;   // step_record.h
struct StepBlock;    // step_record.h

// Creates a player at the start episode (empty id: the lowest seq).
[[nodiscard]] support::Result<Player> NewWithConfig(std::shared_ptr<const Bundle> bundle,
                                                    std::string_view start_episode_id,
                                                    const Config& config);

class Player {
 public:
  // The next moment, now pending.
  [[nodiscard]] support::Result<Moment> Advance();
  // One line of the reader's input for the pending moment.
  [[nodiscard]] support::Status Respond(std::string_view input);
  [[nodiscard]] bool Done() const { return done_; }

  [[nodiscard]] AccountSnapshot Account() const;
  [[nodiscard]] ExperienceSnapshot Experience() const;

  // Same story state, stack, pending moments, account and generator.
  friend bool operator==(const Player&, const Player&) = default;

 private:
  friend struct SearchAccess;  // search.h: state keys and outcome-taking responses
  friend support::Result<Player> NewWithConfig(std::shared_ptr<const Bundle> bundle,
                                               std::string_view start_episode_id,
                                               const Config& config);
  Player(std::shared_ptr<const Bundle> bundle, const Config& config, StoryState state);

  // Walk.
  struct Walk;
  // Advance, made into the moment it hands out.
  support::Status advanceInto(Moment& moment);
  // One step of Advance's walk: true once the walk's moment is one that
  // waits for the reader.
  support::Result<bool> walkStep(Walk& walk);
  // The episode's steps are all taken: true for its exit's moment, false
  // once the next episode is entered.
  support::Result<bool> endOfSteps(Walk& walk);
  // Pushes the branch the if step's condition picks.
  support::Status takeIf(const json::Value& raw, const IfBranches& step, std::size_t& work);
  void waitingMoment(MomentKind kind, std::shared_ptr<const Step> step, Walk& walk);
  void enterEpisode(const Episode& episode);
  void push(const RawList& steps, ClearCheck clear_check = ClearCheck::kNo);
  void pushOption(const RawList& steps) { push(steps, ClearCheck::kYes); }
  // Pushes the list a record leads to (steps() gives it), through the
  // record's link to its records.
  template <class Steps>
  void pushLinked(const ListLink& link, Steps steps);
  // The next step of the innermost list, with its record when the list has
  // the bundle's records.
  struct NextStep {
    json::Value raw;
    const StepRecord* record;
    const StepBlock* block;  // the block that holds record
  };
  std::optional<NextStep> nextStep();
  void unreadCurrent();
  // Fills a moment made by default with what every moment shows.
  void fillMoment(Moment& moment, MomentKind kind, std::string_view cursor,
                  std::vector<Line>&& lines) const;
  // Marks the moment about to be handed out as pending.
  void markPending(const Moment& moment);
  // Takes a step that plays through: its effect, then its lines.
  void take(const StepRecord& record, const StepBlock& block, std::vector<Line>& lines);
  void applyIntSignal(const StepRecord& record);

  // Episode exits: true when moment is the exit's, false when a new episode
  // was entered. work counts the gate and condition objects read (the
  // walk's bound).
  support::Result<bool> finishEpisode(Moment& moment, std::vector<Line>& lines, std::size_t& work);
  support::Result<EpisodeExit> resolveExit(std::size_t& work) const;
  support::Result<EpisodeExit> resolveGate(json::Value gate, std::size_t& work) const;

  // Responses.
  support::Status choose(std::string_view input);
  support::Status respondCheck(std::string_view input);
  void finalizeChoice(const std::shared_ptr<const player::Option>& option, std::string_view result,
                      const AccountSnapshot& eval_account);
  Moment checkMoment() const;
  void queueState(std::string text);

  std::string stopAfterEpisodeID_;
  std::shared_ptr<const Bundle> bundle_;
  RecordCache* records_ = nullptr;  // the bundle's; null when it has none
  const Episode* episode_ = nullptr;
  std::vector<Frame> stack_;
  StoryState state_;
  std::optional<PendingMoment> pending_;
  std::optional<Moment> nextMoment_;
  std::optional<PendingCheck> pendingCheck_;
  std::optional<EpisodeExit> resolvedExit_;
  std::vector<Line> queued_;
  bool deathAfterBranch_ = false;
  bool done_ = false;
  std::vector<std::string> visitedEpisodes_;
  std::vector<EpisodeTransition> transitions_;
  TerminalExperience terminal_;
  WalkObserver* walkObserver_ = nullptr;  // told of every step taken; not owned
};

}  // namespace player

#include "player/player.h"

#include <algorithm>
#include <iterator>

#include "player/condition.h"
#include "player/discover.h"
#include "player/record_cache.h"
#include "player/search.h"
#include "support/quote.h"
#include "support/strings.h"

namespace player {

using episode::StepType;
using support::Cat;
using support::Fail;
using support::Result;

Result<Player> NewWithConfig(std::shared_ptr<const Bundle> bundle,
                             std::string_view start_episode_id, const Config& config) {
  if (bundle == nullptr) return Fail("bundle is nil");
  auto start = bundle->Start(start_episode_id);
  if (!start) return Fail(start.error());
  if (!config.StopAfterEpisodeID.empty() && !bundle->Episodes.contains(config.StopAfterEpisodeID)) {
    return Fail(Cat("stop-after episode ", support::Quote(config.StopAfterEpisodeID),
                    " is not in the bundle"));
  }
  RuntimeDiscovery discovery = RuntimeDiscoveryOf(*bundle);
  StoryState state(LiveAccount(config, discovery.Attributes));
  state.IntNames = std::move(discovery.IntNames);

  const Episode& first = **start;
  Player player(std::move(bundle), config, std::move(state));
  player.enterEpisode(first);
  return player;
}

Player::Player(std::shared_ptr<const Bundle> bundle, const Config& config, StoryState state)
    : stopAfterEpisodeID_(config.StopAfterEpisodeID),
      bundle_(std::move(bundle)),
      records_(RecordCacheOf(*bundle_)),
      state_(std::move(state)) {}

void Player::enterEpisode(const Episode& episode) {
  episode_ = &episode;
  visitedEpisodes_.push_back(episode.EpisodeID);
  stack_.clear();
  resolvedExit_.reset();
  state_.Choices.clear();
  state_.LastCheck.clear();
  state_.EvalAccount.reset();
  if (!episode.Steps.empty()) push(episode.Steps);
  queued_.push_back(Line{LineKind::kEpisode, episode.Title, "", episode.EpisodeID});
}

void Player::push(const RawList& steps, ClearCheck clear_check) {
  const StepList* records = records_ != nullptr ? records_->List(steps) : nullptr;
  stack_.push_back(Frame{steps, 0, clear_check, records});
}

std::optional<Player::NextStep> Player::nextStep() {
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    if (top.records != nullptr) {
      if (top.index < top.records->size()) {
        const StepList::Entry entry = top.records->At(top.index++);
        return NextStep{entry.record->raw, entry.record, entry.block};
      }
    } else if (top.index < top.steps.size()) {
      return NextStep{top.steps[top.index++], nullptr, nullptr};
    }
    if (top.clearCheck == ClearCheck::kYes) state_.LastCheck.clear();
    stack_.pop_back();
  }
  return std::nullopt;
}

void Player::unreadCurrent() {
  if (!stack_.empty() && stack_.back().index > 0) --stack_.back().index;
}

void Player::fillMoment(Moment& moment, MomentKind kind, std::string_view cursor,
                        std::vector<Line>&& lines) const {
  moment.Kind = kind;
  moment.EpisodeID = episode_->EpisodeID;
  moment.Title = episode_->Title;
  moment.Cursor = cursor;
  moment.Lines = std::move(lines);
  moment.Account = state_.Account.snapshot();
}

void Player::markPending(const Moment& moment) {
  pending_ = PendingMoment{moment.Kind, moment.Cursor, moment.Step};
}

namespace {

// Gates may lead back to an episode already played, and a story may pass
// through several episodes without a step that waits for the reader. A cycle
// of such episodes would never return a moment; past this many episode
// entries in one Advance the walk stops with an error instead of hanging.
constexpr int kMaxEpisodesPerAdvance = 10000;
// The same loop through an episode with many steps gathers that many lines
// per entry, and one through a gate with a huge condition evaluates it at
// every entry: a small document could fill memory, or keep the walk busy for
// hours, long before the episode limit. So every step taken and every gate,
// condition and operand object read counts as one step of the walk. No
// playable moment comes anywhere near this many.
constexpr std::size_t kMaxStepsPerAdvance = 1'000'000;

// Room for the lines of a typical moment, reserved once per Advance. Most
// moments show fewer; a larger block costs the allocator a slower path.
constexpr std::size_t kLinesReserved = 8;

support::Error WalkedTooFar() {
  return support::Error(Cat("walked ", kMaxStepsPerAdvance,
                            " steps without reaching a step that waits for the reader"));
}

// The moment a step waits in; nothing for the steps that play through.
std::optional<MomentKind> WaitingKind(StepType type) {
  switch (type) {
    case StepType::kPause:
      return MomentKind::kPause;
    case StepType::kTrick:
      return MomentKind::kTrick;
    case StepType::kChoice:
      return MomentKind::kChoice;
    case StepType::kCgShow:
      return MomentKind::kCg;
    case StepType::kMinigame:
      return MomentKind::kMinigame;
    case StepType::kNarrator:
    case StepType::kInnerThought:
    case StepType::kDialogue:
    case StepType::kBubble:
    case StepType::kButterfly:
    case StepType::kMusicStop:
    case StepType::kAchievement:
    case StepType::kTextMessage:
    case StepType::kPhoneShow:
    case StepType::kIf:
    case StepType::kSignal:
    case StepType::kBg:
    case StepType::kCharShow:
    case StepType::kMusic:
    case StepType::kSfx:
    case StepType::kAffection:
    case StepType::kYou:
    case StepType::kMusicPlay:
    case StepType::kSfxPlay:
    case StepType::kGiftOffer:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// What one Advance has gathered and spent so far.
struct Player::Walk {
  Moment& moment;  // made here once a step waits for the reader
  std::vector<Line> lines;
  std::size_t stepsTaken = 0;  // steps, gates, conditions and operands read
  int episodesEntered = 0;
};

Result<Moment> Player::Advance() {
  // The moment is made where it is handed out: a moment holds a dozen
  // strings and containers, and moving one costs about as much as filling it.
  Result<Moment> result;
  if (support::Status made = advanceInto(*result); !made) result = Fail(std::move(made).error());
  return result;
}

support::Status Player::advanceInto(Moment& moment) {
  if (done_) return Fail("story has ended");
  if (pending_) {
    return Fail(Cat("current ", MomentKindName(pending_->kind), " is waiting for input"));
  }
  if (nextMoment_) {
    moment = std::move(*nextMoment_);
    nextMoment_.reset();
    moment.Account = state_.Account.snapshot();
    markPending(moment);
    return {};
  }

  Walk walk{moment, {}};
  // Most moments gather a few lines; growing from nothing reallocates often.
  walk.lines.reserve(std::max(kLinesReserved, queued_.size()));
  // Moved out line by line, so that queued_ keeps its storage for the next
  // response's lines.
  std::move(queued_.begin(), queued_.end(), std::back_inserter(walk.lines));
  queued_.clear();
  while (true) {
    auto reached = walkStep(walk);
    if (!reached) return Fail(reached.error());
    if (*reached) {
      markPending(moment);
      return {};
    }
  }
}

Result<bool> Player::walkStep(Walk& walk) {
  const std::optional<NextStep> next = nextStep();
  if (!next) return endOfSteps(walk);
  if (++walk.stepsTaken > kMaxStepsPerAdvance) return Fail(WalkedTooFar());
  const json::Value* raw = &next->raw;
  // A list without the bundle's records has its steps decoded one by one.
  StepBlock scratch;
  if (next->record == nullptr) scratch = RecordOneStep(*raw);
  const StepBlock& list = next->record != nullptr ? *next->block : scratch;
  const StepRecord& record = next->record != nullptr ? *next->record : scratch.records.front();
  if (record.action == StepAction::kGroup) {
    // A concurrent group plays as if its steps stood in its place.
    pushLinked(record.group, [&] { return RawList::OfArray(*raw); });
    return false;
  }
  if (record.error != nullptr) return Fail(record.error->Wrap("decode step"));
  if (walkObserver_ != nullptr) walkObserver_->StepTaken(*raw);
  switch (record.action) {
    case StepAction::kGroup:  // taken above
      return false;
    case StepAction::kIf:
      if (auto taken = takeIf(*raw, *record.branches, walk.stepsTaken); !taken) {
        return Fail(taken.error());
      }
      return false;
    case StepAction::kWait:
      // A record of the bundle's lives as long as the bundle, so the moment
      // holds the step through this player's hold on the bundle: counting on
      // the record's own block would write to memory that every thread
      // playing the bundle reads.
      waitingMoment(*WaitingKind(*record.type),
                    next->record != nullptr
                        ? std::shared_ptr<const Step>(bundle_, record.step.get())
                        : record.step,
                    walk);
      return true;
    case StepAction::kLines:
    case StepAction::kAffection:
    case StepAction::kButterfly:
    case StepAction::kAchievement:
    case StepAction::kSignalMark:
    case StepAction::kSignalInt:
      take(record, list, walk.lines);
      return false;
  }
  return false;
}

Result<bool> Player::endOfSteps(Walk& walk) {
  auto finished = finishEpisode(walk.moment, walk.lines, walk.stepsTaken);
  if (!finished || *finished) return finished;
  if (walk.stepsTaken > kMaxStepsPerAdvance) return Fail(WalkedTooFar());
  if (++walk.episodesEntered >= kMaxEpisodesPerAdvance) {
    return Fail(Cat("gates entered ", walk.episodesEntered,
                    " episodes without reaching a step that waits for the reader"));
  }
  // A new episode was entered: its heading follows the old episode's tail.
  walk.lines.insert(walk.lines.end(), std::make_move_iterator(queued_.begin()),
                    std::make_move_iterator(queued_.end()));
  queued_.clear();
  return false;
}

support::Status Player::takeIf(const json::Value& raw, const IfBranches& step, std::size_t& work) {
  auto holds = EvaluateCondition(step.condition, state_, work, records_, &step.conditionRecord);
  if (!holds) return Fail(holds.error().Wrap(Cat("evaluate if step ", support::Quote(step.id))));
  if (work > kMaxStepsPerAdvance) return Fail(WalkedTooFar());
  if (walkObserver_ != nullptr) walkObserver_->BranchTaken(raw, *holds);
  if (*holds) {
    pushLinked(step.thenList, [&] { return step.then; });
  } else if (step.otherwise) {
    pushLinked(step.otherwiseList, [&] { return step.otherwiseSteps; });
  }
  return {};
}

template <class Steps>
void Player::pushLinked(const ListLink& link, Steps steps) {
  const StepList* list =
      records_ != nullptr ? link.Get([&] { return records_->List(steps()); }) : nullptr;
  if (list != nullptr) {
    stack_.push_back(Frame{list->Steps(), 0, ClearCheck::kNo, list});
    return;
  }
  // No records (or an empty list): the list is walked from the document.
  const RawList raw = steps();
  if (!raw.empty()) push(raw);
}

void Player::waitingMoment(MomentKind kind, std::shared_ptr<const Step> step, Walk& walk) {
  state_.EvalAccount.reset();
  if (deathAfterBranch_) {
    unreadCurrent();
    fillMoment(walk.moment, MomentKind::kDead, step->ID, std::move(walk.lines));
    return;
  }
  fillMoment(walk.moment, kind, step->ID, std::move(walk.lines));
  walk.moment.Step = std::move(step);
}

AccountSnapshot Player::Account() const { return state_.Account.snapshot(); }

ExperienceSnapshot Player::Experience() const {
  return ExperienceSnapshot{visitedEpisodes_, transitions_, state_.History, terminal_,
                            state_.Account.snapshot()};
}

void Player::queueState(std::string text) {
  queued_.push_back(Line{LineKind::kState, std::move(text), "", ""});
}

}  // namespace player

#include "player/player.h"

#include "player/condition.h"
#include "player/discover.h"
#include "support/quote.h"
#include "support/strings.h"

namespace player {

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
  RuntimeDiscovery discovery = discoverRuntimeState(*bundle);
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
  stack_.push_back(Frame{steps, 0, clear_check});
}

std::optional<json::Value> Player::nextRaw() {
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    if (top.index < top.steps.size()) return top.steps[top.index++];
    if (top.clearCheck == ClearCheck::kYes) state_.LastCheck.clear();
    stack_.pop_back();
  }
  return std::nullopt;
}

void Player::unreadCurrent() {
  if (!stack_.empty() && stack_.back().index > 0) --stack_.back().index;
}

Moment Player::makeMoment(MomentKind kind, std::string cursor, std::vector<Line> lines) const {
  Moment moment;
  moment.Kind = kind;
  moment.EpisodeID = episode_->EpisodeID;
  moment.Title = episode_->Title;
  moment.Cursor = std::move(cursor);
  moment.Lines = std::move(lines);
  moment.Account = state_.Account.snapshot();
  return moment;
}

Moment Player::deliver(Moment moment) {
  pending_ = PendingMoment{moment.Kind, moment.Cursor, moment.Step};
  return moment;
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

std::optional<MomentKind> InteractiveKind(std::string_view type) {
  if (type == "pause") return MomentKind::kPause;
  if (type == "trick") return MomentKind::kTrick;
  if (type == "choice") return MomentKind::kChoice;
  if (type == "cg_show") return MomentKind::kCg;
  if (type == "minigame") return MomentKind::kMinigame;
  return std::nullopt;
}

}  // namespace

Result<Moment> Player::Advance() {
  if (done_) return Fail("story has ended");
  if (pending_) {
    return Fail(Cat("current ", MomentKindName(pending_->kind), " is waiting for input"));
  }
  if (nextMoment_) {
    Moment moment = std::move(*nextMoment_);
    nextMoment_.reset();
    moment.Account = state_.Account.snapshot();
    return deliver(std::move(moment));
  }

  std::vector<Line> lines = std::move(queued_);
  queued_.clear();
  int episodes_entered = 0;
  std::size_t steps_taken = 0;
  const auto walked_too_far = [&] {
    return Fail(Cat("walked ", kMaxStepsPerAdvance,
                    " steps without reaching a step that waits for the reader"));
  };
  while (true) {
    const std::optional<json::Value> raw = nextRaw();
    if (raw && ++steps_taken > kMaxStepsPerAdvance) return walked_too_far();
    if (!raw) {
      auto finished = finishEpisode(lines, steps_taken);
      if (!finished) return Fail(finished.error());
      if (*finished) return deliver(std::move(**finished));
      if (steps_taken > kMaxStepsPerAdvance) return walked_too_far();
      if (++episodes_entered >= kMaxEpisodesPerAdvance) {
        return Fail(Cat("gates entered ", episodes_entered,
                        " episodes without reaching a step that waits for the reader"));
      }
      // A new episode was entered: its heading follows the old episode's tail.
      lines.insert(lines.end(), std::make_move_iterator(queued_.begin()),
                   std::make_move_iterator(queued_.end()));
      queued_.clear();
      continue;
    }
    if (raw->IsArray()) {
      // A concurrent group plays as if its steps stood in its place.
      if (raw->size() > 0) push(RawList::OfArray(*raw));
      continue;
    }
    Step step;
    if (auto decoded = DecodeStep(*raw, step); !decoded) {
      return Fail(decoded.error().Wrap("decode step"));
    }

    if (std::string_view(step.Type) == "if") {
      auto holds = evaluateCondition(step.Condition, state_, steps_taken);
      if (!holds) {
        return Fail(holds.error().Wrap(Cat("evaluate if step ", support::Quote(step.ID))));
      }
      if (steps_taken > kMaxStepsPerAdvance) return walked_too_far();
      if (*holds) {
        if (!step.Then.empty()) push(step.Then);
      } else if (step.Else) {
        const RawList branch =
            step.Else->IsArray() ? RawList::OfArray(*step.Else) : RawList::OfSingle(*step.Else);
        if (!branch.empty()) push(branch);
      }
      continue;
    }

    if (const auto kind = InteractiveKind(step.Type)) {
      state_.EvalAccount.reset();
      if (deathAfterBranch_) {
        unreadCurrent();
        return deliver(makeMoment(MomentKind::kDead, step.ID, std::move(lines)));
      }
      Moment moment = makeMoment(*kind, step.ID, std::move(lines));
      moment.Step = std::make_shared<const Step>(std::move(step));
      return deliver(std::move(moment));
    }

    consume(std::move(step), lines);
  }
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

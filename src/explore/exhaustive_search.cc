// Exhaustive mode: a depth-first search over every response that can change
// what follows, expanding each state once.
#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "explore/search_internal.h"
#include "player/search.h"
#include "support/strings.h"

namespace explore {
namespace {

using player::MomentKind;
using player::RollOutcome;

// The time limit is looked at after this many expansions (a clock read per
// expansion would cost more than the expansion).
constexpr std::int64_t kExpansionsPerClockRead = 64;

struct Response {
  std::string text;
  RollOutcome outcome = RollOutcome::kSuccess;
  std::int64_t optionItem = -1;  // the option a choice response takes
};

// A state waiting to be expanded.
struct Open {
  player::Player player;
  player::Moment moment;
  std::int64_t node = 0;
  json::Value choice;  // the choice step of a choice moment
};

// Every allocation of up to the unspent points over the attributes, each
// kept within the cap; false when there are more than kMaxAllocations.
bool Allocations(const player::AccountSnapshot& account, std::vector<Response>& responses) {
  std::vector<std::pair<std::string, std::int64_t>> attributes(account.Attributes.begin(),
                                                               account.Attributes.end());
  std::vector<std::int64_t> amounts(attributes.size(), 0);
  std::int64_t made = 0;
  bool complete = true;
  // Counts through every vector of amounts with sum <= unspent, like an
  // odometer whose wheels stop at each attribute's room below the cap.
  while (true) {
    std::string text;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      if (amounts[i] == 0) continue;
      if (!text.empty()) text += ' ';
      text += support::Cat(attributes[i].first, "=", amounts[i]);
    }
    if (++made > kMaxAllocations) {
      complete = false;
      break;
    }
    responses.push_back({text.empty() ? "later" : text});
    std::size_t wheel = 0;
    std::int64_t sum = 0;
    for (const std::int64_t amount : amounts) sum += amount;
    for (; wheel < amounts.size(); ++wheel) {
      const std::int64_t room = player::kAttributeCap - attributes[wheel].second;
      if (sum < account.UnspentAttributePoints && amounts[wheel] < room) {
        ++amounts[wheel];
        break;
      }
      sum -= amounts[wheel];
      amounts[wheel] = 0;
    }
    if (wheel == amounts.size()) break;
  }
  return complete;
}

// The responses of a moment that can lead to different futures.
bool ResponsesAt(const CoverageTable& table, const Open& open, std::vector<Response>& responses) {
  const player::Moment& moment = open.moment;
  switch (moment.Kind) {
    case MomentKind::kEnd:
      return true;
    case MomentKind::kChoice: {
      const std::vector<player::Option>& options = moment.Step->Options;
      for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        const std::int64_t item = table.OptionItem(open.choice, i);
        const player::Option& option = options[i];
        if (option.Mode == "brave" && option.Check) {
          const player::RollChances chances = player::ChancesOf(moment.Account, *option.Check, 0);
          if (chances.canSucceed) responses.push_back({number, RollOutcome::kSuccess, item});
          if (chances.canFail) responses.push_back({number, RollOutcome::kFailure, item});
        } else {
          responses.push_back({number, RollOutcome::kSuccess, item});
        }
      }
      if (options.empty()) responses.push_back({""});  // the engine refuses it: an error
      return true;
    }
    case MomentKind::kCheck: {
      if (!moment.Check || moment.Check->Success || !moment.Option || !moment.Option->Check) {
        responses.push_back({""});
        return true;
      }
      responses.push_back({"accept"});
      const std::int64_t reroll = moment.Check->Reroll + 1;
      const player::RollChances chances =
          player::ChancesOf(moment.Account, *moment.Option->Check, reroll);
      if (chances.canSucceed) responses.push_back({"reroll", RollOutcome::kSuccess});
      // One failed reroll stands for any number of them (they differ only in
      // the ledger); where no face succeeds, failing on is the way to the
      // guaranteed reroll.
      if (chances.canFail && (reroll == 1 || !chances.canSucceed)) {
        responses.push_back({"reroll", RollOutcome::kFailure});
      }
      return true;
    }
    case MomentKind::kDead:
      responses.push_back({"revive"});
      return true;
    case MomentKind::kLevelUp:
      return Allocations(moment.Account, responses);
    case MomentKind::kPause:
    case MomentKind::kTrick:
    case MomentKind::kCg:
    case MomentKind::kMinigame:
      responses.push_back({""});
      return true;
  }
  return true;
}

}  // namespace

SearchResult RunExhaustive(const CoverageTable& table, const player::Player& fresh,
                           const Options& options) {
  const auto started = std::chrono::steady_clock::now();
  SearchResult result(table);
  result.nodes.push_back(SearchNode{});
  Tally& tally = result.tally;
  const std::vector<std::string> no_responses;
  std::unordered_set<std::string> seen;
  std::vector<Open> stack;
  bool cut = false;

  const auto error = [&](const player::Player& player, const std::string& cursor, std::int64_t node,
                         std::string message) {
    ++result.runs;
    tally.errors[{table.EpisodeIndex(player::CurrentEpisodeID(player)), cursor, std::move(message)}]
        .Add(node, no_responses);
  };
  // Takes the moment the player reached through node: an end is counted, a
  // state seen before is dropped, a new one waits for expansion.
  const auto arrive = [&](player::Player player, std::int64_t node, player::Moment moment) -> bool {
    if (moment.Kind == MomentKind::kEnd) {
      ++result.runs;
      tally.endings[{table.EpisodeIndex(moment.EpisodeID), moment.EndType}].Add(node, no_responses);
      return true;
    }
    if (!seen.insert(player::StateKey(player)).second) return true;
    if (++result.states > options.maxStates) return false;
    const json::Value choice = result.marks.LastStep();
    if (moment.Kind == MomentKind::kChoice) {
      NoteChecks(table, choice, moment, node, no_responses, tally);
    }
    moment.Lines.clear();  // texts change nothing that follows
    stack.push_back(Open{std::move(player), std::move(moment), node, choice});
    return true;
  };

  player::Player start = fresh;
  player::SetWalkObserver(start, &result.marks);
  auto first = start.Advance();
  if (!first) {
    error(start, "", 0, first.error().message());
  } else {
    cut = !arrive(std::move(start), 0, std::move(*first));
  }

  std::int64_t expansions = 0;
  std::vector<Response> responses;
  while (!stack.empty() && !cut) {
    if (options.timeLimitSeconds > 0 && ++expansions % kExpansionsPerClockRead == 0) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (elapsed >= options.timeLimitSeconds) {
        cut = true;
        break;
      }
    }
    Open open = std::move(stack.back());
    stack.pop_back();
    responses.clear();
    if (!ResponsesAt(table, open, responses)) cut = true;

    // Children are pushed last first, so the first response is searched first.
    const std::size_t before = stack.size();
    for (const Response& response : responses) {
      player::Player child = open.player;
      result.marks.Mark(response.optionItem);
      const std::int64_t node = static_cast<std::int64_t>(result.nodes.size());
      result.nodes.push_back(SearchNode{open.node, response.text, std::nullopt});
      if (auto answered = player::RespondTakingOutcome(child, response.text, response.outcome);
          !answered) {
        error(child, open.moment.Cursor, node, answered.error().message());
        continue;
      }
      auto next = child.Advance();
      if (!next) {
        error(child, open.moment.Cursor, node, next.error().message());
        continue;
      }
      const bool rolled =
          (open.moment.Kind == MomentKind::kChoice || open.moment.Kind == MomentKind::kCheck) &&
          next->Kind == MomentKind::kCheck && next->Check && response.text != "accept" &&
          response.text != "";
      if (rolled) {
        result.nodes[static_cast<std::size_t>(node)].roll = RollNeed{
            next->Check->Modifier, next->Check->DC, next->Check->Reroll, next->Check->Success};
      }
      if (!arrive(std::move(child), node, std::move(*next))) {
        cut = true;
        break;
      }
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(before), stack.end());
  }
  result.exhausted = !cut && stack.empty();
  result.states = std::min(result.states, options.maxStates);
  return result;
}

}  // namespace explore

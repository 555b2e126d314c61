// What both searches share: check notes, the allocation policy and the seed
// search of reproductions.
#include <algorithm>

#include "explore/search_internal.h"
#include "player/random.h"
#include "player/search.h"
#include "support/strings.h"

namespace explore {

// Records for each brave option whether its first roll can succeed or fail with the account as it
// stands. choice must be the step that moment shows, because an option's position in moment is
// what finds its item in the table.
void NoteChecks(const CoverageTable& table, const json::Value& choice, const player::Moment& moment,
                std::int64_t number, const std::vector<std::string>& responses, Tally& tally) {
  if (moment.Step == nullptr) return;
  const std::vector<player::Option>& options = moment.Step->Options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const player::Option& option = options[i];
    if (option.Mode != "brave" || !option.Check) continue;
    const std::int64_t item = table.OptionItem(choice, i);
    if (item < 0) continue;
    const player::RollChances chances = player::ChancesOf(moment.Account, *option.Check, 0);
    auto [entry, added] = tally.checks.try_emplace(static_cast<std::size_t>(item));
    CheckSeen& check = entry->second;
    if (added) {
      const Item& described = table.Items()[static_cast<std::size_t>(item)];
      check.episode = described.episode;
      check.stepID = described.stepID;
      check.optionID = option.ID;
    }
    // A check can be met with different accounts, so the chances are joined: one visit that can
    // only fail and one that can only succeed leave both flags set.
    check.canSucceed |= chances.canSucceed;
    check.canFail |= chances.canFail;
    check.seen.Add(number, responses);
  }
}

// Spends the points one at a time on the lowest attribute under the cap, a tie going to the first
// name in map order. With a cap above 3, attributes at 1, 1 and 3 and three points become 3, 2 and
// 3.
std::string AllocationPolicy(const player::AccountSnapshot& account) {
  std::map<std::string, std::int64_t> values = account.Attributes.Values();
  std::map<std::string, std::int64_t> placed;
  for (std::int64_t point = 0; point < account.UnspentAttributePoints; ++point) {
    auto lowest = values.end();
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (it->second >= player::kAttributeCap) continue;
      if (lowest == values.end() || it->second < lowest->second) lowest = it;
    }
    if (lowest == values.end()) break;
    ++lowest->second;
    ++placed[lowest->first];
  }
  if (placed.empty()) return "later";
  std::string answer;
  for (const auto& [name, amount] : placed) {
    if (!answer.empty()) answer += ' ';
    answer += support::Cat(name, "=", amount);
  }
  return answer;
}

// Adds as unsigned so that a seed at the top of the range wraps round; signed overflow would be
// undefined.
std::int64_t SeedPlus(std::int64_t seed, std::int64_t offset) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(seed) +
                                   static_cast<std::uint64_t>(offset));
}

std::optional<std::int64_t> FindSeed(std::int64_t from, const std::vector<RollNeed>& rolls) {
  for (std::int64_t tried = 0; tried < kSeedSearchLimit; ++tried) {
    const std::int64_t seed = SeedPlus(from, tried);
    player::D20Generator generator(seed);
    // Stops at the first roll that goes wrong. Until then each need uses one draw, even a
    // guaranteed reroll, so later needs stay in step with the generator. With modifier 3 and dc
    // 15, a face of 12 or more succeeds.
    const bool takes_path = std::all_of(rolls.begin(), rolls.end(), [&](const RollNeed& need) {
      const std::int64_t face = generator.Draw() + 1;
      const bool success =
          need.reroll >= player::kGuaranteedReroll || face + need.modifier >= need.dc;
      return success == need.success;
    });
    if (takes_path) return seed;
  }
  return std::nullopt;
}

}  // namespace explore

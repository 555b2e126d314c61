// What a search counts besides coverage: endings, engine errors and what the
// brave checks could roll, each with the first path (witness) that showed
// it. Tallies of different threads merge into the same result whatever the
// split: counts add up, flags are or-ed, and the witness with the lowest
// number wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace explore {

// A path: in random mode the run number and the responses; in exhaustive
// mode the number of the search node where it ended (responses rebuilt
// from the search tree afterwards).
struct Witness {
  std::int64_t number = -1;
  std::vector<std::string> responses;
};

struct Seen {
  std::int64_t count = 0;
  Witness witness;

  void Add(std::int64_t number, const std::vector<std::string>& responses) {
    ++count;
    if (witness.number < 0 || number < witness.number) witness = Witness{number, responses};
  }
  void Merge(const Seen& other) {
    count += other.count;
    if (other.witness.number >= 0 &&
        (witness.number < 0 || other.witness.number < witness.number)) {
      witness = other.witness;
    }
  }
};

struct CheckSeen {
  bool canSucceed = false;
  bool canFail = false;
  std::size_t episode = 0;
  std::string stepID;
  std::string optionID;
  Seen seen;
};

struct Tally {
  // (episode position, end type)
  std::map<std::pair<std::size_t, std::string>, Seen> endings;
  // (episode position, step id, message)
  std::map<std::tuple<std::size_t, std::string, std::string>, Seen> errors;
  // option item -> what its check could roll wherever it was offered
  std::map<std::size_t, CheckSeen> checks;
  // Random mode: how often runs entered each episode, went from one episode
  // to another, and chose each option (episode id, option id as written).
  std::map<std::string, std::int64_t> episodeVisits;
  std::map<std::pair<std::string, std::string>, std::int64_t> transitions;
  std::map<std::pair<std::string, std::string>, std::int64_t> optionsChosen;

  void Merge(const Tally& other) {
    for (const auto& [key, seen] : other.endings) endings[key].Merge(seen);
    for (const auto& [key, seen] : other.errors) errors[key].Merge(seen);
    for (const auto& [item, check] : other.checks) {
      auto [entry, added] = checks.try_emplace(item, check);
      if (added) continue;
      entry->second.canSucceed |= check.canSucceed;
      entry->second.canFail |= check.canFail;
      entry->second.seen.Merge(check.seen);
    }
    for (const auto& [key, count] : other.episodeVisits) episodeVisits[key] += count;
    for (const auto& [key, count] : other.transitions) transitions[key] += count;
    for (const auto& [key, count] : other.optionsChosen) optionsChosen[key] += count;
  }

  // Counts the path a finished run took.
  void AddPath(const std::vector<std::string>& visited,
               const std::vector<std::pair<std::string, std::string>>& moves,
               const std::vector<std::pair<std::string, std::string>>& chosen) {
    for (const std::string& episode : visited) ++episodeVisits[episode];
    for (const auto& move : moves) ++transitions[move];
    for (const auto& option : chosen) ++optionsChosen[option];
  }
};

}  // namespace explore

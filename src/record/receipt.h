// The play receipt: a small, spoiler-safe statement of one play run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/writer.h"
#include "player/moment.h"
#include "record/identity.h"
#include "support/result.h"

namespace record {

inline constexpr std::int64_t kSchemaVersion = 1;
inline constexpr std::string_view kSourceKindAdHoc = "ad_hoc_bundle";
inline constexpr std::string_view kAcceptanceAdHoc = "ad_hoc";
inline constexpr std::string_view kAcceptanceContinuityPass = "LOCAL_CONTINUITY_PASS";
// Terminal statuses of runs that stopped before the story ended.
inline constexpr std::string_view kStatusFailed = "failed";
inline constexpr std::string_view kStatusAborted = "aborted";

struct receiptFinalStats {
  std::int64_t SAN = 0;
  std::int64_t SANMax = 0;
  std::int64_t XP = 0;
  std::int64_t Level = 0;
  std::int64_t UnspentAttributePoints = 0;
  std::int64_t MoonsSpent = 0;
  std::int64_t SpendCount = 0;

  friend bool operator==(const receiptFinalStats&, const receiptFinalStats&) = default;
};

// Lists are written as null when absent, as [] when present and empty.
struct playReceipt {
  std::int64_t SchemaVersion = kSchemaVersion;
  receiptConsumer Consumer;
  std::string SourceKind{kSourceKindAdHoc};
  std::string Acceptance{kAcceptanceAdHoc};
  std::int64_t Seed = 0;
  std::optional<std::vector<std::string>> VisitedEpisodeIDs;
  std::optional<std::vector<player::EpisodeTransition>> Transitions;
  std::optional<std::vector<player::ChoiceRecord>> Choices;
  player::TerminalExperience Terminal;
  receiptFinalStats FinalStats;
};

// True when the run completed, visited at least two episodes and crossed at
// least one transition. Only the status text is tested.
[[nodiscard]] bool isLocalContinuityPass(const player::ExperienceSnapshot& experience);

// The receipt of a run. experience is the player's snapshot, absent when the
// run ended before a player existed; run_error is null for a clean run.
[[nodiscard]] playReceipt newPlayReceipt(
    std::int64_t seed, const std::optional<player::ExperienceSnapshot>& experience,
    const support::Error* run_error);

[[nodiscard]] receiptFinalStats finalStatsOf(const player::AccountSnapshot& account);

// "aborted" for an error that is or wraps an input-closed or
// playthrough-stopped error, "failed" for any other.
[[nodiscard]] std::string_view statusForRunError(const support::Error& run_error);

// A list copied from the player: null when it is empty.
template <class T>
[[nodiscard]] std::optional<std::vector<T>> nullWhenEmpty(const std::vector<T>& list) {
  if (list.empty()) return std::nullopt;
  return list;
}

void writeJSON(json::Writer& writer, const receiptConsumer& consumer);
void writeJSON(json::Writer& writer, const receiptFinalStats& stats);
void writeJSON(json::Writer& writer, const player::TerminalExperience& terminal);
void writeJSON(json::Writer& writer, const playReceipt& receipt);

// writeAtomicJSON on the receipt.
[[nodiscard]] support::Status writePlayReceipt(const std::string& path, const playReceipt& receipt);

}  // namespace record

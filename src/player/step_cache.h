// Steps decoded once per bundle. Playing a step used to decode its JSON
// object every time it was reached, which was most of the time a moment
// took; now the first player over a bundle to reach a step decodes it, and
// every later visit, by any player on any thread, reads the same read-only
// record. Decoding stays lazy: a malformed step deep in the story still fails
// only when play reaches it, and its error is kept so that every visit
// reports it exactly as the first did.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/reader.h"
#include "player/moment.h"
#include "player/step.h"
#include "support/result.h"

namespace player {

struct Bundle;  // bundle.h

// What taking one step does, decoded once: small, because a long story
// played through visits thousands of them and their records must stay in
// the processor's caches as well as the document did.
enum class StepAction : std::uint8_t {
  kLines,        // shows its lines and nothing more
  kWait,         // waits for the reader: step holds the whole record
  kIf,           // pushes the branch its condition picks
  kAffection,    // adds number to the affection of key
  kButterfly,    // records key
  kAchievement,  // unlocks key
  kSignalMark,   // sets the flag key
  kSignalInt,    // applies op and number to the integer variable key
};

struct StepRecord {
  support::Status status;  // a decoding error, reported at every visit
  StepAction action = StepAction::kLines;
  std::optional<episode::StepType> type;
  std::vector<Line> lines;  // shown when the step is taken
  std::string key;          // normalised as the action reads it
  double number = 0;
  char op = 0;  // signals: '+', '-', '=', or 0 for an operator that does nothing
  std::shared_ptr<const Step> step;  // kWait only
  // kIf only.
  std::string id;
  std::optional<json::Value> condition;
  RawList then;
  std::optional<json::Value> otherwise;
};

// The record of a decoded step.
[[nodiscard]] StepRecord RecordStep(Step&& step);

class StepCache {
 public:
  StepCache() = default;
  ~StepCache();
  StepCache(const StepCache&) = delete;
  StepCache& operator=(const StepCache&) = delete;

  // The decoded form of raw, a step object or null (never a concurrent
  // group). A value of a document the cache has no table for (a bundle
  // whose documents changed after its first player) is decoded into
  // scratch, which is then what is returned. Safe from any thread.
  const StepRecord& Get(const json::Value& raw, StepRecord& scratch);

 private:
  friend StepCache* StepCacheOf(const Bundle& bundle);

  // Slots for the nodes of one document, a chunk at a time, allocated when
  // a step among them is first reached: a large story played in part never
  // pays for the slots of the steps it does not reach.
  static constexpr std::size_t kChunkNodes = 1024;
  struct Chunk {
    std::atomic<const StepRecord*> slots[kChunkNodes] = {};
  };
  struct Table {
    const void* document = nullptr;
    std::size_t nodeCount = 0;
    std::unique_ptr<std::atomic<Chunk*>[]> chunks;
  };

  // Makes the tables for the documents; called once, before any Get.
  void makeTables(const std::vector<json::DocumentPtr>& documents);
  const Table* tableOf(const void* document) const;

  std::once_flag made_;
  std::vector<Table> tables_;
};

// An empty cache, given its tables by the first player created over the bundle.
[[nodiscard]] std::shared_ptr<StepCache> NewStepCache();

// The bundle's cache, ready for use (safe from any thread); null for a
// bundle moved from, whose steps are then decoded at every visit. The
// bundle's documents must not change after its first player is created.
[[nodiscard]] StepCache* StepCacheOf(const Bundle& bundle);

// Decodes raw into scratch without any cache.
const StepRecord& DecodeUncached(const json::Value& raw, StepRecord& scratch);

}  // namespace player

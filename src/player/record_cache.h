// Records decoded from a bundle's JSON once each. Playing a step used to
// decode its JSON object every time it was reached, and evaluating an if
// step's condition read its objects again at every visit: most of the time
// a moment took. Now the first player over a bundle to reach a step, a
// condition or an operand decodes it, and every later visit, by any player
// on any thread, reads the same read-only record. Decoding stays lazy: a
// malformed object deep in the story still fails only when play reaches
// it, and its error is kept so that every visit reports it exactly as the
// first did.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "json/reader.h"
#include "player/condition_record.h"
#include "player/node_slots.h"
#include "player/step_record.h"

namespace player {

struct Bundle;  // bundle.h

class RecordCache {
 public:
  RecordCache() = default;
  RecordCache(const RecordCache&) = delete;
  RecordCache& operator=(const RecordCache&) = delete;

  // The record of raw. A value of a document the cache has no table for (a
  // bundle whose documents changed after its first player), or an absent
  // one, is decoded into scratch, which is then what is returned. Safe from
  // any thread.
  // The records of a list's steps; null for an empty list or one of a
  // document without a table (whose steps are then decoded one by one).
  const StepList* List(const RawList& steps);
  const ConditionRecord& Condition(const std::optional<json::Value>& raw, ConditionRecord& scratch);
  const OperandRecord& Operand(const std::optional<json::Value>& raw, OperandRecord& scratch);
  // The cached record of raw; null where Condition or Operand would decode
  // into scratch.
  const ConditionRecord* FindCondition(const std::optional<json::Value>& raw);
  const OperandRecord* FindOperand(const std::optional<json::Value>& raw);

 private:
  friend RecordCache* RecordCacheOf(const Bundle& bundle);

  struct Table {
    explicit Table(json::DocumentPtr of)
        : document(std::move(of)),
          conditions(document->nodes.size()),
          operands(document->nodes.size()),
          lists(document->nodes.size()),
          singles(document->nodes.size()) {}
    json::DocumentPtr document;  // kept alive: records hold views into it
    NodeSlots<ConditionRecord> conditions;
    NodeSlots<OperandRecord> operands;
    NodeSlots<StepList> lists;    // by the array node of the list
    NodeSlots<StepList> singles;  // by the node of a list's one step (an else branch)
  };

  // Makes the tables for the documents; called once, before any lookup.
  void makeTables(const std::vector<json::DocumentPtr>& documents);
  // The table that holds the node, if any.
  Table* tableOf(const json::Value& raw);

  std::once_flag made_;
  std::vector<std::unique_ptr<Table>> tables_;
};

// An empty cache, given its tables by the first player created over the bundle.
[[nodiscard]] std::shared_ptr<RecordCache> NewRecordCache();

// The bundle's cache, ready for use (safe from any thread); null for a
// bundle moved from. The bundle's documents must not change after its
// first player is created.
[[nodiscard]] RecordCache* RecordCacheOf(const Bundle& bundle);

// The record from cache, or decoded into scratch when cache is null.
const ConditionRecord& ConditionRecordOf(RecordCache* cache, const std::optional<json::Value>& raw,
                                         ConditionRecord& scratch);
const OperandRecord& OperandRecordOf(RecordCache* cache, const std::optional<json::Value>& raw,
                                     OperandRecord& scratch);

}  // namespace player

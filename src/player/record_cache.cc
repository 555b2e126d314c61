#include "player/record_cache.h"

#include "player/bundle.h"

namespace player {

namespace {

StepRecord DecodeStepRecord(const json::Value& raw) {
  if (raw.IsArray()) {
    // A concurrent group is never decoded; only a list holds one.
    StepRecord group;
    group.action = StepAction::kGroup;
    group.raw = raw;
    return group;
  }
  Step step;
  if (auto status = DecodeStep(raw, step); !status) {
    StepRecord failed;
    failed.status = std::move(status);
    return failed;
  }
  return RecordStep(std::move(step));
}

StepRecord RecordOfElement(const json::Value& raw) {
  StepRecord record;
  if (raw.IsArray()) {
    record.action = StepAction::kGroup;
  } else {
    record = DecodeStepRecord(raw);
  }
  record.raw = raw;
  return record;
}

StepList CompileList(const RawList& steps) {
  StepList list;
  list.records.reserve(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) list.records.push_back(RecordOfElement(steps[i]));
  return list;
}

}  // namespace

void RecordCache::makeTables(const std::vector<json::DocumentPtr>& documents) {
  tables_.reserve(documents.size());
  for (const json::DocumentPtr& document : documents) {
    if (document != nullptr) tables_.push_back(std::make_unique<Table>(document));
  }
}

RecordCache::Table* RecordCache::tableOf(const json::Value& raw) {
  const auto [document, index] = raw.Identity();
  // A bundle holds one document per file it was read from: a few at most.
  for (const auto& table : tables_) {
    if (table->document.get() == document) {
      return index < table->steps.size() ? table.get() : nullptr;
    }
  }
  return nullptr;
}

const StepRecord& RecordCache::Step(const json::Value& raw, StepRecord& scratch) {
  Table* table = tableOf(raw);
  if (table == nullptr) return scratch = DecodeStepRecord(raw);
  return table->steps.Get(raw.Identity().second, [&] { return DecodeStepRecord(raw); });
}

const StepList* RecordCache::List(const RawList& steps) {
  if (steps.empty()) return nullptr;
  const json::Value source = steps.Source();
  Table* table = tableOf(source);
  if (table == nullptr) return nullptr;
  NodeSlots<StepList>& slots = steps.IsSingle() ? table->singles : table->lists;
  return &slots.Get(source.Identity().second, [&] { return CompileList(steps); });
}

const ConditionRecord& RecordCache::Condition(const std::optional<json::Value>& raw,
                                              ConditionRecord& scratch) {
  Table* table = raw ? tableOf(*raw) : nullptr;
  if (table == nullptr) return scratch = RecordCondition(raw);
  return table->conditions.Get(raw->Identity().second, [&] { return RecordCondition(raw); });
}

const OperandRecord& RecordCache::Operand(const std::optional<json::Value>& raw,
                                          OperandRecord& scratch) {
  Table* table = raw ? tableOf(*raw) : nullptr;
  if (table == nullptr) return scratch = RecordOperand(raw);
  return table->operands.Get(raw->Identity().second, [&] { return RecordOperand(raw); });
}

std::shared_ptr<RecordCache> NewRecordCache() { return std::make_shared<RecordCache>(); }

RecordCache* RecordCacheOf(const Bundle& bundle) {
  RecordCache* cache = bundle.Records.get();
  if (cache == nullptr) return nullptr;
  std::call_once(cache->made_, [&] { cache->makeTables(bundle.Documents); });
  return cache;
}

const StepRecord& StepRecordOf(RecordCache* cache, const json::Value& raw, StepRecord& scratch) {
  if (cache != nullptr) return cache->Step(raw, scratch);
  return scratch = DecodeStepRecord(raw);
}

const ConditionRecord& ConditionRecordOf(RecordCache* cache, const std::optional<json::Value>& raw,
                                         ConditionRecord& scratch) {
  if (cache != nullptr) return cache->Condition(raw, scratch);
  return scratch = RecordCondition(raw);
}

const OperandRecord& OperandRecordOf(RecordCache* cache, const std::optional<json::Value>& raw,
                                     OperandRecord& scratch) {
  if (cache != nullptr) return cache->Operand(raw, scratch);
  return scratch = RecordOperand(raw);
}

}  // namespace player

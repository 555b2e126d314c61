/*
 * Decodes steps, conditions and operands from a bundle's JSON on first use and hands out the
 * stored records afterwards. RecordCacheOf builds one table per document, tableOf finds the table
 * for a JSON value, and the value's node index picks the slot in it. Step lists are decoded a
 * block at a time by StepList::At, with the text of a block's lines packed into one string. Where
 * no table matches, the caller gets null or a record decoded into its own scratch object.
 */
#include "player/record_cache.h"

#include <algorithm>

#include "player/bundle.h"

namespace player {

namespace {

// Adds the record of one element of a list, and its lines, to list.
void AddElement(const json::Value& raw, StepBlock& list) {
  StepRecord record;
  std::vector<Line> lines;
  if (raw.IsArray()) {
    // A concurrent group is never decoded; its steps make a list of their own.
    record.action = StepAction::kGroup;
  } else {
    Step step;
    if (auto status = DecodeStep(raw, step); !status) {
      // A step that fails to decode still takes its place in the list, with the error kept in the
      // record, so the indexes of later steps do not shift.
      record.error = std::make_unique<const support::Error>(std::move(status).error());
    } else {
      record = RecordStep(std::move(step), lines);
    }
  }
  // Set after the branches, because the assignment from RecordStep replaces the whole record.
  record.raw = raw;
  record.firstLine = static_cast<std::uint32_t>(list.lines.size());
  record.lineCount = static_cast<std::uint32_t>(lines.size());
  for (const Line& line : lines) {
    // Offsets are 32-bit: the texts come from one document, which is smaller.
    LineText text{line.Kind, static_cast<std::uint32_t>(list.text.size()),
                  static_cast<std::uint32_t>(line.Text.size()), 0,
                  static_cast<std::uint32_t>(line.URL.size())};
    list.text += line.Text;
    // The URL's offset is known only once the text is in: a 12-byte text at offset 40 puts the URL
    // at 52.
    text.urlOffset = static_cast<std::uint32_t>(list.text.size());
    list.text += line.URL;
    list.lines.push_back(text);
  }
  list.records.push_back(std::move(record));
}

}  // namespace

// Adds to out without clearing it. The record must come from this same block, since firstLine and
// the offsets index this block's arrays.
void StepBlock::AppendLines(const StepRecord& record, std::vector<Line>& out) const {
  const char* const all = text.data();
  for (std::uint32_t i = 0; i < record.lineCount; ++i) {
    const LineText& line = lines[record.firstLine + i];
    // Made in place: a line is four strings, and moving a finished one in costs as much again.
    Line& added = out.emplace_back();
    added.Kind = line.kind;
    added.Text.assign(all + line.textOffset, line.textLength);
    if (line.urlLength != 0) added.URL.assign(all + line.urlOffset, line.urlLength);
  }
}

// Decodes the half-open range from begin to end. begin must not exceed end, or the unsigned
// difference passed to reserve wraps to a huge number.
StepBlock RecordSteps(const RawList& steps, std::size_t begin, std::size_t end) {
  StepBlock block;
  block.records.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) AddElement(steps[i], block);
  return block;
}

StepBlock RecordOneStep(const json::Value& raw) {
  StepBlock block;
  AddElement(raw, block);
  return block;
}

// make_unique value-initialises the array, so each slot starts null, which At reads as a block not
// decoded yet.
StepList::StepList(const RawList& steps)
    : steps_(steps), blocks_(std::make_unique<std::atomic<const StepBlock*>[]>(blockCount())) {}

StepList::~StepList() {
  if (blocks_ == nullptr) return;  // moved from
  for (std::size_t i = 0; i < blockCount(); ++i) {
    // Slots never filled are null, and deleting null does nothing.
    delete blocks_[i].load(std::memory_order_acquire);
  }
}

// index must be below the number of steps. Were kBlockSteps 16, index 37 would use slot 2, decode
// from step 32 on, and return record 5 of that block. The entry points into a block owned by this
// list, so it must not outlive the list.
StepList::Entry StepList::At(std::size_t index) const {
  std::atomic<const StepBlock*>& slot = blocks_[index / kBlockSteps];
  const StepBlock* block = slot.load(std::memory_order_acquire);
  if (block == nullptr) {
    // Two threads may decode one block at once; the one stored first is kept.
    const std::size_t begin = index / kBlockSteps * kBlockSteps;
    auto made = std::make_unique<const StepBlock>(
        RecordSteps(steps_, begin, std::min(begin + kBlockSteps, steps_.size())));
    // On failure the exchange loads the other thread's pointer into block, and made frees the
    // duplicate. Release happens only on success, when the slot has taken ownership.
    if (slot.compare_exchange_strong(block, made.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      block = made.release();
    }
  }
  return Entry{&block->records[index % kBlockSteps], block};
}

void RecordCache::makeTables(const std::vector<json::DocumentPtr>& documents) {
  tables_.reserve(documents.size());
  for (const json::DocumentPtr& document : documents) {
    if (document != nullptr) tables_.push_back(std::make_unique<Table>(document));
  }
}

// Matches by document address, not content. The index check covers a node added after the tables
// were sized; all four slot arrays have the same size, so testing one is enough.
RecordCache::Table* RecordCache::tableOf(const json::Value& raw) {
  const auto [document, index] = raw.Identity();
  // A bundle holds one document per file it was read from: a few at most.
  for (const auto& table : tables_) {
    if (table->document.get() == document) {
      return index < table->lists.size() ? table.get() : nullptr;
    }
  }
  return nullptr;
}

const StepList* RecordCache::List(const RawList& steps) {
  if (steps.empty()) return nullptr;
  const json::Value source = steps.Source();
  Table* table = tableOf(source);
  if (table == nullptr) return nullptr;
  // A node read as a single step and a node read as an array of steps use separate slots, so one
  // reading can't return the list made for the other.
  NodeSlots<StepList>& slots = steps.IsSingle() ? table->singles : table->lists;
  return &slots.Get(source.Identity().second, [&] { return StepList(steps); });
}

const ConditionRecord* RecordCache::FindCondition(const std::optional<json::Value>& raw) {
  Table* table = raw ? tableOf(*raw) : nullptr;
  if (table == nullptr) return nullptr;
  return &table->conditions.Get(raw->Identity().second, [&] { return RecordCondition(raw); });
}

const OperandRecord* RecordCache::FindOperand(const std::optional<json::Value>& raw) {
  Table* table = raw ? tableOf(*raw) : nullptr;
  if (table == nullptr) return nullptr;
  return &table->operands.Get(raw->Identity().second, [&] { return RecordOperand(raw); });
}

// The result refers either to the cache or to scratch, so scratch must live as long as the result
// is used, and reusing it for another call may overwrite an earlier result.
const ConditionRecord& RecordCache::Condition(const std::optional<json::Value>& raw,
                                              ConditionRecord& scratch) {
  if (const ConditionRecord* found = FindCondition(raw)) return *found;
  return scratch = RecordCondition(raw);
}

const OperandRecord& RecordCache::Operand(const std::optional<json::Value>& raw,
                                          OperandRecord& scratch) {
  if (const OperandRecord* found = FindOperand(raw)) return *found;
  return scratch = RecordOperand(raw);
}

std::shared_ptr<RecordCache> NewRecordCache() { return std::make_shared<RecordCache>(); }

RecordCache* RecordCacheOf(const Bundle& bundle) {
  RecordCache* cache = bundle.Records.get();
  if (cache == nullptr) return nullptr;
  // Concurrent first callers wait here until the tables are complete, which is why lookups can
  // read tables_ without a lock.
  std::call_once(cache->made_, [&] { cache->makeTables(bundle.Documents); });
  return cache;
}

// Without a cache each call decodes the condition again, so nothing is shared between visits.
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

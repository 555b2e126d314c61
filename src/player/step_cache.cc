/*
 * Shares decoded step records between threads, keyed by the JSON node each came from. StepCacheOf
 * builds one table per document, once; Get then goes from table to chunk to slot and fills what is
 * absent by compare-and-swap, without a lock. Stored records are freed only by the destructor, so
 * references to them last as long as the cache.
 */
#include "player/step_cache.h"

#include "player/bundle.h"

namespace player {

namespace {

StepRecord Decode(const json::Value& raw) {
  Step step;
  if (auto status = DecodeStep(raw, step); !status) {
    // The error travels inside an ordinary record, so Get stores a failure just as it stores a
    // success.
    StepRecord failed;
    failed.status = std::move(status);
    return failed;
  }
  return RecordStep(std::move(step));
}

}  // namespace

// No thread may still be in Get or hold a record from the cache at this point.
StepCache::~StepCache() {
  for (Table& table : tables_) {
    const std::size_t chunks = (table.nodeCount + kChunkNodes - 1) / kChunkNodes;
    for (std::size_t i = 0; i < chunks; ++i) {
      Chunk* chunk = table.chunks[i].load(std::memory_order_acquire);
      if (chunk == nullptr) continue;
      for (auto& slot : chunk->slots) delete slot.load(std::memory_order_acquire);
      delete chunk;
    }
  }
}

void StepCache::makeTables(const std::vector<json::DocumentPtr>& documents) {
  tables_.reserve(documents.size());
  for (const json::DocumentPtr& document : documents) {
    if (document == nullptr) continue;
    Table table;
    // Not owned: the pointer serves only as the key that tableOf compares.
    table.document = document.get();
    table.nodeCount = document->nodes.size();
    // Rounds up so that a partly used last chunk counts: 2500 nodes need 3 chunks. The destructor
    // repeats this sum and must agree with it.
    const std::size_t chunks = (table.nodeCount + kChunkNodes - 1) / kChunkNodes;
    table.chunks = std::make_unique<std::atomic<Chunk*>[]>(chunks);
    tables_.push_back(std::move(table));
  }
}

const StepCache::Table* StepCache::tableOf(const void* document) const {
  // A bundle holds one document per file it was read from: a few at most.
  for (const Table& table : tables_) {
    if (table.document == document) return &table;
  }
  return nullptr;
}

const StepRecord& StepCache::Get(const json::Value& raw, StepRecord& scratch) {
  const auto [document, index] = raw.Identity();
  const Table* table = tableOf(document);
  if (table == nullptr || index >= table->nodeCount) return DecodeUncached(raw, scratch);

  // Node 2500 lies in chunk 2, slot 452.
  std::atomic<Chunk*>& chunk_slot = table->chunks[index / kChunkNodes];
  Chunk* chunk = chunk_slot.load(std::memory_order_acquire);
  if (chunk == nullptr) {
    auto fresh = std::make_unique<Chunk>();
    // The release makes the chunk's null slots visible before its pointer. A losing thread's own
    // chunk is freed with fresh.
    if (chunk_slot.compare_exchange_strong(chunk, fresh.get(), std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
      chunk = fresh.release();
    }  // else another thread's chunk won and is now in chunk
  }

  std::atomic<const StepRecord*>& slot = chunk->slots[index % kChunkNodes];
  if (const StepRecord* decoded = slot.load(std::memory_order_acquire)) return *decoded;
  // Two threads may decode the same step at once; both get the same result,
  // and the one stored first is kept.
  auto made = std::make_unique<const StepRecord>(Decode(raw));
  const StepRecord* stored = nullptr;
  if (slot.compare_exchange_strong(stored, made.get(), std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
    return *made.release();
  }
  // The loser must return the stored record, because its own is destroyed on return.
  return *stored;
}

std::shared_ptr<StepCache> NewStepCache() { return std::make_shared<StepCache>(); }

StepCache* StepCacheOf(const Bundle& bundle) {
  StepCache* cache = bundle.Steps.get();
  if (cache == nullptr) return nullptr;
  // Simultaneous first callers wait here until the tables are complete, which lets Get read them
  // unlocked.
  std::call_once(cache->made_, [&] { cache->makeTables(bundle.Documents); });
  return cache;
}

const StepRecord& DecodeUncached(const json::Value& raw, StepRecord& scratch) {
  // Overwrites the previous record, so an earlier reference into the same scratch now shows this
  // step.
  scratch = Decode(raw);
  return scratch;
}

}  // namespace player

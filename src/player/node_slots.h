// A record per JSON node of one document, made the first time it is asked
// for and kept, safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace player {

template <class Record>
class NodeSlots {
 public:
  explicit NodeSlots(std::size_t node_count)
      : nodeCount_(node_count),
        chunks_(std::make_unique<std::atomic<Chunk*>[]>(ChunkCount(node_count))) {}
  ~NodeSlots() {
    for (std::size_t i = 0; i < ChunkCount(nodeCount_); ++i) {
      Chunk* chunk = chunks_[i].load(std::memory_order_acquire);
      if (chunk == nullptr) continue;
      for (auto& slot : chunk->slots) delete slot.load(std::memory_order_acquire);
      delete chunk;
    }
  }
  NodeSlots(const NodeSlots&) = delete;
  NodeSlots& operator=(const NodeSlots&) = delete;

  [[nodiscard]] std::size_t size() const { return nodeCount_; }

  // The record of node index (below size()), made by make() on first use.
  // Two threads may make the same record at once; both get the one stored
  // first, so make() must give equal records for one node.
  template <class Make>
  const Record& Get(std::uint32_t index, Make make) {
    std::atomic<Chunk*>& chunk_slot = chunks_[index / kChunkNodes];
    Chunk* chunk = chunk_slot.load(std::memory_order_acquire);
    if (chunk == nullptr) {
      auto fresh = std::make_unique<Chunk>();
      if (chunk_slot.compare_exchange_strong(chunk, fresh.get(), std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
        chunk = fresh.release();
      }  // else another thread's chunk won and is now in chunk
    }
    std::atomic<const Record*>& slot = chunk->slots[index % kChunkNodes];
    if (const Record* record = slot.load(std::memory_order_acquire)) return *record;
    auto made = std::make_unique<const Record>(make());
    const Record* stored = nullptr;
    if (slot.compare_exchange_strong(stored, made.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      return *made.release();
    }
    return *stored;
  }

 private:
  // Slots are allocated a chunk at a time, when a node among them is first
  // asked for: a large story played in part never pays for the slots of the
  // nodes it does not reach.
  static constexpr std::size_t kChunkNodes = 1024;
  struct Chunk {
    std::atomic<const Record*> slots[kChunkNodes] = {};
  };
  static std::size_t ChunkCount(std::size_t nodes) {
    return (nodes + kChunkNodes - 1) / kChunkNodes;
  }

  std::size_t nodeCount_;
  std::unique_ptr<std::atomic<Chunk*>[]> chunks_;
};

}  // namespace player

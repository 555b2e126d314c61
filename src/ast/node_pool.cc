#include "ast/node_pool.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "support/cache_line.h"
#include "support/sanitizers.h"

namespace ast {
namespace {

// See the header: nothing is pooled under AddressSanitizer.
constexpr bool kPooled = !support::kAddressSanitizer;

// Sizes are rounded up to this, which also aligns every block for a node.
constexpr std::size_t kGrain = alignof(std::max_align_t);
// Nodes are a few hundred bytes at most; anything larger (none today) goes
// to the general heap.
constexpr std::size_t kMaxPooledBytes = 512;
constexpr std::size_t kClasses = kMaxPooledBytes / kGrain;
// Large enough that taking a chunk is rare, small enough that a small
// script's process does not notice it.
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;

struct FreeBlock {
  FreeBlock* next;
};

struct Span {
  char* begin;
  char* end;
};

// What the pool holds for every thread: each chunk it took (listed so that
// they stay reachable to leak checkers), and the free blocks and unused
// chunk ends of threads that have ended, for the next thread short of room.
struct Shared {
  std::mutex guard;
  std::vector<void*> chunks;
  std::array<FreeBlock*, kClasses> free{};
  std::vector<Span> spare;
};

Shared& shared() {
  static Shared* const instance = new Shared;  // never destroyed: threads may outlive statics
  return *instance;
}

// Trivially destructible, so that it stays usable while the thread ends
// (a node freed by a thread-local's destructor still finds it).
struct ThreadPool {
  std::array<FreeBlock*, kClasses> free{};
  char* bump = nullptr;
  char* bump_end = nullptr;
  bool ended = false;  // blocks then go straight to the shared lists

  // An ending thread leaves what it holds to the others.
  void leave() {
    Shared& all = shared();
    const std::lock_guard<std::mutex> lock(all.guard);
    ended = true;
    for (std::size_t size_class = 0; size_class < kClasses; ++size_class) {
      while (FreeBlock* block = free[size_class]) {
        free[size_class] = block->next;
        block->next = all.free[size_class];
        all.free[size_class] = block;
      }
    }
    if (bump != bump_end) all.spare.push_back(Span{bump, bump_end});
    bump = bump_end = nullptr;
  }

  // Room for blocks of rounded bytes: what ended threads left, else a new
  // chunk.
  void refill(std::size_t size_class, std::size_t rounded) {
    Shared& all = shared();
    const std::lock_guard<std::mutex> lock(all.guard);
    for (std::size_t each = 0; each < kClasses; ++each) {
      if (all.free[each] != nullptr && free[each] == nullptr) {
        free[each] = all.free[each];
        all.free[each] = nullptr;
      }
    }
    if (free[size_class] != nullptr) return;
    // The rest of the old chunk (less than one block) is left unused.
    while (!all.spare.empty()) {
      const Span span = all.spare.back();
      all.spare.pop_back();
      if (static_cast<std::size_t>(span.end - span.begin) >= rounded) {
        bump = span.begin;
        bump_end = span.end;
        return;
      }
    }
    char* chunk = static_cast<char*>(::operator new(kChunkBytes));
    all.chunks.push_back(chunk);
    bump = chunk;
    bump_end = chunk + kChunkBytes;
  }
};

thread_local ThreadPool pool;

struct ThreadExit {
  ThreadExit() = default;
  ThreadExit(const ThreadExit&) = delete;
  ThreadExit& operator=(const ThreadExit&) = delete;
  ~ThreadExit() { pool.leave(); }
};

thread_local ThreadExit exit_hook;

std::size_t classOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

}  // namespace

void* AllocateNode(std::size_t bytes) {
  if (!kPooled || bytes == 0 || bytes > kMaxPooledBytes) {
    return ::operator new(bytes);
  }
  const std::size_t size_class = classOf(bytes);
  const std::size_t rounded = (size_class + 1) * kGrain;
  // The first block on the size's free list, if any. The blocks of a freed
  // tree are long out of the cache, so the one that becomes first is
  // fetched now, while the caller builds its node in this one, rather than
  // line by line as the next node of the size is built in it.
  auto pop_free = [size_class, rounded]() -> void* {
    FreeBlock* block = pool.free[size_class];
    if (block != nullptr) {
      FreeBlock* const next = block->next;
      pool.free[size_class] = next;
      if (next != nullptr) {
        const char* const bytes = reinterpret_cast<const char*>(next);
        for (std::size_t line = 0; line < rounded; line += support::kCacheLineBytes) {
          __builtin_prefetch(bytes + line, 1);
        }
      }
    }
    return block;
  };
  if (void* block = pop_free()) return block;
  if (pool.ended) {
    // Kept on a free list once released, like any pooled block.
    return ::operator new(rounded);
  }
  if (static_cast<std::size_t>(pool.bump_end - pool.bump) < rounded) {
    (void)&exit_hook;  // made with the thread's first room, to hand it on at the end
    pool.refill(size_class, rounded);
    if (void* block = pop_free()) return block;
  }
  void* block = pool.bump;
  pool.bump += rounded;
  return block;
}

void ReleaseNode(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (!kPooled || bytes == 0 || bytes > kMaxPooledBytes) {
    ::operator delete(block);  // unsized: not every compiler offers the sized form by default
    return;
  }
  const std::size_t size_class = classOf(bytes);
  auto* freed = static_cast<FreeBlock*>(block);
  if (pool.ended) {
    Shared& all = shared();
    const std::lock_guard<std::mutex> lock(all.guard);
    freed->next = all.free[size_class];
    all.free[size_class] = freed;
    return;
  }
  if (pool.bump == nullptr) {
    (void)&exit_hook;  // a thread that frees nodes it never made hands them on too
  }
  freed->next = pool.free[size_class];
  pool.free[size_class] = freed;
}

}  // namespace ast

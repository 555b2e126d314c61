#include "compilation/document_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "support/keep_until_exit.h"

namespace compilation {
namespace {

// Blocks that hold documents to the end: large enough to hold whole huge
// pages, small enough that the unused end of each thread's last block costs
// little address space. A thread's first is smaller (see take).
constexpr std::size_t kKeptBlockBytes = 16u << 20;
constexpr std::size_t kFirstKeptBlockBytes = 2u << 20;

// Blocks that are reused once written: enough for dozens of typical
// documents, so that a block is taken rarely, and few enough bytes that the
// blocks in flight on every thread stay a small part of the memory.
constexpr std::size_t kReusedBlockBytes = 1u << 20;

// The huge page of the machines the compile runs on. A kept block is mapped
// on its own at a multiple of it and spans whole ones, so that every page
// of it can be a huge page: a block taken from the heap starts and ends
// part way through one, and the 4 KiB pages at its edges (about a tenth of
// a large directory's output) cost a fault each to fill and more to free.
constexpr std::size_t kHugePageBytes = 2u << 20;

// A mapping of size bytes (a multiple of kHugePageBytes) that starts at a
// multiple of kHugePageBytes, with huge pages asked for; null when the
// system has no room for it.
char* mapHugePages(std::size_t size) {
  const std::size_t spanned = size + kHugePageBytes;
  void* mapped =
      ::mmap(nullptr, spanned, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  // The parts before and after the aligned span go back at once.
  if (start > begin) ::munmap(mapped, start - begin);
  const std::uintptr_t end = start + size;
  if (begin + spanned > end) ::munmap(reinterpret_cast<void*>(end), begin + spanned - end);
  // Only a hint: where the system declines, the usual pages serve.
  (void)::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(start);
}

}  // namespace

void DocumentArena::BlockRelease::operator()(char* data) const {
  if (mapped > 0) {
    ::munmap(data, mapped);
  } else {
    delete[] data;
  }
}

DocumentArena::DocumentArena(const std::atomic<std::size_t>& written) : written_(&written) {}

DocumentArena::Block DocumentArena::take(std::size_t size) {
  // Only a block other than the current one can be free, and the oldest is
  // the first to be.
  if (written_ != nullptr && blocks_.size() > 1 && blocks_.front().size >= size &&
      blocks_.front().needed_below <= written_->load(std::memory_order_acquire)) {
    Block reused = std::move(blocks_.front());
    blocks_.erase(blocks_.begin());
    reused.needed_below = 0;
    return reused;
  }
  // A worker's first kept block is a small one from the heap, in the usual
  // pages: in a small directory, where each of many workers holds a few
  // hundred kilobytes, huge pages would have each clear two megabytes at a
  // time that it mostly never fills (on 2,000 files and 15 threads, a
  // third more memory and twice the time). Only a worker that fills its
  // first block gets blocks of whole huge pages.
  const bool first = blocks_taken_++ == 0;
  if (written_ == nullptr && !first) {
    const std::size_t whole = (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (char* mapped = mapHugePages(whole); mapped != nullptr) {
      return Block{std::unique_ptr<char[], BlockRelease>(mapped, BlockRelease{whole}), whole, 0};
    }
  }
  return Block{std::unique_ptr<char[], BlockRelease>(
                   std::make_unique_for_overwrite<char[]>(size).release(), BlockRelease{}),
               size, 0};
}

void DocumentArena::KeepUntilExit() {
  support::KeepUntilExit(std::exchange(blocks_, {}));
  used_ = 0;
  start_ = 0;
}

void DocumentArena::reserve(std::size_t bytes) {
  if (!blocks_.empty() && blocks_.back().size - used_ >= bytes) return;
  const std::size_t partial = used_ - start_;
  const std::size_t smallest = written_ != nullptr  ? kReusedBlockBytes
                               : blocks_taken_ == 0 ? kFirstKeptBlockBytes
                                                    : kKeptBlockBytes;
  Block block = take(std::max(smallest, 2 * (partial + bytes)));
  if (partial > 0) std::memcpy(block.data.get(), blocks_.back().data.get() + start_, partial);
  // A block left without any finished document is no longer needed.
  if (!blocks_.empty() && blocks_.back().needed_below == 0) blocks_.pop_back();
  blocks_.push_back(std::move(block));
  start_ = 0;
  used_ = partial;
}

void DocumentArena::Take(std::string& text) {
  reserve(text.size());
  std::memcpy(blocks_.back().data.get() + used_, text.data(), text.size());
  used_ += text.size();
  text.clear();
}

std::string_view DocumentArena::End(std::size_t document) {
  if (blocks_.empty()) return {};
  Block& block = blocks_.back();
  const std::string_view ended(block.data.get() + start_, used_ - start_);
  block.needed_below = document + 1;
  start_ = used_;
  return ended;
}

}  // namespace compilation

#include "compilation/document_arena.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "support/huge_pages.h"

namespace compilation {
namespace {

// Blocks that hold documents to the end: large enough to hold whole huge
// pages, small enough that the unused end of each thread's last block costs
// little address space.
constexpr std::size_t kKeptBlockBytes = 16u << 20;

// Blocks that are reused once written: enough for dozens of typical
// documents, so that a block is taken rarely, and few enough bytes that the
// blocks in flight on every thread stay a small part of the memory.
constexpr std::size_t kReusedBlockBytes = 1u << 20;

}  // namespace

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
  Block block{std::make_unique_for_overwrite<char[]>(size), size, 0};
  if (written_ == nullptr) support::AdviseHugePages(block.data.get(), size);
  return block;
}

void DocumentArena::reserve(std::size_t bytes) {
  if (!blocks_.empty() && blocks_.back().size - used_ >= bytes) return;
  const std::size_t partial = used_ - start_;
  const std::size_t smallest = written_ == nullptr ? kKeptBlockBytes : kReusedBlockBytes;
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

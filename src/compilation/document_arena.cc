#include "compilation/document_arena.h"

#include <algorithm>
#include <cstring>

#include "support/huge_pages.h"

namespace compilation {
namespace {

// Large enough to hold whole huge pages, small enough that the unused end
// of each thread's last block costs little address space.
constexpr std::size_t kBlockBytes = 16u << 20;

}  // namespace

void DocumentArena::reserve(std::size_t bytes) {
  if (!blocks_.empty() && blocks_.back().size - used_ >= bytes) return;
  const std::size_t partial = used_ - start_;
  const std::size_t size = std::max(kBlockBytes, 2 * (partial + bytes));
  Block block{std::make_unique_for_overwrite<char[]>(size), size};
  support::AdviseHugePages(block.data.get(), size);
  if (partial > 0) std::memcpy(block.data.get(), blocks_.back().data.get() + start_, partial);
  // A block left without any finished document is no longer needed.
  const bool previous_empty = !blocks_.empty() && start_ == 0;
  if (previous_empty) blocks_.pop_back();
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

std::string_view DocumentArena::End() {
  if (blocks_.empty()) return {};
  const std::string_view document(blocks_.back().data.get() + start_, used_ - start_);
  start_ = used_;
  return document;
}

}  // namespace compilation

// Documents of a directory compile held until they are written, kept in
// large blocks: nothing is allocated or freed document by document. An
// arena that holds every document until the whole directory has compiled
// uses blocks the system may back with huge pages (filling hundreds of
// megabytes then costs one page fault per 2 MiB rather than one per 4 KiB),
// of nothing but huge pages from its second block on;
// one whose documents are written as they are ready reuses each block once
// its documents are written, so that the memory it touches stays a few
// blocks however many documents pass through.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"

namespace compilation {

// Takes a writer's pieces into the document being written; each document
// is contiguous and stays in place until it is written (or the arena goes
// away). Used by one thread at a time.
class DocumentArena final : public json::Sink {
 public:
  // Keeps every document until the arena goes away.
  DocumentArena() = default;
  // Documents are numbered in increasing order by the caller (End's
  // argument); those below written, which another thread may advance, are
  // no longer needed, and the blocks that hold only such documents are
  // reused. The other thread stores written with release ordering once it
  // is done with the documents' bytes.
  explicit DocumentArena(const std::atomic<std::size_t>& written);

  void Take(std::string& text) override;
  // The document written since the last End or Drop, numbered document.
  std::string_view End(std::size_t document = 0);
  // Forgets the document being written.
  void Drop() { used_ = start_; }
  // Leaves the bytes of every document to the end of the process: they stay
  // in place after the arena goes away, which then frees nothing. A
  // one-shot command spares itself unmapping hundreds of megabytes just
  // before it exits (each unmapping interrupts every core the workers ran
  // on); the exit frees them at once. The arena is empty afterwards.
  void KeepUntilExit();

 private:
  // Frees a block's bytes: unmaps them when they were mapped for it (mapped
  // bytes), otherwise deletes them.
  struct BlockRelease {
    std::size_t mapped = 0;
    void operator()(char* data) const;
  };
  struct Block {
    std::unique_ptr<char[], BlockRelease> data;
    std::size_t size = 0;
    // One more than the number of the last document ended in it; 0 while
    // it holds none.
    std::size_t needed_below = 0;
  };
  // Makes room for bytes more after the document being written, moving it
  // to another block when the current one is full.
  void reserve(std::size_t bytes);
  // A block of at least size bytes: a reused one when the first block is
  // no longer needed, otherwise a new one.
  Block take(std::size_t size);

  const std::atomic<std::size_t>* written_ = nullptr;  // null: keep everything
  std::vector<Block> blocks_;                          // oldest first
  std::size_t used_ = 0;                               // bytes used in the last block
  std::size_t start_ = 0;  // where the document being written starts in it
  std::size_t blocks_taken_ = 0;
};

}  // namespace compilation

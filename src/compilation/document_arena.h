// Documents held until a whole directory has compiled, kept in large
// blocks that the system may back with huge pages: filling hundreds of
// megabytes of small documents then costs one page fault per 2 MiB rather
// than one per 4 KiB, and nothing is freed document by document.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"

namespace compilation {

// Takes a writer's pieces into the document being written; each document
// is contiguous and stays in place until the arena goes away. Used by one
// thread at a time.
class DocumentArena final : public json::Sink {
 public:
  void Take(std::string& text) override;
  // The document written since the last End or Drop.
  std::string_view End();
  // Forgets the document being written.
  void Drop() { used_ = start_; }

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };
  // Makes room for bytes more after the document being written, moving it
  // to a new block when the current one is full.
  void reserve(std::size_t bytes);

  std::vector<Block> blocks_;
  std::size_t used_ = 0;   // bytes used in the last block
  std::size_t start_ = 0;  // where the document being written starts in it
};

}  // namespace compilation

#include "ast/node_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ast/ast.h"

namespace ast {
namespace {

struct Block {
  unsigned char* data;
  std::size_t bytes;
  unsigned char fill;
};

// Every block handed out holds its own bytes: filled with a pattern of its
// own, none is overwritten by a later one, whatever the sizes and however
// blocks are released and taken again.
TEST(NodePoolTest, BlocksOfEverySizeNeverOverlapAndAreAligned) {
  std::vector<Block> live;
  unsigned char fill = 0;
  auto take = [&](std::size_t bytes) {
    auto* data = static_cast<unsigned char*>(AllocateNode(bytes));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % alignof(std::max_align_t), 0u) << bytes;
    ++fill;
    std::memset(data, fill, bytes);
    live.push_back(Block{data, bytes, fill});
  };
  auto check = [&] {
    for (const Block& block : live) {
      for (std::size_t i = 0; i < block.bytes; ++i) {
        ASSERT_EQ(block.data[i], block.fill) << block.bytes << " byte " << i;
      }
    }
  };
  // Past one chunk of the pool, with sizes from one byte to beyond the
  // pooled sizes.
  for (int round = 0; round < 3000; ++round) {
    take(1 + static_cast<std::size_t>(round * 37) % 700);
  }
  check();
  // Every other block back, then as many taken again.
  std::vector<Block> kept;
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (i % 2 == 0) {
      ReleaseNode(live[i].data, live[i].bytes);
    } else {
      kept.push_back(live[i]);
    }
  }
  live = kept;
  for (int round = 0; round < 1500; ++round) {
    take(1 + static_cast<std::size_t>(round * 53) % 700);
  }
  check();
  for (const Block& block : live) ReleaseNode(block.data, block.bytes);
}

// Trees are made on one thread and freed on another (a directory's
// workers); the nodes freed elsewhere are fit for use again.
TEST(NodePoolTest, NodesFreedOnAnotherThreadStayUsable) {
  NodeList body;
  for (int i = 0; i < 2000; ++i) {
    auto line = std::make_unique<DialogueNode>();
    line->Character = "Alice";
    line->Text = std::string(static_cast<std::size_t>(i % 40), 'x');
    body.push_back(std::move(line));
    body.push_back(std::make_unique<PauseNode>());
  }
  std::thread([&body] { body.clear(); }).join();
  for (int i = 0; i < 2000; ++i) {
    auto line = std::make_unique<DialogueNode>();
    line->Text = "again";
    body.push_back(std::move(line));
  }
  for (const auto& node : body) {
    ASSERT_EQ(node->kind, NodeKind::kDialogue);
    EXPECT_EQ(As<DialogueNode>(*node).Text, "again");
  }
}

}  // namespace
}  // namespace ast

// Memory for the nodes of syntax trees: statements, conditions and gate
// leaves, which a parse makes by the hundred thousand.
//
// Blocks come from large chunks in a few size classes, and a released block
// is kept on its size's free list for the next node the releasing thread
// makes. So making a node is a pointer bump or a list pop, and a tree is
// freed without a walk through the general heap's bins. Chunks are kept for
// the life of the process: its node memory stays at the most it held at
// once, and the blocks of a thread that ends pass to the threads after it.
//
// Under AddressSanitizer every block goes to the general heap, so that the
// sanitizer still sees each node's lifetime.
#pragma once

#include <cstddef>

namespace ast {

// A block of at least bytes, aligned for any node.
void* AllocateNode(std::size_t bytes);

// Gives back a block from AllocateNode(bytes), with the same bytes.
void ReleaseNode(void* block, std::size_t bytes) noexcept;

// Base of the tree's node types: their objects are made and freed through
// the pool, and the deleting destructor passes the size of the object's own
// type.
struct PoolAllocated {
  static void* operator new(std::size_t bytes) { return AllocateNode(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept {
    ReleaseNode(block, bytes);
  }
};

}  // namespace ast

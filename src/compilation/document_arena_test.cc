#include "compilation/document_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.h"

namespace compilation {
namespace {

// Documents of every size, small ones many to a block and large ones that
// fill several pieces and cross into new blocks part way, all kept whole
// and in place; a dropped document leaves no trace.
TEST(DocumentArenaTest, DocumentsStayWholeAndInPlace) {
  DocumentArena arena;
  std::vector<std::string> wanted;
  std::vector<std::string_view> held;
  for (int i = 0; i < 60; ++i) {
    const std::size_t size = i % 10 == 9 ? (std::size_t{3} << 20) + i : 1000 + 37 * i;
    std::string document(size, static_cast<char>('a' + i % 26));
    document.front() = '{';
    document.back() = '}';
    // Handed over in pieces, as a streaming writer does.
    for (std::size_t at = 0; at < size; at += json::kStreamPieceBytes) {
      std::string piece = document.substr(at, json::kStreamPieceBytes);
      arena.Take(piece);
      EXPECT_TRUE(piece.empty());
    }
    if (i % 7 == 3) {
      arena.Drop();
      continue;
    }
    held.push_back(arena.End());
    wanted.push_back(std::move(document));
  }
  ASSERT_EQ(held.size(), wanted.size());
  for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i], wanted[i]) << i;
}

// Documents below the written count may go; every later one stays whole,
// and the blocks of those gone are taken again rather than new ones.
TEST(DocumentArenaTest, WrittenDocumentsLeaveTheirBlocksForReuse) {
  std::atomic<std::size_t> written{0};
  DocumentArena arena(written);
  std::vector<std::string> wanted;
  std::vector<std::string_view> held;
  constexpr std::size_t kNeeded = 5;  // documents in flight, not yet written
  for (std::size_t i = 0; i < 200; ++i) {
    std::string document(100000 + 13 * i, static_cast<char>('a' + i % 26));
    arena.Take(document);
    held.push_back(arena.End(i));
    wanted.push_back(std::string(100000 + 13 * i, static_cast<char>('a' + i % 26)));
    if (i >= kNeeded) written.store(i - kNeeded, std::memory_order_release);
    for (std::size_t k = written.load(); k <= i; ++k) {
      ASSERT_EQ(held[k], wanted[k]) << "document " << k << " after " << i;
    }
  }
  // Twenty megabytes went through; the last document lies where an early
  // one did.
  const std::string_view last = held.back();
  const bool reused = std::any_of(held.begin(), held.end() - kNeeded, [&](std::string_view early) {
    return last.data() < early.data() + early.size() && early.data() < last.data() + last.size();
  });
  EXPECT_TRUE(reused);
}

// An arena that keeps its documents takes its first block from the heap and
// lays the rest in blocks of whole huge pages (2 MiB on the machines the
// compile runs on): a document too large for the first block starts a block
// of its own, on a huge page boundary.
TEST(DocumentArenaTest, KeptDocumentsPastTheFirstBlockLieInWholeHugePages) {
  constexpr std::uintptr_t kHugePageBytes = 2u << 20;
  DocumentArena arena;
  std::string first(1000, 'a');
  arena.Take(first);
  const std::string_view held_first = arena.End();
  std::string large((std::size_t{40} << 20) + 5, 'b');
  arena.Take(large);
  const std::string_view held_large = arena.End();
  ASSERT_EQ(held_first, std::string(1000, 'a'));
  ASSERT_EQ(held_large.size(), (std::size_t{40} << 20) + 5);
  EXPECT_EQ(held_large.find_first_not_of('b'), std::string_view::npos);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(held_large.data()) % kHugePageBytes, 0u);
}

// Documents left to the end of the process outlive their arena, whole, and
// the arena starts afresh.
TEST(DocumentArenaTest, DocumentsKeptUntilExitOutliveTheArena) {
  std::vector<std::string_view> held;
  {
    DocumentArena arena;
    for (const std::size_t size : {std::size_t{100}, std::size_t{20} << 20, std::size_t{7}}) {
      std::string document(size, static_cast<char>('a' + held.size()));
      arena.Take(document);
      held.push_back(arena.End());
    }
    arena.KeepUntilExit();
    std::string after("{}");
    arena.Take(after);
    EXPECT_EQ(arena.End(), "{}");
  }
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[0], std::string(100, 'a'));
  EXPECT_EQ(held[1], std::string(std::size_t{20} << 20, 'b'));
  EXPECT_EQ(held[2], std::string(7, 'c'));
}

TEST(DocumentArenaTest, AnEmptyArenaEndsAnEmptyDocument) {
  DocumentArena arena;
  EXPECT_EQ(arena.End(), "");
}

}  // namespace
}  // namespace compilation

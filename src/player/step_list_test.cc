// The records of a list: decoded a block at a time, once, in order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "json/reader.h"
#include "player/step_record.h"
#include "support/strings.h"

namespace player {
namespace {

using support::Cat;

// A document of count narrator steps, "line 0" to "line count-1".
json::DocumentPtr Narration(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    // The comma goes before each element but the first and the closing bracket is added at the
    // parse, so a count of 0 would still give a valid empty array.
    text += Cat(i == 0 ? "" : ",", R"({"type":"narrator","text":"line )", i, R"("})");
  }
  auto document = json::Document::Parse(text + "]");
  EXPECT_TRUE(document) << document.error().message();
  return *document;
}

std::string TextOf(const StepList::Entry& entry) {
  std::vector<Line> lines;
  entry.block->AppendLines(*entry.record, lines);
  // Anything but exactly one line gives an empty text, which then fails the caller's comparison
  // with "line i".
  return lines.size() == 1 ? lines[0].Text : "";
}

TEST(StepListTest, EveryStepOfEveryBlockInOrder) {
  // Lengths around the block size of 64: one short block, exactly one, and
  // several with a short last one.
  for (const std::size_t count :
       {std::size_t{1}, std::size_t{64}, std::size_t{65}, std::size_t{200}}) {
    const json::DocumentPtr document = Narration(count);
    const RawList steps = RawList::OfArray(document->Root());
    const StepList list(steps);
    ASSERT_EQ(list.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      const StepList::Entry entry = list.At(i);
      EXPECT_TRUE(entry.record->raw.SameAs(steps[i])) << count << " " << i;
      EXPECT_EQ(TextOf(entry), Cat("line ", i)) << count << " " << i;
      EXPECT_EQ(list.At(i).record, entry.record) << "decoded once";
    }
    // Index 63 is the last of the first block and 64 the first of the second.
    if (count > 64) {
      EXPECT_NE(list.At(63).block, list.At(64).block);
    }
  }
}

TEST(StepListTest, AMovedListKeepsItsDecodedBlocks) {
  // 130 steps make three blocks, (130 + 63) / 64 = 3. The reads before the move touch the first
  // and the last, so At(100), in the middle block, is first reached through the moved list.
  const json::DocumentPtr document = Narration(130);
  StepList original(RawList::OfArray(document->Root()));
  const StepRecord* first = original.At(0).record;
  const StepRecord* late = original.At(129).record;
  const StepList moved(std::move(original));
  EXPECT_EQ(moved.At(0).record, first);
  EXPECT_EQ(moved.At(129).record, late);
  EXPECT_EQ(TextOf(moved.At(100)), "line 100");
}

TEST(StepListTest, ThreadsReadingAtOnceGetTheSameRecords) {
  const json::DocumentPtr document = Narration(300);
  const StepList list(RawList::OfArray(document->Root()));
  std::vector<std::vector<const StepRecord*>> seen(4);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // The outer vector has its four elements before a thread starts and each reader appends only
    // to its own, so the test needs no lock. t is captured by value because the loop goes on
    // changing it.
    readers.emplace_back([&, t] {
      for (std::size_t i = 0; i < list.size(); ++i) seen[t].push_back(list.At(i).record);
    });
  }
  for (std::thread& reader : readers) reader.join();
  // Equal pointers, not just equal texts, show that all readers were given one decoding of each
  // block.
  for (std::size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(TextOf(list.At(i)), Cat("line ", i));
}

}  // namespace
}  // namespace player

/*
 * Exercises RunTogether through its three promises: each share runs once and all overlap, an
 * exception surfaces only after every share has ended, and a call made during another is refused.
 * The calls share one process-wide team, so later rounds also check that earlier ones left it
 * usable.
 */
#include "support/thread_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gathering.h"

namespace support {
namespace {

TEST(ThreadTeamTest, RunsEveryIndexOnceAllAtTheSameTime) {
  // Rounds of growing, shrinking and repeated sizes reuse the kept threads.
  for (const std::size_t threads : {1u, 3u, 8u, 2u, 8u}) {
    test_support::ExpectEveryShareOnceAllTogether(RunTogether, threads);
  }
}

TEST(ThreadTeamTest, AnExceptionComesOutOnceAllHaveReturned) {
  // Share 0 throws on the calling thread and share 2 on a helper, which take different paths out.
  for (const std::size_t throwing : {0u, 2u}) {
    std::atomic<int> returned{0};
    EXPECT_THROW((void)RunTogether(4,
                                   [&](std::size_t t) {
                                     if (t == throwing) throw std::runtime_error("failed");
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     ++returned;
                                   }),
                 std::runtime_error)
        << "thrown by " << throwing;
    EXPECT_EQ(returned, 3) << "thrown by " << throwing;
  }
  // The team serves the next call as before.
  std::atomic<int> runs{0};
  EXPECT_TRUE(RunTogether(4, [&](std::size_t) { ++runs; }));
  EXPECT_EQ(runs, 4);
}

TEST(ThreadTeamTest, ACallWhileAnotherRunsRunsNothing) {
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::thread first([&] {
    (void)RunTogether(2, [&](std::size_t t) {
      // Share 0 runs only once its call holds the team, so the second call below is certain to
      // find it busy.
      if (t == 0) inside = true;
      while (!release) std::this_thread::yield();
    });
  });
  while (!inside) std::this_thread::yield();
  bool ran = false;
  EXPECT_FALSE(RunTogether(2, [&](std::size_t) { ran = true; }));
  EXPECT_FALSE(ran);
  // Must come before the join, as both shares spin until it is set.
  release = true;
  first.join();
}

}  // namespace
}  // namespace support

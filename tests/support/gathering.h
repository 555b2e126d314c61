// Checks for work that runs on several threads at once: a meeting point
// where each share arrives and waits (for a while) until a given number
// have, and the check that a way of running shares runs each one once, all
// at the same time, the first on the calling thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace test_support {

class Gathering {
 public:
  // False when fewer than count had arrived after twenty seconds: the
  // shares did not all run at the same time.
  bool arriveAndWaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(guard_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= count; });
  }

 private:
  std::mutex guard_;
  std::condition_variable changed_;
  std::size_t arrived_ = 0;
};

// Runs threads shares through run, which says whether it ran them.
using RunShares = std::function<bool(std::size_t threads, const std::function<void(std::size_t)>&)>;

inline void ExpectEveryShareOnceAllTogether(const RunShares& run, std::size_t threads) {
  std::vector<std::atomic<int>> runs(threads);
  std::atomic<int> together{0};
  std::atomic<bool> first_here{false};
  Gathering gathering;
  const auto calling = std::this_thread::get_id();
  ASSERT_TRUE(run(threads, [&](std::size_t t) {
    ++runs[t];
    if (t == 0) first_here = std::this_thread::get_id() == calling;
    if (gathering.arriveAndWaitFor(threads)) ++together;
  }));
  for (std::size_t t = 0; t < threads; ++t) EXPECT_EQ(runs[t], 1) << t << " of " << threads;
  EXPECT_EQ(together, static_cast<int>(threads)) << threads;
  EXPECT_TRUE(first_here) << threads;
}

}  // namespace test_support

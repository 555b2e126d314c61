// A meeting point for tests of work that runs on several threads at once:
// each share arrives, and waits (for a while) until a given number have.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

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

}  // namespace test_support

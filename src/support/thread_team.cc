#include "support/thread_team.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace support {
namespace {

class Team {
 public:
  bool run(std::size_t threads, const std::function<void(std::size_t)>& work) {
    if (threads == 0) return true;
    if (threads == 1) {
      work(0);
      return true;
    }
    const std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    const std::size_t helpers = threads - 1;
    try {
      while (helpers_.size() < helpers) {
        const std::size_t index = helpers_.size() + 1;
        helpers_.emplace_back([this, index, round = round_] { serve(index, round); });
      }
    } catch (const std::system_error&) {
      return false;  // those started wait for a later call
    }
    {
      const std::lock_guard<std::mutex> lock(guard_);
      work_ = &work;
      wanted_ = helpers;
      remaining_ = helpers;
      ++round_;
    }
    start_.notify_all();
    std::exception_ptr thrown;
    try {
      work(0);
    } catch (...) {
      thrown = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(guard_);
    finished_.wait(lock, [&] { return remaining_ == 0; });
    work_ = nullptr;
    if (!thrown) thrown = std::exchange(thrown_, nullptr);
    thrown_ = nullptr;
    if (thrown) std::rethrow_exception(thrown);
    return true;
  }

 private:
  // Helper index runs work(index) in every round after seen that wants it.
  void serve(std::size_t index, std::uint64_t seen) {
    while (true) {
      const std::function<void(std::size_t)>* work = nullptr;
      {
        std::unique_lock<std::mutex> lock(guard_);
        start_.wait(lock, [&] { return round_ != seen; });
        seen = round_;
        if (index > wanted_) continue;
        work = work_;
      }
      std::exception_ptr thrown;
      try {
        (*work)(index);
      } catch (...) {
        thrown = std::current_exception();
      }
      bool last = false;
      {
        const std::lock_guard<std::mutex> lock(guard_);
        if (thrown && !thrown_) thrown_ = thrown;
        last = --remaining_ == 0;
      }
      if (last) finished_.notify_one();
    }
  }

  std::mutex busy_;  // held by the running call
  std::vector<std::thread> helpers_;
  std::mutex guard_;
  std::condition_variable start_;
  std::condition_variable finished_;
  // Under guard_: the round's work, the helpers it wants and those yet to
  // finish, and the round's number.
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t wanted_ = 0;
  std::size_t remaining_ = 0;
  std::uint64_t round_ = 0;
  std::exception_ptr thrown_;  // the first a helper let out this round
};

}  // namespace

bool RunTogether(std::size_t threads, const std::function<void(std::size_t)>& work) {
  // Never destroyed: its threads wait for work until the process ends.
  static Team* const team = new Team;
  return team->run(threads, work);
}

}  // namespace support

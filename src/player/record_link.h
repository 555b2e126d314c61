// A link from one decoded record to another it leads to (a list, a
// condition), found in the bundle's records on first use and kept with the
// record, so that following it again reads neither the document nor the
// record tables. Any thread may set it; all set the same target.
#pragma once

#include <atomic>

namespace player {

template <class Target>
class RecordLink {
 public:
  RecordLink() = default;
  // Records are moved only while they are being made, by one thread.
  RecordLink(RecordLink&& other) noexcept
      : target_(other.target_.load(std::memory_order_relaxed)) {}
  RecordLink& operator=(RecordLink&& other) noexcept {
    target_.store(other.target_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  // The target, found by find() the first time (null: none to keep).
  template <class Find>
  const Target* Get(Find find) const {
    const Target* target = target_.load(std::memory_order_acquire);
    if (target == nullptr) {
      target = find();
      target_.store(target, std::memory_order_release);
    }
    return target;
  }

 private:
  mutable std::atomic<const Target*> target_{nullptr};
};

}  // namespace player

#include "support/replaced_file_release.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace support {
namespace {

std::size_t heldWithinDescriptorLimit(std::size_t most_held) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return most_held;
  }
  return std::min<std::size_t>(most_held, limit.rlim_cur / 4);
}

}  // namespace

ReplacedFileRelease::ReplacedFileRelease(std::size_t threads, std::size_t most_held,
                                         std::function<void(int)> close)
    : close_(close ? std::move(close) : [](int descriptor) { ::close(descriptor); }),
      most_threads_(threads),
      most_held_(heldWithinDescriptorLimit(most_held)) {}

ReplacedFileRelease::~ReplacedFileRelease() { Finish(); }

Status ReplacedFileRelease::Rename(const std::string& temporary_path, const std::string& path) {
  // O_PATH opens no pipe or device and reads nothing; without a reference
  // (nothing there, no descriptor to spare) the rename releases as usual.
  const int replaced = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  Status renamed = ReplaceSteps::Rename(temporary_path, path);
  if (replaced >= 0) Hold(replaced);
  return renamed;
}

void ReplacedFileRelease::Hold(int descriptor) {
  std::unique_lock lock(mutex_);
  // Another thread only when those idle would not all be busy with what
  // already waits.
  if (!finishing_ && most_held_ > 0 && waiting_.size() >= idle_ &&
      threads_.size() < most_threads_) {
    (void)startThread();
  }
  if (finishing_ || most_held_ == 0 || threads_.empty()) {
    lock.unlock();
    close_(descriptor);
    return;
  }
  waiting_room_.wait(lock, [this] { return held_ < most_held_; });
  waiting_.push_back(descriptor);
  ++held_;
  waiting_work_.notify_one();
}

void ReplacedFileRelease::Finish() {
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  waiting_work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

bool ReplacedFileRelease::startThread() {
  // Started with every signal blocked, which the thread keeps: a signal
  // sent to the process then goes to the writer as before, and is held
  // back wherever the writer holds it back (while a temporary file exists),
  // rather than ending the process from here.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  if (::pthread_sigmask(SIG_SETMASK, &all, &previous) != 0) return false;
  bool started = true;
  try {
    threads_.emplace_back([this] { closeInBackground(); });
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (started) ++idle_;
  return started;
}

void ReplacedFileRelease::closeInBackground() {
  std::unique_lock lock(mutex_);
  while (true) {
    waiting_work_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    const int descriptor = waiting_.front();
    waiting_.pop_front();
    --idle_;
    lock.unlock();
    close_(descriptor);
    lock.lock();
    --held_;
    ++idle_;
    waiting_room_.notify_one();
  }
}

}  // namespace support

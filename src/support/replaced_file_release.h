// Releasing the files that renames replace off the writer's thread. When a
// rename replaces a file, the rename itself is the final release of the old
// one, and on some file systems (ext4 mounted with discard) that release
// waits for the device to discard the old file's blocks: a writer replacing
// thousands of files one after another adds those waits up. Holding a
// reference to the old file across the rename moves the final release to
// whoever drops the reference last; a few threads that drop them let the
// waits overlap, while the renames stay in the writer's order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/atomic_file.h"
#include "support/result.h"

namespace support {

// The threads that close at once: the waits are on the device, not the
// processor, and on the machine measured eight took 10,000 replacements of
// small files from 2.4 s to 0.75 s where sixteen gained nothing more.
inline constexpr std::size_t kReleaseThreads = 8;

// The most references held at once, those being closed included: enough to
// keep every thread busy, and far below any usual limit on open
// descriptors. A lower limit on descriptors lowers it to a quarter of that
// limit, so the writer's own files can always be opened.
inline constexpr std::size_t kMostReleasesHeld = 256;

// Replacement steps whose rename leaves the final release of the file it
// replaces to background threads. Everything a caller sees stays as with
// the system's steps: the same renames in the same order, the same
// results. Threads start on first need, so a run that replaces nothing
// starts none. The destructor returns once every reference is closed.
class ReplacedFileRelease : public ReplaceSteps {
 public:
  // close is what ends a reference (a test watches it); the system's close
  // unless told.
  explicit ReplacedFileRelease(std::size_t threads = kReleaseThreads,
                               std::size_t most_held = kMostReleasesHeld,
                               std::function<void(int)> close = {});
  ~ReplacedFileRelease() override;
  ReplacedFileRelease(const ReplacedFileRelease&) = delete;
  ReplacedFileRelease& operator=(const ReplacedFileRelease&) = delete;

  // Takes a reference to what the path names (a link is not followed, a
  // pipe or device is not opened, nothing is read), renames, and hands the
  // reference on, whether or not the rename succeeded.
  [[nodiscard]] Status Rename(const std::string& temporary_path, const std::string& path) override;

  // Takes ownership of a descriptor, to be closed in the background. Waits
  // while the most are held; closes it here when no thread can be had.
  void Hold(int descriptor);

  // Waits until every descriptor held is closed and the threads have ended;
  // later descriptors are closed at once.
  void Finish();

 private:
  void closeInBackground();
  [[nodiscard]] bool startThread();

  std::function<void(int)> close_;
  std::size_t most_threads_;
  std::size_t most_held_;
  std::mutex mutex_;
  std::condition_variable waiting_work_;
  std::condition_variable waiting_room_;
  std::deque<int> waiting_;
  std::size_t held_ = 0;  // waiting or being closed
  std::size_t idle_ = 0;  // threads waiting for work
  bool finishing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace support

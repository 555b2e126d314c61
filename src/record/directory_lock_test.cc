/*
 * Checks that DirectoryLock excludes a second holder, gives up on time and reports a missing
 * directory. Both holders live in one process, which works because flock belongs to the open file,
 * not to the process.
 */
#include "record/directory_lock.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "gtest/gtest.h"
#include "temp_dir.h"

namespace record {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryLockTest, SecondHolderWaitsForTheFirst) {
  const test_support::TempDir temp = test_support::MustTempDir();
  const fs::path dir = temp.path();

  auto first = DirectoryLock::Acquire(dir.string());
  ASSERT_TRUE(first) << first.error().message();
  // Atomic because the waiter thread writes it while this thread reads it.
  std::atomic<bool> second_locked = false;
  std::thread waiter([&] {
    // Each Acquire opens the lock file anew, so this conflicts with the
    // first lock even inside one process, as a second command would.
    auto second = DirectoryLock::Acquire(dir.string());
    ASSERT_TRUE(second);
    second_locked = true;
  });
  // Long enough for several 20 ms polls, yet far below the default wait of 30 s, so the waiter is
  // still trying.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(second_locked);
  { DirectoryLock released = std::move(*first); }
  // The block above moved the lock out and destroyed it, which frees the waiter; joining before
  // that would block until the waiter timed out.
  waiter.join();
  EXPECT_TRUE(second_locked);
}

TEST(DirectoryLockTest, MissingDirectoryIsAnError) {
  auto lock = DirectoryLock::Acquire("/nonexistent-session-dir-for-test");
  ASSERT_FALSE(lock);
  // O_CREAT creates the lock file but not its directory, so open itself fails.
  EXPECT_EQ(lock.error().message(),
            "lock session: open /nonexistent-session-dir-for-test/.session.lock: no such file or "
            "directory");
}

TEST(DirectoryLockTest, WaitingEndsAfterTheBound) {
  const test_support::TempDir temp = test_support::MustTempDir();
  auto first = DirectoryLock::Acquire(temp.path().string());
  ASSERT_TRUE(first) << first.error().message();
  const auto started = std::chrono::steady_clock::now();
  auto second = DirectoryLock::Acquire(temp.path().string(), std::chrono::milliseconds(200));
  ASSERT_FALSE(second);
  // Only the lower bound is checked, since a sleep may overrun on a busy machine.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_EQ(second.error().message(), "lock session: " + (temp.path() / kLockFileName).string() +
                                          " is still held by another command after 200 ms");
}

}  // namespace
}  // namespace record

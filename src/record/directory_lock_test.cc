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
  std::atomic<bool> second_locked = false;
  std::thread waiter([&] {
    // Each Acquire opens the lock file anew, so this conflicts with the
    // first lock even inside one process, as a second command would.
    auto second = DirectoryLock::Acquire(dir.string());
    ASSERT_TRUE(second);
    second_locked = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(second_locked);
  { DirectoryLock released = std::move(*first); }
  waiter.join();
  EXPECT_TRUE(second_locked);
}

TEST(DirectoryLockTest, MissingDirectoryIsAnError) {
  auto lock = DirectoryLock::Acquire("/nonexistent-session-dir-for-test");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().message(),
            "lock session: open /nonexistent-session-dir-for-test/.session.lock: no such file or "
            "directory");
}

}  // namespace
}  // namespace record

/*
 * Checks that RunOnCallThreads runs its shares together, gives started threads descriptors of
 * their own where the build allows it, and returns or throws only when the started threads are
 * done. Results come back through captured variables, read once the call is over.
 */
#include "support/call_threads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gathering.h"

namespace support {
namespace {

TEST(CallThreadsTest, RunsEveryShareOnceAllAtTheSameTime) {
  const auto run = [](std::size_t threads, const std::function<void(std::size_t)>& work) {
    RunOnCallThreads(threads, work);
    return true;
  };
  // One thread is the case where nothing is started and the caller does all the work.
  for (const std::size_t threads : {1u, 2u, 3u, 8u, 15u}) {
    test_support::ExpectEveryShareOnceAllTogether(run, threads);
  }
}

TEST(CallThreadsTest, AStartedThreadWritesToDescriptorsOpenBeforeAndKeepsItsOwn) {
  constexpr std::size_t kThreads = 4;
  std::array<int, 2> pipe_ends{};
  ASSERT_EQ(::pipe(pipe_ends.data()), 0);
  std::vector<int> opened(kThreads, -1);
  // Each share writes only its own element of opened, so no lock is needed.
  RunOnCallThreads(kThreads, [&](std::size_t t) {
    const char mark = static_cast<char>('a' + t);
    EXPECT_EQ(::write(pipe_ends[1], &mark, 1), 1) << t;
    // Left open: it goes when its thread ends.
    if (t > 0) opened[t] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  });
  ::close(pipe_ends[1]);
  std::array<char, 8> marks{};
  EXPECT_EQ(::read(pipe_ends[0], marks.data(), marks.size()), static_cast<ssize_t>(kThreads));
  ::close(pipe_ends[0]);
  for (std::size_t t = 1; t < kThreads; ++t) {
    ASSERT_GE(opened[t], 0) << t;
    // With a shared table the descriptor outlives its thread and has to be closed here.
    if (!CallThreadsHaveOwnDescriptors()) {
      ::close(opened[t]);
      continue;
    }
    errno = 0;
    EXPECT_EQ(::fcntl(opened[t], F_GETFD), -1) << "descriptor " << opened[t] << " of thread " << t;
    EXPECT_EQ(errno, EBADF) << t;
  }
}

TEST(CallThreadsTest, WhatTheCallersShareLetsOutComesOutOnceAllHaveReturned) {
  std::atomic<int> returned{0};
  EXPECT_THROW(RunOnCallThreads(4,
                                [&](std::size_t t) {
                                  if (t == 0) throw std::runtime_error("failed");
                                  // Keeps the started threads busy well past the throw, so a count
                                  // of 3 shows that the call waited for them.
                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                  ++returned;
                                }),
               std::runtime_error);
  EXPECT_EQ(returned, 3);
}

}  // namespace
}  // namespace support

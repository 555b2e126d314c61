#include "support/call_threads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gathering.h"

namespace support {
namespace {

using test_support::Gathering;

TEST(CallThreadsTest, RunsEveryShareOnceAllAtTheSameTime) {
  for (const std::size_t threads : {1u, 2u, 3u, 8u, 15u}) {
    std::vector<std::atomic<int>> runs(threads);
    std::atomic<int> together{0};
    std::atomic<bool> first_here{false};
    Gathering gathering;
    const auto calling = std::this_thread::get_id();
    RunOnCallThreads(threads, [&](std::size_t t) {
      ++runs[t];
      if (t == 0) first_here = std::this_thread::get_id() == calling;
      if (gathering.arriveAndWaitFor(threads)) ++together;
    });
    for (std::size_t t = 0; t < threads; ++t) EXPECT_EQ(runs[t], 1) << t << " of " << threads;
    EXPECT_EQ(together, static_cast<int>(threads)) << threads;
    EXPECT_TRUE(first_here) << threads;
  }
}

TEST(CallThreadsTest, AStartedThreadWritesToDescriptorsOpenBeforeAndKeepsItsOwn) {
  constexpr std::size_t kThreads = 4;
  std::array<int, 2> pipe_ends{};
  ASSERT_EQ(::pipe(pipe_ends.data()), 0);
  std::vector<int> opened(kThreads, -1);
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
                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                  ++returned;
                                }),
               std::runtime_error);
  EXPECT_EQ(returned, 3);
}

}  // namespace
}  // namespace support

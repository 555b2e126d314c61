#include "support/replaced_file_release.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/read_file.h"
#include "temp_dir.h"

namespace support {
namespace {

namespace fs = std::filesystem;

// Pipes whose write ends are handed over: a read end reads end-of-file
// only once its write end is closed, whichever thread closed it.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

bool readsEndOfFile(int read_end) {
  char byte;
  return ::read(read_end, &byte, 1) == 0;
}

TEST(ReplacedFileRelease, ClosesEveryDescriptorInTheBackgroundWithinTheBound) {
  struct Case {
    const char* name;
    std::size_t threads;
    std::size_t most_held;
    bool background;  // closed off the calling thread
  };
  const Case cases[] = {
      {"usual", kReleaseThreads, kMostReleasesHeld, true},
      {"more descriptors than the bound", 2, 3, true},
      {"one at a time", 1, 1, true},
      {"no threads: closed at once", 0, 8, false},
      {"nothing may be held: closed at once", 4, 0, false},
  };
  constexpr int kDescriptors = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Pipe> pipes(kDescriptors);
    for (Pipe& pipe : pipes) {
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
      pipe = {ends[0], ends[1]};
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<std::size_t> outstanding = 0;  // handed over and not yet closed
    std::atomic<std::size_t> most_outstanding = 0;
    std::atomic<int> closed = 0;
    std::atomic<int> closed_off_caller_with_signals_blocked = 0;
    {
      ReplacedFileRelease release(c.threads, c.most_held, [&](int descriptor) {
        std::size_t seen = outstanding.load();
        std::size_t most = most_outstanding.load();
        while (seen > most && !most_outstanding.compare_exchange_weak(most, seen)) {
        }
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        if (std::this_thread::get_id() != caller && sigismember(&mask, SIGINT) == 1 &&
            sigismember(&mask, SIGTERM) == 1) {
          ++closed_off_caller_with_signals_blocked;
        }
        // Slow, so that a writer not held back would run far ahead.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ::close(descriptor);
        --outstanding;
        ++closed;
      });
      for (const Pipe& pipe : pipes) {
        ++outstanding;
        release.Hold(pipe.write_end);
      }
    }
    EXPECT_EQ(closed.load(), kDescriptors);
    EXPECT_EQ(closed_off_caller_with_signals_blocked.load(), c.background ? kDescriptors : 0);
    // The one being handed over may be counted before it is taken.
    EXPECT_LE(most_outstanding.load(), std::max<std::size_t>(c.most_held, 1) + 1);
    for (const Pipe& pipe : pipes) {
      EXPECT_TRUE(readsEndOfFile(pipe.read_end));
      ::close(pipe.read_end);
    }
  }
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A run of replacements that fails part way, as a caller stops at its first
// failure: the files before are replaced, their old files released in the
// background, and every reference is closed once the release ends, that of
// the failed rename included.
TEST(ReplacedFileRelease, ReplacesAsTheSystemDoesAndReleasesTheOldFiles) {
  const test_support::TempDir directory = test_support::MustTempDir();
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;  // what stands at the name
    bool replaces;
  };
  const Case cases[] = {
      {"file", [](const fs::path& p) { writeText(p, "old"); }, true},
      {"nothing", [](const fs::path&) {}, true},
      {"pipe, never opened", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       true},
      {"link, not followed",
       [&](const fs::path& p) { fs::create_symlink(directory.path() / "elsewhere", p); }, true},
      {"directory: the run stops", [](const fs::path& p) { fs::create_directory(p); }, false},
  };
  struct Released {
    std::string name;
    nlink_t links;
  };
  std::mutex mutex;
  std::vector<Released> released;
  {
    ReplacedFileRelease release(2, 2, [&](int descriptor) {
      struct stat info {};
      EXPECT_EQ(::fstat(descriptor, &info), 0);
      char link[64] = {};
      const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
      (void)::readlink(self.c_str(), link, sizeof link - 1);
      {
        const std::lock_guard lock(mutex);
        released.push_back({fs::path(std::string(link)).filename().string(), info.st_nlink});
      }
      EXPECT_EQ(::close(descriptor), 0);
    });
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::path path = directory.path() / c.name;
      c.prepare(path);
      const std::string temporary = directory.MustWrite(std::string(".") + c.name + ".tmp", "new");
      const Status renamed = release.Rename(temporary, path.string());
      if (!c.replaces) {
        ASSERT_FALSE(renamed);
        EXPECT_EQ(renamed.error().message(),
                  "rename " + temporary + " " + path.string() + ": is a directory");
        EXPECT_TRUE(fs::is_directory(path));
        fs::remove(temporary);
        break;
      }
      ASSERT_TRUE(renamed) << renamed.error().message();
      EXPECT_EQ(ReadWholeFile(path.string()).value_or("?"), "new");
      EXPECT_FALSE(fs::exists(temporary));
    }
  }
  // The old file itself, already gone from the directory, for every name
  // that held something; the directory, still in place, as it was.
  std::vector<std::string> names;
  for (const Released& r : released) {
    names.push_back(r.name);
    EXPECT_EQ(r.links, r.name == "directory: the run stops" ? 2u : 0u) << r.name;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"directory: the run stops", "file (deleted)",
                                             "link, not followed (deleted)",
                                             "pipe, never opened (deleted)"}));
  EXPECT_EQ(directory.Names(),
            (std::vector<std::string>{"directory: the run stops", "file", "link, not followed",
                                      "nothing", "pipe, never opened"}));
}

}  // namespace
}  // namespace support

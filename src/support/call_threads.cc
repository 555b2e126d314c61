#include "support/call_threads.h"

#include <sched.h>

#include <system_error>
#include <thread>
#include <vector>

#include "support/sanitizers.h"

namespace support {
namespace {

// See CallThreadsHaveOwnDescriptors.
constexpr bool kOwnTables = !support::kThreadSanitizer;

}  // namespace

bool CallThreadsHaveOwnDescriptors() { return kOwnTables; }

void RunOnCallThreads(std::size_t threads, const std::function<void(std::size_t)>& work) {
  if (threads == 0) return;
  // Started one after another by the caller: on the machines measured,
  // threads that start others as well as working came out slower.
  std::vector<std::jthread> started;
  started.reserve(threads - 1);
  std::size_t next = 1;
  for (; next < threads; ++next) {
    try {
      started.emplace_back([next, &work] {
        // Only a hint: where the system declines, the thread shares the
        // process's table as usual.
        if (kOwnTables) (void)::unshare(CLONE_FILES);
        work(next);
      });
    } catch (const std::system_error&) {
      break;  // the shares without a thread run here, after the caller's own
    }
  }
  work(0);
  for (; next < threads; ++next) work(next);
}

}  // namespace support

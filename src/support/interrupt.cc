#include "support/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "support/strings.h"
#include "support/system_error.h"

namespace support {
namespace {

struct HandledSignal {
  int number;
  std::string_view name;
};

constexpr HandledSignal kHandledSignals[] = {
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
    {SIGPIPE, "SIGPIPE"},
};

// Written by the handler only, so both are lock-free atomics.
std::atomic<int> caughtSignal{0};
std::atomic<int> wakeWriteEnd{-1};
int wakeReadEnd = -1;

static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void recordSignal(int signal_number) {
  const int saved_errno = errno;
  int expected = 0;
  caughtSignal.compare_exchange_strong(expected, signal_number);
  const int wake = wakeWriteEnd.load();
  // The pipe is non-blocking: once it holds a byte, more are not needed.
  if (wake >= 0) (void)!::write(wake, "!", 1);
  errno = saved_errno;
}

}  // namespace

Status InstallInterruptHandlers() {
  if (wakeReadEnd >= 0) return {};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Fail(Cat("create signal pipe: ", SystemErrorText(errno)));
  }
  wakeReadEnd = ends[0];
  wakeWriteEnd.store(ends[1]);
  struct sigaction action {};
  action.sa_handler = recordSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a system call that waits returns EINTR, so that its
  // caller looks at the signal.
  action.sa_flags = 0;
  for (const HandledSignal& handled : kHandledSignals) {
    if (::sigaction(handled.number, &action, nullptr) != 0) {
      return Fail(Cat("install signal handler: ", SystemErrorText(errno)));
    }
  }
  return {};
}

int InterruptSignal() { return caughtSignal.load(); }

int InterruptWakeDescriptor() { return wakeReadEnd; }

Error InterruptedError(int signal_number) {
  for (const HandledSignal& handled : kHandledSignals) {
    if (handled.number == signal_number) {
      return Error(Cat("interrupted by ", handled.name), ErrorId::kInterrupted);
    }
  }
  return Error(Cat("interrupted by signal ", signal_number), ErrorId::kInterrupted);
}

}  // namespace support

/*
 * Refills a stream buffer by waiting on the input and the interrupt wake-up descriptor together,
 * and reports end of input once a signal is seen.
 */
#include "interruptible_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "support/interrupt.h"

namespace talewick {

InterruptibleInput::int_type InterruptibleInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  while (support::InterruptSignal() == 0) {
    pollfd waits[2] = {{descriptor_, POLLIN, 0}, {support::InterruptWakeDescriptor(), POLLIN, 0}};
    // Without a wake-up descriptor only the input is polled.
    const nfds_t count = waits[1].fd >= 0 ? 2 : 1;
    if (::poll(waits, count, -1) < 0) {
      // Going round again rechecks the signal before waiting.
      if (errno == EINTR) continue;
      return traits_type::eof();
    }
    // Tested before the input, so a wake-up wins even when data is ready.
    if (count == 2 && waits[1].revents != 0) return traits_type::eof();
    if (waits[0].revents == 0) continue;
    const ssize_t got = ::read(descriptor_, buffer_.data(), buffer_.size());
    if (got > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
      return traits_type::to_int_type(*gptr());
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return traits_type::eof();  // end of input, or a read error
  }
  return traits_type::eof();
}

}  // namespace talewick

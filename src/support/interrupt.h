// Stopping a run on SIGINT, SIGTERM, SIGHUP or SIGPIPE without losing what
// it owes: the program's entry point installs the handlers, which only
// record the signal and wake whoever waits; the code that waits (for input,
// for a child) sees the wake-up, and the run ends along its ordinary path,
// removing its workspace and writing its records on the way out.
#pragma once

#include "support/result.h"

namespace support {

// Installs the handlers. Call once, before anything waits.
[[nodiscard]] Status InstallInterruptHandlers();

// The first signal that arrived, or 0 while none did.
[[nodiscard]] int InterruptSignal();

// A descriptor that becomes readable once a signal has arrived (for poll),
// or -1 when the handlers are not installed.
[[nodiscard]] int InterruptWakeDescriptor();

// "interrupted by SIGINT", and so on, for the signals handled here.
[[nodiscard]] Error InterruptedError(int signal_number);

}  // namespace support

// talewick-eval: the Dusk Script story player. A thin shell over Run;
// this is the only place that prints an error and picks the exit status.
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app.h"
#include "interruptible_input.h"
#include "support/interrupt.h"

int main(int argc, char** argv) {
  // The loop reads and writes through the C++ streams only; unsyncing them
  // from stdio keeps large story output fast.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  support::Status result = support::InstallInterruptHandlers();
  // Standard input read so that a signal ends the wait for a response.
  talewick::InterruptibleInput input_buffer(STDIN_FILENO);
  std::istream input(&input_buffer);
  try {
    if (result) result = talewick::Run(arguments, talewick::Streams{input, std::cout, std::cerr});
  } catch (const std::bad_alloc&) {
    // The libraries report what they can foresee as values; memory running
    // out anywhere else still ends the run with a message, not an abort.
    result = support::Fail("out of memory");
  }
  std::cout.flush();
  // A run stopped by a signal (a broken standard output pipe included) has
  // removed its workspace, ended its child and written its records on the
  // way here; it ends with 128 plus the signal number.
  if (const int signal_number = support::InterruptSignal(); signal_number != 0) {
    const support::Error error = result ? support::InterruptedError(signal_number) : result.error();
    std::cerr << "error: " << error.message() << '\n';
    return 128 + signal_number;
  }
  if (!result) {
    std::cerr << "error: " << result.error().message() << '\n';
    return 1;
  }
  // Output that never reached its destination (a full disk, a closed pipe)
  // must not pass for a successful run.
  if (!std::cout.good()) {
    std::cerr << "error: write standard output failed\n";
    return 1;
  }
  return 0;
}

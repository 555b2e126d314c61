// talewick-eval: the Dusk Script story player. A thin shell over Run;
// this is the only place that prints an error and picks the exit status.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app.h"

int main(int argc, char** argv) {
  // The loop reads and writes through the C++ streams only; unsyncing them
  // from stdio keeps large story output fast.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  support::Status result;
  try {
    result = talewick::Run(arguments, talewick::Streams{std::cin, std::cout, std::cerr});
  } catch (const std::bad_alloc&) {
    // The libraries report what they can foresee as values; memory running
    // out anywhere else still ends the run with a message, not an abort.
    result = support::Fail("out of memory");
  }
  std::cout.flush();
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

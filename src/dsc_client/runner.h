// Running a child program to completion and capturing what it printed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/result.h"

namespace dsc_client {

// A child that prints without end must not take the player's memory with
// it: what it prints beyond this is read and counted, not kept.
inline constexpr std::size_t kMaxKeptOutputBytes = std::size_t{1} << 20;

// What one run of a child program left behind.
struct RunOutcome {
  std::string Output;       // standard output and standard error, interleaved as written,
                            // at most kMaxKeptOutputBytes of it
  support::Status Exit;     // failed when the program did not start or did not exit with 0
  std::size_t Dropped = 0;  // bytes printed after the kept ones
};

// Runs a program (a bare name searched on PATH, or a path) with the given
// arguments and waits for it.
using CommandRunner = std::function<RunOutcome(const std::string& program,
                                               const std::vector<std::string>& arguments)>;

// The default runner: the caller's environment and working directory, an
// empty standard input, one pipe for standard output and standard error.
RunOutcome RunCommand(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace dsc_client

// Running a child program to completion and capturing what it printed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/result.h"

namespace dsc_client {

// What one run of a child program left behind.
struct RunOutcome {
  std::string Output;    // standard output and standard error, interleaved as written
  support::Status Exit;  // failed when the program did not start or did not exit with 0
};

// Runs a program (a bare name searched on PATH, or a path) with the given
// arguments and waits for it.
using CommandRunner = std::function<RunOutcome(const std::string& program,
                                               const std::vector<std::string>& arguments)>;

// The default runner: the caller's environment and working directory, an
// empty standard input, one pipe for standard output and standard error.
RunOutcome RunCommand(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace dsc_client

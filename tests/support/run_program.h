// Runs a program as a child process for end-to-end tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/result.h"

namespace test_support {

struct ProgramRun {
  int exit_code = 0;  // 128 + the signal number when the child was killed
  std::string out;    // everything written to standard output
  std::string err;    // everything written to standard error
};

struct RunOptions {
  // Empty: the test's own working directory.
  std::string working_directory;
  // Changes to the inherited environment: a value sets the variable,
  // std::nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // A child still running after this long is killed and the run fails, so
  // a hanging program fails its test instead of stalling the suite.
  std::chrono::milliseconds time_limit{60000};
  // When the test runs as root, the child runs as the user nobody, so that
  // permission bits bind it as they bind every other user. Files the child
  // must reach need to be open to others.
  bool unprivileged = false;
};

// Starts path (no search path lookup) with args, feeds it stdin_bytes and
// then end of input, and collects its two output streams separately.
[[nodiscard]] support::Result<ProgramRun> RunProgram(const std::string& path,
                                                     const std::vector<std::string>& args,
                                                     const std::string& stdin_bytes = "",
                                                     const RunOptions& options = {});

}  // namespace test_support

// Running talewick-eval for the end-to-end tests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace talewick_e2e {

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs the binary in the testdata directory with the given standard input.
// The compiler variable is removed unless the environment sets it.
test_support::ProgramRun RunEval(const std::vector<std::string>& arguments,
                                 const std::string& input = "", Environment environment = {});

std::string Testdata(const std::string& name);  // absolute path of a fixture
std::string ReadTestdata(const std::string& name);

using test_support::MustRead;
using test_support::MustTempDir;

}  // namespace talewick_e2e

/*
 * Starts the binary under test for the end-to-end tests and reads their fixtures.
 */
#include "e2e.h"

#include <gtest/gtest.h>

namespace talewick_e2e {

test_support::ProgramRun RunEval(const std::vector<std::string>& arguments,
                                 const std::string& input, Environment environment) {
  test_support::RunOptions options;
  options.working_directory = TALEWICK_EVAL_TESTDATA;
  // An empty value removes the variable. The caller's entries follow, so one of them can set it
  // again.
  options.environment = {{"REDUZOZEZO_COMPILER_BINARY", std::nullopt}};
  for (auto& entry : environment) options.environment.push_back(std::move(entry));
  options.time_limit = std::chrono::seconds(60);
  auto run = test_support::RunProgram(TALEWICK_EVAL_PATH, arguments, input, options);
  EXPECT_TRUE(run) << run.error().message();
  // A run that could not be carried out gives -1 and empty texts, so the caller's checks still
  // have values to compare.
  return run ? std::move(*run) : test_support::ProgramRun{-1, "", ""};
}

std::string Testdata(const std::string& name) {
  return std::string(TALEWICK_EVAL_TESTDATA) + "/" + name;
}

std::string ReadTestdata(const std::string& name) { return MustRead(Testdata(name)); }

}  // namespace talewick_e2e

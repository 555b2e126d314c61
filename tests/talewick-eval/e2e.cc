#include "e2e.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace talewick_e2e {

test_support::ProgramRun RunEval(const std::vector<std::string>& arguments,
                                 const std::string& input, Environment environment) {
  test_support::RunOptions options;
  options.working_directory = TALEWICK_EVAL_TESTDATA;
  options.environment = {{"REDUZOZEZO_COMPILER_BINARY", std::nullopt}};
  for (auto& entry : environment) options.environment.push_back(std::move(entry));
  options.time_limit = std::chrono::seconds(60);
  auto run = test_support::RunProgram(TALEWICK_EVAL_PATH, arguments, input, options);
  EXPECT_TRUE(run) << run.error().message();
  return run ? std::move(*run) : test_support::ProgramRun{-1, "", ""};
}

std::string Testdata(const std::string& name) {
  return std::string(TALEWICK_EVAL_TESTDATA) + "/" + name;
}

std::string ReadTestdata(const std::string& name) { return MustRead(Testdata(name)); }

test_support::TempDir MustTempDir() {
  auto dir = test_support::TempDir::Create();
  if (!dir) {
    ADD_FAILURE() << dir.error().message();
    std::abort();
  }
  return std::move(*dir);
}

std::string MustRead(const std::string& path) {
  auto bytes = test_support::ReadFileBytes(path);
  EXPECT_TRUE(bytes) << path << ": " << bytes.error().message();
  return bytes ? *bytes : "";
}

}  // namespace talewick_e2e

/*
 * Runs programs for the install tests and makes the prefix they inspect. A failed start, directory
 * or read becomes a test failure here, so callers use plain results without unwrapping errors.
 */
#include "installed_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace install_e2e {

test_support::ProgramRun RunTool(const std::string& path, const std::vector<std::string>& args,
                                 const std::string& input, test_support::RunOptions options) {
  auto run = test_support::RunProgram(path, args, input, options);
  // The message is evaluated only when the check fails, so error() is not called on a successful
  // run.
  EXPECT_TRUE(run) << path << ": " << run.error().message();
  return run ? std::move(*run) : test_support::ProgramRun{-1, "", ""};
}

test_support::TempDir MustTempDir() {
  auto dir = test_support::TempDir::Create();
  if (!dir) {
    ADD_FAILURE() << dir.error().message();
    // There is no directory to return, so the whole test binary ends here.
    std::abort();
  }
  return std::move(*dir);
}

std::string MustRead(const std::string& path) {
  auto bytes = test_support::ReadFileBytes(path);
  EXPECT_TRUE(bytes) << path << ": " << bytes.error().message();
  return bytes ? *bytes : "";
}

// dir_ is made before the body runs, because Prefix() reads it.
InstalledTree::InstalledTree() : dir_(MustTempDir()) {
  const auto run = RunTool(DUSK_CMAKE, {"--install", DUSK_BUILD_DIR, "--prefix", Prefix()});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

const std::vector<std::string>& InstalledFiles() {
  static const std::vector<std::string> files = {
      "bin/dsc",
      "bin/talewick-eval",
      "share/man/man1/dsc.1",
      "share/man/man1/talewick-eval.1",
      "share/bash-completion/completions/dsc",
      "share/bash-completion/completions/talewick-eval",
  };
  return files;
}

}  // namespace install_e2e

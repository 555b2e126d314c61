// The installed forms of this build for the end-to-end tests: a prefix made
// by `cmake --install`, and the Debian package made by cpack, unpacked.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace install_e2e {

// Runs path with args and input; a program that cannot be started fails the
// test and gives exit code -1.
test_support::ProgramRun RunTool(const std::string& path, const std::vector<std::string>& args,
                                 const std::string& input = "",
                                 test_support::RunOptions options = {});

// A fresh temporary directory; the test stops when none can be made.
test_support::TempDir MustTempDir();

// The file's bytes, or "" with a test failure naming the path.
std::string MustRead(const std::string& path);

// Installs this build into a fresh temporary prefix.
class InstalledTree {
 public:
  InstalledTree();
  std::string Prefix() const { return dir_.path().string(); }
  std::string Bin(const std::string& program) const { return Prefix() + "/bin/" + program; }
  std::string ManPage(const std::string& program) const {
    return Prefix() + "/share/man/man1/" + program + ".1";
  }
  std::string Completion(const std::string& program) const {
    return Prefix() + "/share/bash-completion/completions/" + program;
  }

 private:
  test_support::TempDir dir_;
};

// The files every installed tree holds, relative to the prefix.
const std::vector<std::string>& InstalledFiles();

}  // namespace install_e2e

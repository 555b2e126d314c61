// The commands and flags a program declares, read from its own usage text,
// so that the manual pages and completions can be held to what exists.
#pragma once

#include <string>
#include <vector>

namespace install_e2e {

struct UsageCommand {
  std::vector<std::string> words;  // "compile", or "session" "start"
  std::vector<std::string> flags;  // "--assets", "-o", in order of appearance
};

// Runs the program without arguments (and `help`) and reads each usage line
// "  <program> <command words> <flags and operands...>", with the flags of
// any deeper-indented continuation lines right below it. Lines of the same
// command are merged. When flag_listings is set, each command is also run
// with -h and the flags of its "Usage of ..." listing ("  -name kind") are
// added as "--name".
std::vector<UsageCommand> ReadUsage(const std::string& program_path,
                                    const std::string& program_name, bool flag_listings);

// The top-level command names of a program's dispatch table: the quoted
// names inside the braces of the kCommands array defined in one of the .cc
// files of source_dir. Empty when no file defines one.
std::vector<std::string> ReadCommandTable(const std::string& source_dir);

}  // namespace install_e2e

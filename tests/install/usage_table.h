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

// The commands of a program's dispatch tables, found in the .cc files of
// source_dir: each quoted name inside the braces of a kCommands array, and
// "<group> <name>" for those of a k<Group>Commands array (kSessionCommands
// gives "session start").
std::vector<std::vector<std::string>> ReadCommandTables(const std::string& source_dir);

}  // namespace install_e2e

/*
 * Collects the commands of a program from two sources: the usage text it prints, and the command
 * tables in its C++ sources. ReadUsage goes through the text line by line, merges lines that name
 * the same command, and can add the flags from each command's -h output. ReadCommandTables needs
 * no run of the program and yields names without flags. Both work by pattern matching, so they
 * depend on the layout of the text they read, and both return each command once.
 */
#include "usage_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "installed_tree.h"

namespace install_e2e {
namespace {

void addUnique(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// A flag stands at the start of a word, an option group or an alternative:
// "-o", "[--assets", "(--session-dir", "| --trace".
const std::regex kFlag(R"((?:^|[\s\[(|])(--?[a-z][a-z0-9-]*))");
const std::regex kCommandWord(R"([a-z][a-z0-9-]*)");
// Takes lines with two spaces and a single dash: "  -seed int" gives "seed".
const std::regex kListedFlag(R"(^  -([a-z][a-z0-9-]*)(?: |$))");

// "session start [--seed N]" gives the words "session" and "start" and the flag "--seed". Flags
// are searched for in the whole text, not only after the words.
UsageCommand parseLine(const std::string& rest) {
  UsageCommand command;
  std::istringstream words(rest);
  std::string word;
  while (words >> word && std::regex_match(word, kCommandWord)) command.words.push_back(word);
  for (std::sregex_iterator it(rest.begin(), rest.end(), kFlag), end; it != end; ++it) {
    addUnique(command.flags, (*it)[1].str());
  }
  return command;
}

}  // namespace

std::vector<UsageCommand> ReadUsage(const std::string& program_path,
                                    const std::string& program_name, bool flag_listings) {
  // Commands run in an empty directory, so nothing they might write matters.
  const test_support::TempDir scratch = MustTempDir();
  test_support::RunOptions options;
  options.working_directory = scratch.path().string();
  const auto bare = RunTool(program_path, {}, "", options);
  const auto help = RunTool(program_path, {"help"}, "", options);
  // Usage may come on either stream, with or without "help", so all four outputs are joined. Lines
  // that appear twice are merged below.
  const std::string usage = bare.out + bare.err + help.out + help.err;

  std::vector<UsageCommand> commands;
  const std::string prefix = "  " + program_name + " ";
  std::istringstream lines(usage);
  // The command a continuation line (indented deeper, right after a command
  // line) belongs to; none after any other line.
  UsageCommand* continued = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(prefix)) {
      // Only the flags of a continuation line are used; its words are not taken as a command.
      if (continued != nullptr && line.starts_with("    ")) {
        for (const std::string& flag : parseLine(" " + line).flags) {
          addUnique(continued->flags, flag);
        }
      } else {
        continued = nullptr;
      }
      continue;
    }
    UsageCommand parsed = parseLine(line.substr(prefix.size()));
    // Cleared before the push_back below, which may move the elements and leave an old pointer
    // dangling.
    continued = nullptr;
    if (parsed.words.empty()) continue;
    auto same = std::find_if(commands.begin(), commands.end(),
                             [&](const UsageCommand& c) { return c.words == parsed.words; });
    if (same == commands.end()) {
      commands.push_back(std::move(parsed));
      continued = &commands.back();
    } else {
      for (const std::string& flag : parsed.flags) addUnique(same->flags, flag);
      continued = &*same;
    }
  }
  EXPECT_FALSE(commands.empty()) << "no usage lines in:\n" << usage;

  if (flag_listings) {
    for (UsageCommand& command : commands) {
      std::vector<std::string> args = command.words;
      args.push_back("-h");
      const auto listing = RunTool(program_path, args, "", options);
      // A command that prints no such listing keeps the flags found in the usage text.
      if (listing.err.find("Usage of ") == std::string::npos) continue;
      std::istringstream listed(listing.err);
      for (std::string line; std::getline(listed, line);) {
        std::smatch match;
        // The listing shows one dash where the usage text has two, so "--" is put in front to let
        // addUnique see both as the same flag.
        if (std::regex_search(line, match, kListedFlag))
          addUnique(command.flags, "--" + match[1].str());
      }
    }
  }
  return commands;
}

std::vector<std::vector<std::string>> ReadCommandTables(const std::string& source_dir) {
  // "k<Group>Commands[] = {" up to the "};" that closes it; each entry
  // begins with its name in quotes: {"compile", ...}.
  const std::regex table(R"(k([A-Z][a-z]*)?Commands\s*\[\s*\]\s*=\s*\{([\s\S]*?)\n\};)");
  const std::regex entry(R"re(\{\s*"([a-z][a-z0-9-]*)")re");
  std::vector<std::vector<std::string>> commands;
  // Subdirectories are not entered, and the order of files is unspecified, so callers should not
  // rely on the order of the result.
  for (const auto& file : std::filesystem::directory_iterator(source_dir)) {
    if (file.path().extension() != ".cc") continue;
    const std::string text = MustRead(file.path().string());
    for (std::sregex_iterator found(text.begin(), text.end(), table), none; found != none;
         ++found) {
      // kSessionCommands gives the group "session", so its entry "start" becomes {"session",
      // "start"}. Plain kCommands has no group, and its entries stay single words.
      std::string group = (*found)[1].str();
      std::transform(group.begin(), group.end(), group.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const std::string body = (*found)[2].str();
      for (std::sregex_iterator it(body.begin(), body.end(), entry), end; it != end; ++it) {
        std::vector<std::string> words;
        if (!group.empty()) words.push_back(group);
        words.push_back((*it)[1].str());
        if (std::find(commands.begin(), commands.end(), words) == commands.end()) {
          commands.push_back(std::move(words));
        }
      }
    }
  }
  return commands;
}

}  // namespace install_e2e

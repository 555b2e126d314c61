// The installed bash completions, loaded into `bash -i` and driven as <TAB>
// would drive them; and the manual pages and completions held to every
// command and flag that the programs' own usage texts declare.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "installed_tree.h"
#include "usage_table.h"

namespace install_e2e {
namespace {

// Holds what the completion script printed, in the order complete() reads it: an optional
// "interactive" line, the registration, then one candidate per line. complete() does no sorting
// itself, so the order is the script's.
struct Completion {
  bool interactive = false;
  std::string registration;             // the `complete -p` line
  std::vector<std::string> candidates;  // sorted
};

// Completes the last word of line in an interactive bash that loaded the
// program's installed completion file, in directory cwd.
Completion complete(const InstalledTree& tree, const std::string& line,
                    const std::string& cwd = "") {
  // The text before the first space picks the completion file: "dsc fix --" loads the one for
  // "dsc".
  const std::string program = line.substr(0, line.find(' '));
  test_support::RunOptions options;
  options.working_directory = cwd;
  // HOME is the temporary prefix, so "~" does not lead to the home directory of whoever runs the
  // tests.
  options.environment = {{"HOME", tree.Prefix()}};
  // The line goes to the script as a single argument, so a trailing space survives. "dsc " asks
  // for a new, empty word, while "dsc" would ask to finish the word itself. --norc and --noprofile
  // keep the machine's bash start-up files from adding settings of their own.
  const auto run =
      RunTool(DUSK_BASH,
              {"--norc", "--noprofile", "-i", DUSK_COMPLETE_SCRIPT, tree.Completion(program), line},
              "", options);
  // A failure is recorded without stopping, because an ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_EQ(run.exit_code, 0) << line << ": " << run.err;
  Completion result;
  std::istringstream lines(run.out);
  std::string first;
  std::getline(lines, first);
  result.interactive = first == "interactive";
  // Without the "interactive" marker the first line is already the registration, so it is kept and
  // only the flag stays false.
  if (!result.interactive)
    result.registration = first;
  else
    std::getline(lines, result.registration);
  // Reading whole lines keeps a name with spaces in one piece. An empty line would count as a
  // candidate and break the cases that expect none.
  for (std::string candidate; std::getline(lines, candidate);) {
    result.candidates.push_back(candidate);
  }
  return result;
}

using Words = std::vector<std::string>;

// The two checks leave the function's name open: "complete -F", some function, then the program as
// the last word.
TEST(CompletionTest, LoadsInAnInteractiveShell) {
  const InstalledTree tree;
  for (const std::string program : {"dsc", "talewick-eval"}) {
    const Completion completion = complete(tree, program + " ");
    EXPECT_TRUE(completion.interactive) << program;
    EXPECT_TRUE(completion.registration.starts_with("complete -F ")) << completion.registration;
    EXPECT_TRUE(completion.registration.ends_with(" " + program)) << completion.registration;
  }
}

TEST(CompletionTest, CompletesCommandsAndFlags) {
  const InstalledTree tree;
  struct Case {
    std::string line;
    Words expected;
  };
  // The lists are compared exactly, so one candidate too many fails like a missing one. An empty
  // list means nothing is offered, as after an unknown command or after "--seed ", which waits for
  // a value.
  const std::vector<Case> cases = {
      {"dsc d", {"decompile"}},
      {"dsc fix --", {"--check"}},
      {"dsc compile -", {"--assets", "-j", "-o"}},
      {"dsc version -", {}},
      {"dsc nonsense -", {}},
      {"talewick-eval s", {"session"}},
      {"talewick-eval session s", {"show", "start", "step"}},
      {"talewick-eval session step -", {"--format", "--session-dir"}},
      {"talewick-eval session show --format ", {"json", "text"}},
      {"talewick-eval c", {"compat"}},
      {"talewick-eval compat --m", {"--migrate"}},
      {"talewick-eval play --st", {"--start", "--stop-after-episode"}},
      {"talewick-eval play --seed ", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(complete(tree, c.line).candidates, c.expected) << c.line;
  }
}

// Each command's file argument offers directories and the files it reads.
TEST(CompletionTest, CompletesFileArguments) {
  const InstalledTree tree;
  const test_support::TempDir work = MustTempDir();
  // One file of each kind, and a directory with a script in it. notes.txt matches no story or
  // asset type, so it appears only where any file will do, as after "compile -o".
  for (const std::string name : {"a.ds", "b.ds.md", "story.json", "notes.txt", "chapters/c.ds"}) {
    ASSERT_TRUE(work.Write(name, "x"));
  }
  const std::string cwd = work.path().string();
  struct Case {
    std::string line;
    Words expected;
  };
  // Flags with values are covered on both sides: right after "--assets" the value is completed,
  // and after "--assets m.json " the file argument is. m.json is never created, so completion must
  // not depend on its existence.
  const std::vector<Case> cases = {
      {"dsc compile ", {"a.ds", "b.ds.md", "chapters"}},
      {"dsc validate --assets m.json ", {"a.ds", "b.ds.md", "chapters"}},
      {"dsc compile a.ds --assets ", {"chapters", "story.json"}},
      {"dsc compile a.ds -o ", {"a.ds", "b.ds.md", "chapters", "notes.txt", "story.json"}},
      {"dsc decompile ", {"chapters", "story.json"}},
      {"dsc decompile story.json -o ", {"chapters"}},
      {"dsc fix ch", {"chapters"}},
      {"talewick-eval play ", {"a.ds", "b.ds.md", "chapters", "story.json"}},
      {"talewick-eval play --receipt ", {"a.ds", "b.ds.md", "chapters", "notes.txt", "story.json"}},
      {"talewick-eval session start --session-dir ", {"chapters"}},
      {"talewick-eval session step --session-dir chapters ", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(complete(tree, c.line, cwd).candidates, c.expected) << c.line;
  }
}

bool contains(const Words& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// {"session", "start"} gives "session start", and an empty list gives "", which the callers rely
// on when they build the line for a first word.
std::string joined(const Words& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The page as a reader sees it, wide enough that nothing wraps.
std::string renderedPage(const std::string& page) {
  // Tests search the page for phrases such as "talewick-eval session start", which a line break
  // would split. With cat as the pager, the text goes to standard output without waiting for a
  // key.
  test_support::RunOptions options;
  options.environment = {{"MANWIDTH", "250"},
                         {"MANPAGER", "cat"},
                         {"PAGER", "cat"},
                         {"LANG", "C.UTF-8"},
                         {"LC_ALL", "C.UTF-8"}};
  return RunTool(DUSK_MAN, {"-l", page}, "", options).out;
}

// A flag shown as a whole word: "--seed" does not count for "--seed-file".
bool showsFlag(const std::string& text, const std::string& flag) {
  // A rejected match does not end the search. In "--seed-file n | --seed n" the match for "--seed"
  // at 0 is followed by "-", so the search resumes at 1 and accepts the one at 16.
  for (std::size_t at = text.find(flag); at != std::string::npos; at = text.find(flag, at + 1)) {
    const bool starts = at == 0 || std::string(" [(|\n").find(text[at - 1]) != std::string::npos;
    const std::size_t after = at + flag.size();
    // The cast is needed because the page is UTF-8: bytes above 127 may be negative as char, which
    // isalnum does not accept.
    const bool ends =
        after == text.size() ||
        !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '-');
    if (starts && ends) return true;
  }
  return false;
}

// Whatever a program's usage text declares, its page documents and its
// completion offers: a command added without them fails here.
TEST(CompletionTest, PagesAndCompletionsCoverEveryCommandAndFlag) {
  const InstalledTree tree;
  // The bool tells ReadUsage whether to run each command with -h as well and add the flags listed
  // there.
  for (const auto& [program, listings] :
       std::vector<std::pair<std::string, bool>>{{"dsc", false}, {"talewick-eval", true}}) {
    SCOPED_TRACE(program);
    const std::string page = renderedPage(tree.ManPage(program));
    ASSERT_FALSE(page.empty());
    for (const UsageCommand& command : ReadUsage(tree.Bin(program), program, listings)) {
      const std::string name = joined(command.words);
      SCOPED_TRACE(name);
      EXPECT_NE(page.find(program + " " + name), std::string::npos) << "page lacks the command";
      // Each word is completed from the words before it. For "session start", depth 0 completes
      // "talewick-eval " and expects "session"; depth 1 completes "talewick-eval session " and
      // expects "start". The extra space is left out at depth 0, where nothing was joined.
      for (std::size_t depth = 0; depth < command.words.size(); ++depth) {
        const Words before(command.words.begin(), command.words.begin() + depth);
        const std::string line = program + " " + joined(before) + (depth ? " " : "");
        EXPECT_TRUE(contains(complete(tree, line).candidates, command.words[depth]))
            << "completion of \"" << line << "\" lacks " << command.words[depth];
      }
      if (command.flags.empty()) continue;
      // A lone "-" brings up all the command's flags at once, so one shell run serves the whole
      // loop.
      const Words offered = complete(tree, program + " " + name + " -").candidates;
      for (const std::string& flag : command.flags) {
        EXPECT_TRUE(showsFlag(page, flag)) << "page lacks " << flag;
        EXPECT_TRUE(contains(offered, flag)) << "completion lacks " << flag;
      }
    }
  }
}

// A command in a program's dispatch table is documented and completed even
// before its usage line is written.
TEST(CompletionTest, PagesAndCompletionsCoverTheCommandTables) {
  const InstalledTree tree;
  for (const std::string program : {"dsc", "talewick-eval"}) {
    SCOPED_TRACE(program);
    const std::string page = renderedPage(tree.ManPage(program));
    const std::vector<Words> table = ReadCommandTables(DUSK_SOURCE_DIR "/tools/" + program);
    // A command known to be in each program's tables proves that the tables were found. If they
    // were not, the loop below would have nothing to check and would pass.
    const Words expected = program == "dsc" ? Words{"compile"} : Words{"session", "start"};
    EXPECT_TRUE(std::find(table.begin(), table.end(), expected) != table.end())
        << program << "'s tables not found";
    for (const Words& words : table) {
      const std::string name = joined(words);
      EXPECT_NE(page.find(program + " " + name), std::string::npos) << "page lacks " << name;
      // Only the last word is completed here. ReadCommandTables puts at least the entry's name in
      // each list, so end() - 1 is valid.
      const Words before(words.begin(), words.end() - 1);
      const std::string line = program + " " + joined(before) + (before.empty() ? "" : " ");
      EXPECT_TRUE(contains(complete(tree, line).candidates, words.back()))
          << "completion of \"" << line << "\" lacks " << words.back();
    }
  }
}

}  // namespace
}  // namespace install_e2e

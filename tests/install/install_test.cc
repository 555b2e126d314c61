// `cmake --install` into a temporary prefix: the programs run from there, find
// each other through PATH, and their manual pages render without warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "installed_tree.h"
#include "support/utf8.h"

namespace install_e2e {
namespace {

// The longest line a page may render to at MANWIDTH=80.
constexpr std::size_t kManWidth = 80;

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(InstallTest, InstallsProgramsPagesAndCompletions) {
  const InstalledTree tree;
  for (const std::string& file : InstalledFiles()) {
    EXPECT_TRUE(std::filesystem::is_regular_file(tree.Prefix() + "/" + file)) << file;
  }
  for (const std::string program : {"dsc", "talewick-eval"}) {
    const auto permissions = std::filesystem::status(tree.Bin(program)).permissions();
    EXPECT_NE(permissions & std::filesystem::perms::others_exec, std::filesystem::perms::none)
        << program;
  }
}

// Both programs report the one project version; dsc adds the commit.
TEST(InstallTest, InstalledProgramsReportTheSameVersion) {
  const InstalledTree tree;
  const auto dsc = RunTool(tree.Bin("dsc"), {"version"});
  const auto eval = RunTool(tree.Bin("talewick-eval"), {"version"});
  EXPECT_EQ(dsc.exit_code, 0) << dsc.err;
  EXPECT_EQ(eval.exit_code, 0) << eval.err;
  EXPECT_EQ(eval.out, std::string(DUSK_VERSION) + "\n");
  EXPECT_EQ(firstLine(dsc.out), firstLine(eval.out));
  EXPECT_TRUE(dsc.out.substr(dsc.out.find('\n') + 1).starts_with("commit ")) << dsc.out;
}

// The installed player finds the installed compiler on PATH, with no --dsc.
TEST(InstallTest, InstalledPlayerCompilesThroughInstalledDsc) {
  const InstalledTree tree;
  test_support::RunOptions options;
  options.working_directory = DUSK_EXAMPLES;
  options.environment = {{"PATH", tree.Prefix() + "/bin:/usr/bin:/bin"},
                         {"REDUZOZEZO_COMPILER_BINARY", std::nullopt}};
  const auto run = RunTool(tree.Bin("talewick-eval"),
                           {"play", "--assets", "assets.json", "01_arrival.ds"}, "q\n", options);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(run.out.starts_with("Dusk Script Player — ")) << run.out;
  EXPECT_EQ(run.err,
            "Compiling 01_arrival.ds via local dsc ...\n"
            "error: playthrough stopped by player\n");

  const auto compiled = RunTool(
      tree.Bin("dsc"), {"compile", "01_arrival.ds", "--assets", "assets.json"}, "", options);
  EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
  EXPECT_TRUE(compiled.out.starts_with("{")) << compiled.out;
}

// groff with every warning enabled, then man-db as a reader runs it: no
// warning on either, the sections a page needs, and no line wider than the
// terminal.
TEST(InstallTest, ManPagesRenderWithoutWarnings) {
  const InstalledTree tree;
  for (const std::string program : {"dsc", "talewick-eval"}) {
    SCOPED_TRACE(program);
    const std::string page = tree.ManPage(program);
    const auto groff = RunTool(DUSK_GROFF, {"-ww", "-z", "-man", "-Tutf8", page});
    EXPECT_EQ(groff.exit_code, 0);
    EXPECT_EQ(groff.err, "");

    test_support::RunOptions options;
    options.environment = {{"MANWIDTH", "80"},
                           {"MANPAGER", "cat"},
                           {"PAGER", "cat"},
                           {"LANG", "C.UTF-8"},
                           {"LC_ALL", "C.UTF-8"}};
    const auto man = RunTool(DUSK_MAN, {"--warnings", "-l", page}, "", options);
    EXPECT_EQ(man.exit_code, 0);
    EXPECT_EQ(man.err, "");
    for (const std::string section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS",
                                      "EXIT STATUS", "ENVIRONMENT", "FILES", "SEE ALSO"}) {
      EXPECT_NE(man.out.find("\n" + section + "\n"), std::string::npos) << section;
    }
    EXPECT_NE(man.out.find("dusk " DUSK_VERSION), std::string::npos) << "version in the footer";
    std::istringstream lines(man.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(support::DecodeUtf8(line).size(), kManWidth) << line;
    }
  }
}

}  // namespace
}  // namespace install_e2e

/*
 * Holds the source tree to the build. One test looks up each folder directly under src in the list
 * of built modules, the other goes through that list and checks each module's own README and its
 * entry in the top README. The source root and the comma-separated module list come in as macros.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/strings.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = DUSK_SOURCE_ROOT;

// The modules the top CMakeLists.txt builds, in its order.
std::vector<std::string> builtModules() {
  std::vector<std::string> modules;
  for (std::string_view name : support::Split(DUSK_LAYOUT_MODULES, ",")) {
    modules.emplace_back(name);
  }
  return modules;
}

TEST(LayoutTest, EveryFolderUnderSrcIsABuiltModule) {
  const std::vector<std::string> modules = builtModules();
  for (const auto& entry : fs::directory_iterator(kRoot / "src")) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(std::find(modules.begin(), modules.end(), name), modules.end())
        << "src/" << name << " is not in DUSK_MODULES";
  }
}

TEST(LayoutTest, EveryModuleHasItsReadmeAndItsRowInTheLayoutTable) {
  const std::string readme = test_support::MustRead((kRoot / "README.md").string());
  const std::size_t table = readme.find("| Folder | What it holds |");
  ASSERT_NE(table, std::string::npos) << "README.md has no layout table";
  for (const std::string& module : builtModules()) {
    SCOPED_TRACE(module);
    const std::string own = test_support::MustRead((kRoot / "src" / module / "README.md").string());
    EXPECT_TRUE(own.starts_with("# " + module + "\n")) << own.substr(0, 40);
    EXPECT_NE(own.find("Must not include"), std::string::npos);
    // The search starts at the table heading, so a mention earlier in the README does not count.
    // The closing backquote keeps module "a" from matching `src/ab`.
    EXPECT_NE(readme.find("`src/" + module + "`", table), std::string::npos);
  }
}

}  // namespace

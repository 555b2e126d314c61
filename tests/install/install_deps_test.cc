// scripts/install-deps.sh on a machine where packages are missing, with
// dpkg-query, id, sudo and apt-get replaced by fakes on a PATH that holds
// nothing else: what it says without root or sudo, what it passes through
// sudo, and how little of apt's output it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "installed_tree.h"

namespace install_e2e {
namespace {

// The most lines a successful run may print: what it installs, and done.
constexpr std::size_t kQuietLines = 3;

class InstallDepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = work_.path() / "bin";
    std::filesystem::create_directories(bin_);
    // The real tools the script uses besides the fakes.
    for (const std::string tool : {"bash", "env", "grep", "mktemp", "tail", "rm", "cat"}) {
      for (const std::string dir : {"/usr/bin/", "/bin/"}) {
        if (std::filesystem::exists(dir + tool)) {
          std::filesystem::create_symlink(dir + tool, bin_ / tool);
          break;
        }
      }
    }
    fake("dpkg-query", "exit 1\n");  // nothing is installed
    fake("id", "echo 1000\n");       // not root
    fake("apt-get",
         "echo \"apt-get $* DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}\" >>\"$CALLS\"\n"
         "for ((i = 1; i <= 50; i++)); do echo \"Unpacking package $i ...\"; done\n"
         "exit \"${APT_STATUS:-0}\"\n");
  }

  void fake(const std::string& name, const std::string& body) {
    const std::filesystem::path path = bin_ / name;
    (void)work_.MustWrite("bin/" + name, "#!/bin/bash\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  void fakeSudo() { fake("sudo", "echo \"sudo $*\" >>\"$CALLS\"\nexec \"$@\"\n"); }

  test_support::ProgramRun run(const std::string& apt_status = "0") {
    test_support::RunOptions options;
    options.environment = {{"PATH", bin_.string()},
                           {"CALLS", calls()},
                           {"APT_STATUS", apt_status},
                           {"DEBIAN_FRONTEND", std::nullopt},
                           {"TMPDIR", work_.path().string()}};
    return RunTool(bin_ / "bash", {DUSK_SOURCE_DIR "/scripts/install-deps.sh"}, "", options);
  }

  std::string calls() const { return (work_.path() / "calls").string(); }

  test_support::TempDir work_ = MustTempDir();
  std::filesystem::path bin_;
};

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(InstallDepsTest, WithoutRootOrSudoSaysWhatToDo) {
  const auto result = run();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("not running as root, and sudo is not installed"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("su -c 'bash scripts/install-deps.sh'"), std::string::npos);
  EXPECT_NE(result.err.find("apt-get install build-essential"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(calls())) << "apt-get ran";
}

TEST_F(InstallDepsTest, PassesTheFrontendThroughSudoAndStaysQuiet) {
  fakeSudo();
  const auto result = run();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_LE(lineCount(result.out + result.err), kQuietLines) << result.out << result.err;
  EXPECT_EQ(result.err.find("Unpacking"), std::string::npos);
  const std::string calls_made = MustRead(calls());
  EXPECT_TRUE(calls_made.starts_with("sudo env DEBIAN_FRONTEND=noninteractive apt-get update"))
      << calls_made;
  EXPECT_NE(calls_made.find("apt-get install -y"), std::string::npos) << calls_made;
  // Both apt-get runs saw the frontend on the far side of sudo.
  EXPECT_NE(calls_made.find("\napt-get update -q DEBIAN_FRONTEND=noninteractive\n"),
            std::string::npos)
      << calls_made;
  EXPECT_NE(calls_made.find("\napt-get install -y"), std::string::npos) << calls_made;
  EXPECT_TRUE(calls_made.ends_with(" DEBIAN_FRONTEND=noninteractive\n")) << calls_made;
  // The log of apt's output is removed on the way out.
  for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("install-deps.")) << entry.path();
  }
}

TEST_F(InstallDepsTest, ShowsAptsOutputWhenItFails) {
  fakeSudo();
  const auto result = run("100");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("install-deps: apt-get update failed; its last lines:"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Unpacking package 50 ..."), std::string::npos) << result.err;
}

}  // namespace
}  // namespace install_e2e

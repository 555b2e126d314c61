// The Debian package: cpack builds it from this build directory (the
// make_package step of the suite), dpkg-deb lists and unpacks it, and the unpacked programs run,
// URL play included.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

#include "installed_tree.h"
#include "support/strings.h"

namespace install_e2e {
namespace {

class PackageTest : public ::testing::Test {
 protected:
  // The one package that the make_package step built for this test run.
  void SetUp() override {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(DUSK_PACKAGE_DIR, error)) {
      if (entry.path().extension() == ".deb") package_ = entry.path().string();
    }
    ASSERT_FALSE(package_.empty()) << "no .deb in " DUSK_PACKAGE_DIR;
  }

  std::string package_;
};

TEST_F(PackageTest, NamedAfterTheProjectVersion) {
  EXPECT_TRUE(std::filesystem::path(package_).filename().string().starts_with(
      "dusk-script_" DUSK_VERSION "_"))
      << package_;
  const auto version = RunTool(DUSK_DPKG_DEB, {"-f", package_, "Version"});
  EXPECT_EQ(version.out, DUSK_VERSION "\n");
}

TEST_F(PackageTest, ListsEveryInstalledFileUnderUsr) {
  const auto listing = RunTool(DUSK_DPKG_DEB, {"-c", package_});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  for (const std::string& file : InstalledFiles()) {
    EXPECT_NE(listing.out.find(" ./usr/" + file + "\n"), std::string::npos) << file;
  }
}

// shlibdeps supplies the shared libraries linked; libcurl is opened at run
// time and must be declared by hand, with the certificates its TLS checks
// need. The libraries linked from their archives are no dependency.
TEST_F(PackageTest, DependsOnLinkedLibrariesAndOnLibcurl) {
  const auto depends = RunTool(DUSK_DPKG_DEB, {"-f", package_, "Depends"});
  ASSERT_EQ(depends.exit_code, 0) << depends.err;
  for (const std::string package :
       {"libcurl4", "ca-certificates", "libc6", "libstdc++6", "libsimdjson"}) {
    EXPECT_NE(depends.out.find(package), std::string::npos) << package << " in " << depends.out;
  }
  for (const std::string package : {"libre2", "libutf8proc", "liburing"}) {
    EXPECT_EQ(depends.out.find(package), std::string::npos) << package << " in " << depends.out;
  }
}

TEST_F(PackageTest, UnpackedProgramsRun) {
  const test_support::TempDir root = MustTempDir();
  const auto unpack = RunTool(DUSK_DPKG_DEB, {"-x", package_, root.path().string()});
  ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
  const std::string bin = root.path().string() + "/usr/bin/";

  const auto version = RunTool(bin + "dsc", {"version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(version.out.starts_with(DUSK_VERSION "\ncommit ")) << version.out;

  // A source story compiled through the packaged dsc found on PATH.
  test_support::RunOptions options;
  options.working_directory = DUSK_EXAMPLES;
  options.environment = {{"PATH", bin + ":/usr/bin:/bin"},
                         {"REDUZOZEZO_COMPILER_BINARY", std::nullopt}};
  const auto local = RunTool(bin + "talewick-eval", {"play", "01_arrival.ds"}, "q\n", options);
  EXPECT_EQ(local.err,
            "Compiling 01_arrival.ds via local dsc ...\n"
            "error: playthrough stopped by player\n");

  // A story fetched over HTTP, played to its end.
  httplib::Server server;
  const std::string story = MustRead(DUSK_EVAL_TESTDATA "/branch.json");
  server.Get("/branch.json", [&story](const httplib::Request&, httplib::Response& response) {
    response.set_content(story, "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto remote = RunTool(bin + "talewick-eval",
                              {"play", support::Cat("http://127.0.0.1:", port, "/branch.json")},
                              "wait\n\n", options);
  server.stop();
  serving.join();
  EXPECT_EQ(remote.exit_code, 0) << remote.err;
  EXPECT_EQ(remote.out, MustRead(DUSK_EVAL_TESTDATA "/safe.stdout"));
  EXPECT_EQ(remote.err, "");
}

}  // namespace
}  // namespace install_e2e

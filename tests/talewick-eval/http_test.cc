/*
 * Serves stories from an HTTP server inside the test process and lets the binary fetch them by
 * address. A fetched story must play just as it does from a file, also through a redirect. Failed
 * fetches must name the address with the password replaced by xxxxx.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "e2e.h"
#include "support/strings.h"

namespace talewick_e2e {
namespace {

// A story server on 127.0.0.1 for the binary to fetch from.
class StoryServer {
 public:
  StoryServer() {
    const std::string branch = ReadTestdata("branch.json");
    // The handler holds its own copy of the text, because it runs on the server thread after the
    // constructor's local is gone.
    server_.Get("/stories/branch.json",
                [branch](const httplib::Request&, httplib::Response& response) {
                  response.set_content(branch, "application/json");
                });
    server_.Get("/stories/old", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/stories/branch.json");
    });
    server_.Get("/stories/huge", [](const httplib::Request&, httplib::Response& response) {
      // One byte more than the limit of 33554432 that the error names.
      response.set_content(std::string(33554433, ' '), "application/json");
    });
    // Binding comes before the thread starts, so the port is known to Url(). The wait below keeps
    // a test from sending a request, or ending the server, before it listens.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StoryServer() {
    // Stopping comes first because it makes the listening call return, and join waits for that.
    server_.stop();
    thread_.join();
  }
  // A user_info has to bring its own "@", as in "ann:s3cret@".
  std::string Url(std::string_view path, std::string_view user_info = "") const {
    return support::Cat("http://", user_info, "127.0.0.1:", port_, path);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(HttpTest, PlaysAFetchedStory) {
  StoryServer server;
  for (const std::string path : {"/stories/branch.json", "/stories/old"}) {
    const auto run = RunEval({"play", server.Url(path)}, "wait\n\n");
    EXPECT_EQ(run.exit_code, 0) << path << ": " << run.err;
    EXPECT_EQ(run.out, ReadTestdata("safe.stdout")) << path;
    EXPECT_EQ(run.err, "") << path;
  }
}

TEST(HttpTest, FailuresNeverShowThePassword) {
  StoryServer server;
  const auto missing = RunEval({"play", server.Url("/stories/missing.json", "ann:s3cret@")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  // The user name stays readable and only the password is masked, so the expected address is built
  // with the mask in its place.
  EXPECT_EQ(missing.err, "error: fetch " + server.Url("/stories/missing.json", "ann:xxxxx@") +
                             ": HTTP 404 Not Found\n");

  const auto huge = RunEval({"play", server.Url("/stories/huge", "ann:s3cret@")});
  EXPECT_EQ(huge.exit_code, 1);
  EXPECT_EQ(huge.err,
            "error: " + server.Url("/stories/huge", "ann:xxxxx@") + " exceeds 33554432 bytes\n");

  // An episode address fails the same way, after the primary loaded.
  const auto episode = RunEval(
      {"play", "--episode", server.Url("/nothing", "u:pw@"), server.Url("/stories/branch.json")});
  EXPECT_EQ(episode.exit_code, 1);
  EXPECT_EQ(episode.err,
            "error: fetch " + server.Url("/nothing", "u:xxxxx@") + ": HTTP 404 Not Found\n");
  EXPECT_EQ(episode.err.find("pw"), std::string::npos);
}

}  // namespace
}  // namespace talewick_e2e

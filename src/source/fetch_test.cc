#include "source/fetch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "support/strings.h"

namespace source {
namespace {

using support::Cat;

// A story server on 127.0.0.1 with one route per behaviour under test.
class StoryServer {
 public:
  StoryServer() {
    server_.Get("/story/ep1.ds", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("@episode ep:1 \"One\"\n", "text/plain");
    });
    server_.Get("/dir/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("[]", "application/json");
    });
    server_.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{}", "application/json");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/story/ep1.ds");
    });
    server_.Get("/moved-to-ftp", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("ftp://127.0.0.1/story.ds");
    });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/loop");
    });
    server_.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content("stack trace that nobody should read", "text/plain");
    });
    server_.Get("/exact", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kMaxDocumentBytes, 'a'), "text/plain");
    });
    server_.Get("/huge", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kMaxDocumentBytes + 1, 'a'), "text/plain");
    });
    server_.Get("/slow-headers", [this](const httplib::Request&, httplib::Response& response) {
      WaitUntilStopping();
      response.set_content("late", "text/plain");
    });
    server_.Get("/slow-body", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        sink.write("partial", 7);
        WaitUntilStopping();
        sink.done();
        return true;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StoryServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }

  std::string Url(std::string_view path, std::string_view user_info = "") const {
    return Cat("http://", user_info, "127.0.0.1:", port_, path);
  }

 private:
  // Holds a response back until the test is over (bounded, so a broken
  // test cannot hang the server forever).
  void WaitUntilStopping() const {
    for (int i = 0; i < 1000 && !stopping_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_ = false;
};

support::Result<Document> LoadWithin(std::string_view address,
                                     std::chrono::milliseconds limit = kFetchTimeLimit) {
  return Load(LoadContext{nullptr, limit}, address);
}

TEST(ParseHttpAddressTest, OnlyHttpAndHttpsAreUrls) {
  EXPECT_TRUE(ParseHttpAddress("http://example.com/a.ds"));
  EXPECT_TRUE(ParseHttpAddress("HTTPS://example.com/a.ds"));
  EXPECT_FALSE(ParseHttpAddress("ftp://example.com/a.ds"));
  EXPECT_FALSE(ParseHttpAddress("file:///tmp/a.ds"));
  EXPECT_FALSE(ParseHttpAddress("stories/http/a.ds"));
  EXPECT_FALSE(ParseHttpAddress("http://example.com:99999/"));  // does not parse: a path
}

TEST(ParseHttpAddressTest, PasswordIsRedacted) {
  auto address = ParseHttpAddress("https://ann:s3cret@example.com/a%20b/ep.ds?x=1");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->url, "https://ann:s3cret@example.com/a%20b/ep.ds?x=1");
  EXPECT_EQ(address->redacted, "https://ann:xxxxx@example.com/a%20b/ep.ds?x=1");
  EXPECT_EQ(address->path, "/a b/ep.ds");
  auto no_password = ParseHttpAddress("http://ann@example.com/x");
  ASSERT_TRUE(no_password);
  EXPECT_EQ(no_password->redacted, "http://ann@example.com/x");
}

TEST(RedactPasswordTest, OnlyTheHttpPasswordIsHidden) {
  struct Case {
    std::string address;
    std::string want;
  };
  const Case cases[] = {
      {"http://ann:s3cret@example.com/a.ds", "http://ann:xxxxx@example.com/a.ds"},
      {"HTTPS://ann:s3:cr@et@host/x?u=v:w@z", "HTTPS://ann:xxxxx@host/x?u=v:w@z"},
      {"http://ann:@host/", "http://ann:xxxxx@host/"},
      {"http://ann:s3cret@/no-host", "http://ann:xxxxx@/no-host"},
      {"http://ann@host/a:b@c", "http://ann@host/a:b@c"},
      // Passwords that curl refuses, shown as local paths all the same.
      {"http://user:s3/cret@host/404", "http://user:xxxxx@host/404"},
      {"http://user:s3?cr#et@host", "http://user:xxxxx@host"},
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"http://host:8080/x", "http://host:8080/x"},
      {"http:ann:s3cret@host", "http:ann:s3cret@host"},  // no authority, no user info
      {"ftp://ann:s3cret@host/x", "ftp://ann:s3cret@host/x"},
      {"stories/ann:s3cret@host", "stories/ann:s3cret@host"},
      {"", ""},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(RedactPassword(test.address), test.want) << test.address;
  }
}

TEST(HttpStatusTextTest, ReasonAsReceivedElseTheStandardOne) {
  struct Case {
    long code;
    std::string reason;
    std::string want;
  };
  const Case cases[] = {
      {404, "Not Found", "404 Not Found"},  {404, "Nope", "404 Nope"},
      {404, "", "404 Not Found"},  // an HTTP/2 status carries no reason
      {418, "", "418 I'm a teapot"},        {451, "", "451 Unavailable For Legal Reasons"},
      {503, "", "503 Service Unavailable"}, {599, "", "599"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(HttpStatusText(test.code, test.reason), test.want) << test.code;
  }
}

TEST(FetchTest, DocumentIsNamedAfterThePath) {
  StoryServer server;
  struct Case {
    std::string path;
    std::string want_name;
    std::string want_data;
  };
  const Case cases[] = {
      {"/story/ep1.ds", "ep1.ds", "@episode ep:1 \"One\"\n"},
      {"/story/ep1.ds?version=2#top", "ep1.ds", "@episode ep:1 \"One\"\n"},
      {"/dir/", "dir", "[]"},
      {"/", "remote.ds", "{}"},
      {"", "remote.ds", "{}"},
      {"/moved", "moved", "@episode ep:1 \"One\"\n"},  // named by the address asked for
  };
  for (const auto& test : cases) {
    auto document = LoadWithin(server.Url(test.path));
    ASSERT_TRUE(document) << test.path << ": " << document.error().message();
    EXPECT_EQ(document->Name, test.want_name) << test.path;
    EXPECT_EQ(document->Data, test.want_data) << test.path;
  }
}

TEST(FetchTest, RefusedResponsesShowTheStatusAndNoPassword) {
  StoryServer server;
  const std::string redacted = server.Url("/missing", "reader:xxxxx@");
  auto missing = LoadWithin(server.Url("/missing", "reader:hunter2@"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "fetch " + redacted + ": HTTP 404 Not Found");

  auto broken = LoadWithin(server.Url("/broken"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(),
            "fetch " + server.Url("/broken") + ": HTTP 500 Internal Server Error");
}

TEST(FetchTest, RedirectsStayOnHttp) {
  StoryServer server;
  auto to_ftp = LoadWithin(server.Url("/moved-to-ftp", "a:b@"));
  ASSERT_FALSE(to_ftp);
  EXPECT_TRUE(to_ftp.error().message().starts_with("fetch " +
                                                   server.Url("/moved-to-ftp", "a:xxxxx@") + ": "))
      << to_ftp.error().message();
  EXPECT_EQ(to_ftp.error().message().find(":b@"), std::string::npos);

  auto loop = LoadWithin(server.Url("/loop"));
  ASSERT_FALSE(loop);
  EXPECT_TRUE(loop.error().message().starts_with("fetch " + server.Url("/loop") + ": "))
      << loop.error().message();
}

TEST(FetchTest, BodyCapIsEnforcedWhileReading) {
  StoryServer server;
  auto exact = LoadWithin(server.Url("/exact"));
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->Data.size(), kMaxDocumentBytes);

  auto huge = LoadWithin(server.Url("/huge", "u:p@"));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(), server.Url("/huge", "u:xxxxx@") + " exceeds 33554432 bytes");
}

TEST(FetchTest, TimeLimitCoversHeadersAndBody) {
  StoryServer server;
  const auto limit = std::chrono::milliseconds(200);
  const auto started = std::chrono::steady_clock::now();
  auto headers = LoadWithin(server.Url("/slow-headers"), limit);
  ASSERT_FALSE(headers);
  EXPECT_TRUE(headers.error().message().starts_with("fetch " + server.Url("/slow-headers") + ": "))
      << headers.error().message();

  auto body = LoadWithin(server.Url("/slow-body"), limit);
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().message().starts_with("read " + server.Url("/slow-body") + ": "))
      << body.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(FetchTest, NothingListeningIsAFetchFailure) {
  // Port 9 (discard) on the loopback address is not served in the test
  // environment; the connection is refused at once.
  auto result = LoadWithin("http://127.0.0.1:9/story.ds", std::chrono::milliseconds(2000));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("fetch http://127.0.0.1:9/story.ds: "))
      << result.error().message();
}

}  // namespace
}  // namespace source

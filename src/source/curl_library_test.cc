#include "source/curl_library.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "source/fetch.h"
#include "source/load.h"
#include "temp_dir.h"

namespace source {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

bool CurlIsLoaded() {
  void* handle = ::dlopen(std::string(kCurlLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);  // drops only the reference RTLD_NOLOAD added
  return true;
}

// Runs first in the file; ctest also runs every test in a process of its own.
TEST(CurlLibraryTest, OnlyAnHttpAddressLoadsCurl) {
  if (CurlIsLoaded()) GTEST_SKIP() << "libcurl was loaded by an earlier test in this process";
  const test_support::TempDir dir = test_support::MustTempDir();
  const std::string story = dir.MustWrite("story.json", "{}");

  std::istringstream in("@episode ep:1 \"One\"\n");
  const LoadContext context{&in, kFetchTimeLimit};
  EXPECT_TRUE(Load(context, story));
  EXPECT_TRUE(Load(context, "-"));
  // Not http or https: read as local paths, which do not exist.
  for (const char* address : {"ftp://ann:pw@example.com/a.ds", "file:///nowhere/a.ds",
                              "stories/http://x/a.ds", "httpx://example.com/a.ds", "http"}) {
    EXPECT_FALSE(Load(context, address)) << address;
    EXPECT_FALSE(ParseHttpAddress(address)) << address;
  }
  EXPECT_EQ(RedactPassword("http://ann:pw@example.com/"), "http://ann:xxxxx@example.com/");
  EXPECT_FALSE(CurlIsLoaded());

  EXPECT_TRUE(ParseHttpAddress("HTTP://example.com/a.ds"));
  EXPECT_TRUE(CurlIsLoaded());
}

TEST(CurlLibraryTest, LoadedOnceWithEveryFunction) {
  auto first = Curl();
  ASSERT_TRUE(first) << first.error().message();
  const CurlLibrary& curl = **first;
  EXPECT_NE(curl.global_init, nullptr);
  EXPECT_NE(curl.easy_init, nullptr);
  EXPECT_NE(curl.easy_cleanup, nullptr);
  EXPECT_NE(curl.easy_setopt, nullptr);
  EXPECT_NE(curl.easy_perform, nullptr);
  EXPECT_NE(curl.easy_getinfo, nullptr);
  EXPECT_NE(curl.easy_strerror, nullptr);
  EXPECT_NE(curl.url, nullptr);
  EXPECT_NE(curl.url_cleanup, nullptr);
  EXPECT_NE(curl.url_set, nullptr);
  EXPECT_NE(curl.url_get, nullptr);
  EXPECT_NE(curl.free, nullptr);
  EXPECT_NE(curl.strnequal, nullptr);
  EXPECT_STREQ(curl.easy_strerror(CURLE_OK), "No error");
  auto second = Curl();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
}

TEST(CurlLibraryTest, MissingLibraryOrFunctionIsAnError) {
  auto missing = OpenCurlLibrary("libdusk-no-such-library.so.4");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message(), StartsWith("load libcurl: "));
  EXPECT_THAT(missing.error().message(), HasSubstr("libdusk-no-such-library.so.4"));

  // The C library opens but has none of curl's functions.
  auto not_curl = OpenCurlLibrary("libc.so.6");
  ASSERT_FALSE(not_curl);
  EXPECT_THAT(not_curl.error().message(), StartsWith("load libcurl: "));
  EXPECT_THAT(not_curl.error().message(), HasSubstr("curl_global_init"));
}

}  // namespace
}  // namespace source

#include "version/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace version {
namespace {

TEST(VersionTest, TextIsTheProjectVersion) { EXPECT_EQ(Text(), DUSK_PROJECT_VERSION); }

// Either a full hexadecimal revision from git or the "dev" stand-in.
TEST(VersionTest, CommitIsARevisionOrDev) {
  const std::string_view commit = Commit();
  if (commit == "dev") return;
  EXPECT_EQ(commit.size(), 40u);
  EXPECT_TRUE(std::all_of(commit.begin(), commit.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c));
  })) << commit;
}

}  // namespace
}  // namespace version

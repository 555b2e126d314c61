/*
 * Checks the flag handlers, the environment lookup and the path cleaning through the functions
 * that options.h declares. The handlers are driven by calling Set directly, without a FlagSet, and
 * the tests then look at the variable behind the flag as well as at the returned message.
 */
#include "options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace talewick {
namespace {

TEST(AttributeFlagTest, ParsesNameAndValue) {
  std::map<std::string, std::int64_t> attributes;
  const auto flag = AttributeFlag(&attributes);
  ASSERT_TRUE(flag->Set("BOLD=12"));
  // Blanks go from both sides of the name and of the value, and the plus sign is allowed, so this
  // stores charm as 7.
  ASSERT_TRUE(flag->Set("  charm \t=  +7 "));
  ASSERT_TRUE(flag->Set("SMART=0"));
  ASSERT_TRUE(flag->Set("SMART=24"));  // a later value overwrites
  // The split is at the first equals sign, so the value is "y=3". The refused name must be missing
  // from the map compared below.
  ASSERT_TRUE(flag->Set("x=y=3").error().message() ==
              "attribute x must be an integer from 0 to 24");
  EXPECT_EQ(attributes,
            (std::map<std::string, std::int64_t>{{"BOLD", 12}, {"SMART", 24}, {"charm", 7}}));
  EXPECT_EQ(flag->String(), "");
}

TEST(AttributeFlagTest, Refusals) {
  struct Case {
    std::string text;
    std::string want;
  };
  // The first six have a usable name and fail on the value; the last three fail on the form,
  // before any value is read. The twenty-digit number does not fit 64 bits.
  const Case cases[] = {
      {"BOLD=25", "attribute BOLD must be an integer from 0 to 24"},
      {"BOLD=-1", "attribute BOLD must be an integer from 0 to 24"},
      {" BOLD =x", "attribute BOLD must be an integer from 0 to 24"},
      {"BOLD=", "attribute BOLD must be an integer from 0 to 24"},
      {"BOLD=1.5", "attribute BOLD must be an integer from 0 to 24"},
      {"BOLD=99999999999999999999", "attribute BOLD must be an integer from 0 to 24"},
      {"=3", "attribute must use NAME=VALUE"},
      {"  =3", "attribute must use NAME=VALUE"},
      {"BOLD", "attribute must use NAME=VALUE"},
  };
  for (const auto& test : cases) {
    std::map<std::string, std::int64_t> attributes;
    auto set = AttributeFlag(&attributes)->Set(test.text);
    ASSERT_FALSE(set) << test.text;
    EXPECT_EQ(set.error().message(), test.want) << test.text;
    // A refusal must not leave a half-made entry behind.
    EXPECT_TRUE(attributes.empty());
  }
}

TEST(AddressListFlagTest, KeepsValuesAndRefusesBlanks) {
  std::vector<std::string> addresses;
  const auto flag = AddressListFlag(&addresses);
  ASSERT_TRUE(flag->Set(" a.json "));
  ASSERT_TRUE(flag->Set("-"));
  EXPECT_FALSE(flag->Set(""));
  EXPECT_EQ(flag->Set("\t ").error().message(), "episode address cannot be empty");
  EXPECT_EQ(addresses, (std::vector<std::string>{" a.json ", "-"}));
  // Values are joined with a bare comma, their own spaces included.
  EXPECT_EQ(flag->String(), " a.json ,-");
}

TEST(EnvironmentOrTest, BlankFallsBack) {
  ::setenv("TALEWICK_TEST_ENV", "  /opt/dsc \n", 1);
  EXPECT_EQ(EnvironmentOr("TALEWICK_TEST_ENV", "dsc"), "/opt/dsc");
  ::setenv("TALEWICK_TEST_ENV", " \t ", 1);
  EXPECT_EQ(EnvironmentOr("TALEWICK_TEST_ENV", "dsc"), "dsc");
  ::unsetenv("TALEWICK_TEST_ENV");
  // Unset and blank must give the same result.
  EXPECT_EQ(EnvironmentOr("TALEWICK_TEST_ENV", "dsc"), "dsc");
}

TEST(CleanPathTest, Lexical) {
  struct Case {
    std::string path;
    std::string want;
  };
  // The cases that climb matter most: a relative path keeps the ".." elements it cannot cancel,
  // while a rooted one loses them.
  const Case cases[] = {
      {"", "."},
      {"a", "a"},
      {"./a", "a"},
      {"a//b", "a/b"},
      {"a/./b/", "a/b"},
      {"a/../b", "b"},
      {"../a", "../a"},
      {"a/../..", ".."},
      {"/../a", "/a"},
      {"/", "/"},
      {"//a//", "/a"},
      {"r.json", "r.json"},
      {"out/./r.json", "out/r.json"},
      {"x/y/../../..", ".."},
  };
  for (const auto& test : cases) EXPECT_EQ(CleanPath(test.path), test.want) << test.path;
}

}  // namespace
}  // namespace talewick

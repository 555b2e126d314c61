/*
 * Pins down the integer syntax, the argument syntax and the exact text of the listing and error
 * messages. Most flag set tests go through ParseSample, which builds a fresh set with a string, an
 * integer and a repeatable flag, parses the given arguments and returns the status, the output and
 * the values together. The switch and default tests build their own sets, because the sample has
 * no boolean flag and only one non-zero default. Expected output is compared in full, so a change
 * of spacing in the listing fails here.
 */
#include "flags.h"

#include <gtest/gtest.h>

#include <sstream>

#include "options.h"

namespace talewick {
namespace {

TEST(ParseFlagIntegerTest, Bases) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> want;  // nothing: "parse error"
  };
  const Case cases[] = {
      {"42", 42},
      {"-7", -7},
      {"+7", 7},
      {"042", 34},
      {"0", 0},
      {"-0", 0},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"0b101", 5},
      {"1_000", 1000},
      {"0x_ff", 255},
      {"9223372036854775807", 9223372036854775807},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"08", std::nullopt},
      {"0x", std::nullopt},
      {"0b", std::nullopt},
      {"1__0", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"+-1", std::nullopt},
      {"1.5", std::nullopt},
  };
  // ASSERT stops the test before a failed result is dereferenced, or before a successful one is
  // asked for its error.
  for (const auto& test : cases) {
    auto parsed = ParseFlagInteger(test.text);
    if (test.want) {
      ASSERT_TRUE(parsed) << test.text << ": " << parsed.error().message();
      EXPECT_EQ(*parsed, *test.want) << test.text;
    } else {
      ASSERT_FALSE(parsed) << test.text;
      EXPECT_EQ(parsed.error().message(), "parse error") << test.text;
    }
  }
  // The first two magnitudes, 2^63 and 2^63 + 1, fit in 64 unsigned bits, so they pass the digit
  // loop and fail only at the limit for their sign.
  for (const std::string text : {"9223372036854775808", "-9223372036854775809",
                                 "0xFFFFFFFFFFFFFFFFFF", "99999999999999999999"}) {
    auto parsed = ParseFlagInteger(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message(), "value out of range") << text;
  }
}

struct Parsed {
  support::Status status;
  std::string output;
  std::string text;
  std::int64_t number = 0;
  std::vector<std::string> list;
  std::vector<std::string> rest;
};

// The flags point into parsed, so it is declared before the set and filled in place. An argument
// that fails still leaves the values set by earlier ones.
Parsed ParseSample(const std::vector<std::string>& arguments) {
  Parsed parsed;
  std::ostringstream output;
  FlagSet flags("sample", output);
  flags.StringVar(&parsed.text, "text", "", "a text");
  flags.Int64Var(&parsed.number, "number", 42, "a number");
  // Repeated "item" flags append to the list, while the other two kinds overwrite their target.
  flags.Var(AddressListFlag(&parsed.list), "item", "an item; repeatable");
  parsed.status = flags.Parse(arguments);
  parsed.output = output.str();
  parsed.rest = flags.Args();
  return parsed;
}

TEST(FlagSetTest, Syntax) {
  // Mixes one and two dashes with both ways of giving a value. Parsing stops at "file", so the
  // later "--number 5" stays in the rest and number keeps 0x10, which is 16.
  const Parsed parsed = ParseSample({"-text", "a", "--number=0x10", "--item", "x", "-item=y",
                                     "--text=b=c", "file", "--number", "5"});
  ASSERT_TRUE(parsed.status) << parsed.status.error().message();
  EXPECT_EQ(parsed.text, "b=c");  // last one wins
  EXPECT_EQ(parsed.number, 16);
  EXPECT_EQ(parsed.list, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(parsed.rest, (std::vector<std::string>{"file", "--number", "5"}));
  EXPECT_EQ(parsed.output, "");
}

TEST(FlagSetTest, StopsAtDashesAndLoneDash) {
  // The "--" itself is dropped from the rest, and "--text" after it is no longer read as a flag.
  const Parsed dashes = ParseSample({"--number", "1", "--", "--text", "x"});
  ASSERT_TRUE(dashes.status);
  EXPECT_EQ(dashes.number, 1);
  EXPECT_EQ(dashes.rest, (std::vector<std::string>{"--text", "x"}));

  // A lone "-" is an ordinary argument: it ends the flags but, unlike "--", stays in the rest.
  const Parsed lone = ParseSample({"-", "--text", "x"});
  ASSERT_TRUE(lone.status);
  EXPECT_EQ(lone.rest, (std::vector<std::string>{"-", "--text", "x"}));

  // A value is taken as the next argument even when it looks like a flag.
  const Parsed value = ParseSample({"--text", "--number", "x"});
  ASSERT_TRUE(value.status);
  EXPECT_EQ(value.text, "--number");
  EXPECT_EQ(value.rest, (std::vector<std::string>{"x"}));
}

// A switch takes no next argument, and takes a value only after "=".
TEST(FlagSetTest, SwitchesTakeNoNextArgument) {
  struct Case {
    std::vector<std::string> arguments;
    bool want;
    std::vector<std::string> rest;
  };
  // In the last case the switch follows a plain argument, so it is never parsed and migrate keeps
  // its default of false.
  const Case cases[] = {
      {{"--migrate", "story.json"}, true, {"story.json"}},
      {{"-migrate=false", "story.json"}, false, {"story.json"}},
      {{"--migrate=1"}, true, {}},
      {{"story.json", "--migrate"}, false, {"story.json", "--migrate"}},
  };
  for (const Case& test : cases) {
    std::ostringstream output;
    FlagSet flags("sample", output);
    bool migrate = false;
    flags.BoolVar(&migrate, "migrate", false, "rewrite the responses");
    ASSERT_TRUE(flags.Parse(test.arguments));
    EXPECT_EQ(migrate, test.want);
    EXPECT_EQ(flags.Args(), test.rest);
  }
  // A rejected value prints the problem first and then the listing, which shows no type after a
  // switch's name and omits its false default.
  std::ostringstream output;
  FlagSet flags("sample", output);
  bool migrate = false;
  flags.BoolVar(&migrate, "migrate", false, "rewrite the responses");
  EXPECT_FALSE(flags.Parse(std::vector<std::string>{"--migrate=yes"}));
  EXPECT_EQ(output.str(),
            "invalid value \"yes\" for flag -migrate: parse error\n"
            "Usage of sample:\n"
            "  -migrate\n"
            "    \trewrite the responses\n");
}

// Sorted by name, although ParseSample registers text, number and item in that order. Only number
// has a default worth showing.
constexpr std::string_view kSampleListing =
    "Usage of sample:\n"
    "  -item value\n"
    "    \tan item; repeatable\n"
    "  -number int\n"
    "    \ta number (default 42)\n"
    "  -text string\n"
    "    \ta text\n";

// "--text" fails because nothing follows it, while "--number=" does carry a value, an empty one,
// and so fails in the integer parser. The "item" message shows that a value's own error text is
// passed through and that the tab is quoted as an escape.
TEST(FlagSetTest, ProblemsPrintTheLineAndTheListing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string want;
  };
  const Case cases[] = {
      {{"--colour", "x"}, "flag provided but not defined: -colour"},
      {{"--text"}, "flag needs an argument: -text"},
      {{"---text", "x"}, "bad flag syntax: ---text"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--number", "ten"}, "invalid value \"ten\" for flag -number: parse error"},
      {{"--number="}, "invalid value \"\" for flag -number: parse error"},
      {{"--number", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -number: value out of range"},
      {{"--item", " \t"}, "invalid value \" \\t\" for flag -item: episode address cannot be empty"},
  };
  for (const auto& test : cases) {
    const Parsed parsed = ParseSample(test.arguments);
    ASSERT_FALSE(parsed.status) << test.want;
    EXPECT_EQ(parsed.status.error().message(), test.want);
    // The printed line and the returned message are the same text, since Failure produces both.
    EXPECT_EQ(parsed.output, test.want + "\n" + std::string(kSampleListing));
  }
}

TEST(FlagSetTest, HelpPrintsOnlyTheListing) {
  // In "-help=1" the value is split off before the lookup and then ignored.
  for (const std::string help : {"-h", "--h", "-help", "--help", "-help=1"}) {
    const Parsed parsed = ParseSample({help, "file"});
    ASSERT_FALSE(parsed.status) << help;
    EXPECT_TRUE(IsHelpRequested(parsed.status.error())) << help;
    EXPECT_EQ(parsed.status.error().message(), "flag: help requested");
    // No message line comes first, because a help request does not go through Failure.
    EXPECT_EQ(parsed.output, kSampleListing) << help;
  }
}

TEST(FlagSetTest, DefaultsShownOnlyWhenNotZero) {
  std::ostringstream output;
  FlagSet flags("x", output);
  std::string quoted;
  std::int64_t zero = 0;
  flags.StringVar(&quoted, "dsc", "my \"dsc\"", "compiler");
  flags.Int64Var(&zero, "seed", 0, "seed");
  // Prints the flags without the "Usage of" heading, so the set's name does not appear. The quotes
  // inside the string default come out escaped, and the zero seed shows no default.
  flags.PrintDefaults();
  EXPECT_EQ(output.str(),
            "  -dsc string\n    \tcompiler (default \"my \\\"dsc\\\"\")\n"
            "  -seed int\n    \tseed\n");
}

}  // namespace
}  // namespace talewick

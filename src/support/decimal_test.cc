/*
 * Runs ParseSignedDecimal over one table and checks either the number or the kind of error. Each
 * row gives a text, the two policies and the outcome, and a single loop takes the rows in order. A
 * row is independent of the others, so a new case needs only a new row.
 */
#include "support/decimal.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "gtest/gtest.h"

namespace support {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(ParseSignedDecimalTest, SignAndOverflowPolicies) {
  struct Case {
    std::string_view text;
    Sign sign;
    Overflow overflow;
    std::optional<std::int64_t> value;  // empty: the error below
    // Rows that end in std::nullopt alone expect a syntax error, so only the out-of-range rows
    // name one. When value is set, this field is not read.
    DecimalError error = DecimalError::kSyntax;
  };
  constexpr auto kFail = Overflow::kFail;
  constexpr auto kClamp = Overflow::kClamp;
  constexpr auto kOptional = Sign::kOptional;
  constexpr auto kRequired = Sign::kRequired;
  // Each bound stands beside its neighbour: 9223372036854775807 parses and 9223372036854775808
  // fails or clamps, while -9223372036854775808 parses and -9223372036854775809 fails.
  const Case cases[] = {
      {"0", kOptional, kFail, 0},
      {"42", kOptional, kFail, 42},
      {"+42", kOptional, kFail, 42},
      {"-42", kOptional, kFail, -42},
      {"-0", kOptional, kFail, 0},
      {"007", kOptional, kFail, 7},
      {"9223372036854775807", kOptional, kFail, kMax},
      {"-9223372036854775808", kOptional, kFail, kMin},
      {"9223372036854775808", kOptional, kFail, std::nullopt, DecimalError::kOutOfRange},
      {"-9223372036854775809", kOptional, kFail, std::nullopt, DecimalError::kOutOfRange},
      {"99999999999999999999", kOptional, kFail, std::nullopt, DecimalError::kOutOfRange},
      {"9223372036854775808", kOptional, kClamp, kMax},
      {"+99999999999999999999", kOptional, kClamp, kMax},
      {"-99999999999999999999", kOptional, kClamp, kMin},
      {"-9223372036854775808", kOptional, kClamp, kMin},
      {"42", kRequired, kFail, std::nullopt},
      {"+42", kRequired, kFail, 42},
      {"-42", kRequired, kFail, -42},
      {"", kOptional, kFail, std::nullopt},
      {"+", kOptional, kFail, std::nullopt},
      {"-", kRequired, kFail, std::nullopt},
      {"+-1", kOptional, kFail, std::nullopt},
      {"--1", kOptional, kFail, std::nullopt},
      {" 1", kOptional, kFail, std::nullopt},
      {"1 ", kOptional, kFail, std::nullopt},
      {"1.0", kOptional, kFail, std::nullopt},
      {"0x10", kOptional, kFail, std::nullopt},
      {"1_000", kOptional, kFail, std::nullopt},
      {"\xd9\xa3", kOptional, kFail, std::nullopt},  // ARABIC-INDIC DIGIT THREE
      // A bad character after an overflow is still a syntax error.
      {"99999999999999999999x", kOptional, kFail, std::nullopt},
      {"99999999999999999999x", kOptional, kClamp, std::nullopt},
  };
  for (const Case& test : cases) {
    // Scoped enums have no stream output of their own, so the trace prints numbers: sign 1 is
    // kRequired, overflow 1 is kClamp.
    SCOPED_TRACE(testing::Message() << '"' << test.text << "\" sign " << static_cast<int>(test.sign)
                                    << " overflow " << static_cast<int>(test.overflow));
    const auto parsed = ParseSignedDecimal(test.text, test.sign, test.overflow);
    if (test.value) {
      // ASSERT ends the whole test at the first row that fails here, because the next line may
      // dereference parsed only when it holds a value.
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(*parsed, *test.value);
    } else {
      // The streamed *parsed is evaluated only when the assertion fails, which is just when there
      // is a value to print.
      ASSERT_FALSE(parsed.has_value()) << *parsed;
      EXPECT_EQ(parsed.error(), test.error);
    }
  }
}

}  // namespace
}  // namespace support

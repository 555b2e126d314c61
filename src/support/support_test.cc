/*
 * Checks the text helpers of the support library against fixed tables and small generated inputs:
 * UTF-8 decoding, quoting, character classes and case mapping, byte counting, trimming and
 * splitting, in-place copying, and error wrapping. The tests share no state, so their order does
 * not matter. Loops use EXPECT checks, so one failing row does not hide the later ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/quote.h"
#include "support/result.h"
#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace support {
namespace {

TEST(Utf8Test, EveryInvalidByteBecomesOneReplacementCharacter) {
  struct Case {
    std::string input;
    std::u32string want;
  };
  // An invalid sequence costs one U+FFFD per byte, because the decoder steps over a single byte
  // and tries again: E2 82 lacks its third byte, so E2 fails, and then 82 fails as a lead byte.
  const Case cases[] = {
      {"abc", U"abc"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xE4\xB8\xAD", U"\u4E2D"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\x80", U"\uFFFD"},                                // stray continuation byte
      {"\xE2\x82", U"\uFFFD\uFFFD"},                      // truncated sequence
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"a\xFFz", U"a\uFFFDz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.input), c.want) << Quote(c.input);
    // Encoding the expected code points again ties SanitizeUtf8 to DecodeUtf8: for the last row
    // the result is a, then EF BF BD, then z.
    std::string want_sanitized;
    for (char32_t code_point : c.want) AppendUtf8(want_sanitized, code_point);
    EXPECT_EQ(SanitizeUtf8(c.input), want_sanitized);
  }
}

TEST(QuoteTest, EscapesLikeMessagesExpect) {
  struct Case {
    std::string input;
    std::string want;
  };
  // Control bytes without a short form and bytes that are not UTF-8 become x escapes with two
  // digits. Valid but unprintable characters become u escapes with four digits or U escapes with
  // eight, while printable ones such as U+4E2D stay.
  const Case cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"tab\there\nnl", "\"tab\\there\\nnl\""},
      {"\x01\x7f", "\"\\x01\\x7f\""},
      {"\xFF", "\"\\xff\""},
      {"\u4E2D\u6587", "\"\u4E2D\u6587\""},
      {"\u00AD", "\"\\u00ad\""},
      {"\u3000", "\"\\u3000\""},
      {"\U000E0001", "\"\\U000e0001\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.input), c.want) << c.input;
}

TEST(UnicodeTest, ClassesAndCaseMapping) {
  EXPECT_TRUE(IsLetter(U'\u00AA'));
  EXPECT_TRUE(IsLetter(U'\u4E2D'));
  // The multiplication sign sits among the Latin-1 letters but is a symbol.
  EXPECT_FALSE(IsLetter(U'\u00D7'));
  EXPECT_FALSE(IsLetter(U'\u3001'));
  EXPECT_TRUE(IsDecimalDigit(U'\u0663'));  // Arabic-Indic three
  // Superscript two is a number of category No, not a decimal digit.
  EXPECT_FALSE(IsDecimalDigit(U'\u00B2'));
  // The mapping is one code point to one, so U+00DF stays instead of growing to SS.
  EXPECT_EQ(ToUpper("stra\u00DFe \u00E9t\u00E9"), "STRA\u00DFE \u00C9T\u00C9");
  EXPECT_EQ(ToLower("\u00C9MILIE"), "\u00E9milie");
  EXPECT_TRUE(EqualFold("Episodes", "EPISODES"));
  EXPECT_TRUE(EqualFold("\u00E9t\u00E9", "\u00C9T\u00C9"));
  EXPECT_FALSE(EqualFold("steps", "step"));
}

TEST(StringsTest, CountByteCountsAcrossWholeBlocksAndTheRest) {
  // Lengths around the counter's block of 255 bytes, and a block made only
  // of the byte, whose count fills the block's counter.
  for (const std::size_t length : {0u, 1u, 254u, 255u, 256u, 510u, 1000u, 4099u}) {
    std::string text;
    std::size_t expected = 0;
    for (std::size_t at = 0; at < length; ++at) {
      // Feeds land at 0, 3, 10, 11, 17, 22 and so on. Neither 7 nor 11 divides 255, so their
      // offsets shift from one block to the next.
      const bool feed = at % 7 == 3 || at % 11 == 0;
      text += feed ? '\n' : static_cast<char>('a' + at % 26);
      expected += feed ? 1 : 0;
    }
    EXPECT_EQ(CountByte(text, '\n'), expected) << length;
    // A feed can take the place of a z, as at position 129, so the expected count is taken from
    // the finished text.
    EXPECT_EQ(CountByte(text, 'z'),
              static_cast<std::size_t>(std::count(text.begin(), text.end(), 'z')))
        << length;
  }
  // 600 is two full blocks and 90 bytes more, every byte a match.
  const std::string feeds(600, '\n');
  EXPECT_EQ(CountByte(feeds, '\n'), 600u);
  EXPECT_EQ(CountByte(feeds, '\xff'), 0u);
  EXPECT_EQ(CountByte(std::string(300, '\xff'), '\xff'), 300u);
}

TEST(StringsTest, TrimSpaceUsesUnicodeWhiteSpace) {
  EXPECT_EQ(TrimSpace(" \t\u00A0 a b \u3000\r\n"), "a b");
  // A lone invalid byte is not white space and is kept as it is, not turned into U+FFFD.
  EXPECT_EQ(TrimSpace("\xFF "), "\xFF");
  EXPECT_EQ(Cat("line ", 3, " col ", std::int64_t{-4}, ": ", std::string("x")), "line 3 col -4: x");
  // Split keeps the empty piece between two separators, whereas Fields below treats a run of white
  // space as one gap.
  EXPECT_EQ(Split("a,,b", ","), (std::vector<std::string_view>{"a", "", "b"}));
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(Fields("  reroll \u3000 2\t\xFF "), (Words{"reroll", "2", "\xFF"}));
  EXPECT_EQ(Fields(" \u00A0 "), Words{});
  // The limit ends the list after three words and drops the rest of the text.
  EXPECT_EQ(Fields("@option a brave \"x y\"", 3), (Words{"@option", "a", "brave"}));
  EXPECT_EQ(Fields("one two", 5), (Words{"one", "two"}));
}

TEST(StringsTest, SetTextCopiesEveryLengthAndReplacesWhatWasThere) {
  // Every length around the word sizes the short copy switches at, and
  // longer texts, into an empty string and over a longer and a shorter one.
  const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (std::size_t size = 0; size + 1 < source.size(); ++size) {
    // Odd sizes start one byte into the source, so the copy also meets a differently aligned
    // start. The loop bound keeps the range inside the 36 characters, so substr does not shorten
    // it.
    const std::string_view text = std::string_view(source).substr(size % 2, size);
    for (const std::string& before : {std::string(), std::string(40, '#'), std::string("xy")}) {
      std::string out = before;
      SetText(out, text);
      EXPECT_EQ(out, text) << size << " over " << before.size();
      // When a text of 40 characters shrinks, the terminator has to move to the new end as well.
      EXPECT_EQ(out.c_str()[out.size()], '\0');
    }
  }
}

TEST(ErrorTest, WrappingKeepsIdentity) {
  const Error inner("input closed before the story ended", ErrorId::kInputClosed);
  const Error outer = inner.Wrap("session replay");
  EXPECT_EQ(outer.message(), "session replay: input closed before the story ended");
  EXPECT_TRUE(outer.Is(ErrorId::kInputClosed));
  // An error built without an id must not match a specific one.
  EXPECT_FALSE(Error("other").Is(ErrorId::kInputClosed));
}

}  // namespace
}  // namespace support

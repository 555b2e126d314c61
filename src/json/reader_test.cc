/*
 * Exercises the JSON tree by parsing small literal texts and checking what Value reads back, from
 * member order and number conversions to refused input. Most tests go through MustParse and hold
 * the returned pointer in a local, because a Value is only a view and reads from a Document that
 * must still be alive. Where a refusal or a choice of Trailing is under test, Document::Parse or
 * ParseOwned is called directly and its result inspected.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

namespace json {
namespace {

// A failed parse is recorded with the parser's message and yields null. The text may be a
// temporary, since Parse copies it into the document.
DocumentPtr MustParse(std::string_view text) {
  auto parsed = Document::Parse(text);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message());
  return parsed ? *parsed : nullptr;
}

TEST(ReaderTest, KeepsMembersInOrderAndLastDuplicateWins) {
  auto document = MustParse(R"({"b": 1, "a": [true, null, "x"], "b": 2, "B": 3})");
  const Value root = document->Root();
  ASSERT_TRUE(root.IsObject());
  ASSERT_EQ(root.size(), 4u);
  EXPECT_EQ(root.KeyAt(0), "b");
  EXPECT_EQ(root.KeyAt(1), "a");
  EXPECT_EQ(root.Find("b")->NumberText(), "2");
  // "B": 3 comes later and also matches when case is ignored, so taking simply the last match
  // would give 3.
  EXPECT_EQ(root.FindFold("b")->NumberText(), "2");  // exact match preferred
  EXPECT_EQ(root.FindFold("A")->size(), 3u);
  EXPECT_FALSE(root.Find("c").has_value());
  const Value list = *root.Find("a");
  EXPECT_TRUE(list[0].AsBool());
  EXPECT_TRUE(list[1].IsNull());
  EXPECT_EQ(list[2].AsString(), "x");
  // The result is a default Value without a document, unlike list[1], which is a real null node.
  EXPECT_TRUE(list[7].IsNull());  // out of range reads as null
}

TEST(ReaderTest, NumbersKeepTheirTextAndTypedGettersCheck) {
  // Positions matter: the checks below address these elements by index, and texts lists the
  // expected spelling of each in the same order.
  auto document =
      MustParse(R"([7, -12, 1.50, 1e3, 2.0, 9223372036854775807, "7", 1E+2, -0, 0.1e-5, -1.0])");
  const Value root = document->Root();
  EXPECT_EQ(*root[0].GetInt(), 7);
  EXPECT_EQ(*root[1].GetInt(), -12);
  EXPECT_DOUBLE_EQ(*root[2].GetDouble(), 1.5);
  EXPECT_FALSE(root[2].GetInt().has_value());
  // 1e3 and 2.0 are whole in value, yet GetInt refuses them because the spelling decides, not the
  // value.
  EXPECT_FALSE(root[3].GetInt().has_value());
  EXPECT_DOUBLE_EQ(*root[3].GetDouble(), 1000);
  EXPECT_FALSE(root[4].GetInt().has_value());
  // 2^63 - 1, the largest value GetInt can return.
  EXPECT_EQ(*root[5].GetInt(), 9223372036854775807);
  EXPECT_EQ(root[6].GetInt().error().message(), "expected integer, got string");
  EXPECT_EQ(root[0].GetString().error().message(), "expected string, got number");
  const char* texts[] = {"7", "-12",  "1.50", "1e3",    "2.0", "9223372036854775807",
                         "",  "1E+2", "-0",   "0.1e-5", "-1.0"};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(root[i].NumberText(), texts[i]) << i;
    // Index 7 (1E+2) has an exponent and index 6 is a string, so neither counts; -0 at index 8
    // does.
    EXPECT_EQ(root[i].IsIntegerLiteral(), i == 0 || i == 1 || i == 5 || i == 8) << i;
  }
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived.
  EXPECT_TRUE(std::signbit(*root[8].GetDouble()));
}

// Every number the JSON grammar allows is read, whatever its size; only a
// conversion that cannot represent it fails, and only where it is asked for.
TEST(ReaderTest, NumbersOfAnySizeAreReadAndConvertedWhereUsed) {
  // "past" is 2^64, and "long" is 0.111... with 400 ones, which is 1/9 to double precision.
  auto document = MustParse(
      R"({"big": 123456789012345678901234567890, "huge": 1e400, "tiny": -1e-400,
          "past": 18446744073709551616, "long": 0.)" +
      std::string(400, '1') + R"(, "ignored": [-1E+999999999999999999999]})");
  const Value root = document->Root();
  EXPECT_EQ(root.Find("big")->NumberText(), "123456789012345678901234567890");
  EXPECT_EQ(*root.Find("big")->GetDouble(), 123456789012345678901234567890.0);
  EXPECT_EQ(root.Find("big")->GetInt().error().message(),
            "number 123456789012345678901234567890 overflows a 64-bit integer");
  EXPECT_EQ(root.Find("huge")->GetDouble().error().message(), "number 1e400 is out of range");
  // The exponent is what GetInt objects to here, so the message differs from the range error of
  // GetDouble.
  EXPECT_EQ(root.Find("huge")->GetInt().error().message(), "number 1e400 is not an integer");
  const double tiny = *root.Find("tiny")->GetDouble();
  EXPECT_EQ(tiny, 0.0);
  EXPECT_TRUE(std::signbit(tiny));
  EXPECT_FALSE(root.Find("past")->GetInt().has_value());
  EXPECT_NEAR(*root.Find("long")->GetDouble(), 1.0 / 9, 1e-15);
  EXPECT_EQ(root.Find("ignored")->size(), 1u);
  EXPECT_TRUE(IsWellFormed("[1e400, 123456789012345678901234567890]"));
}

TEST(ReaderTest, UnescapesStringsAndReplacesInvalidUtf8) {
  // The doubled backslashes reach the parser as JSON escapes, while \xFF is a raw byte that is not
  // valid UTF-8.
  auto document = MustParse("{\"t\\u00e9\": \"a\\u003cb\\n\xFF\"}");
  const Value root = document->Root();
  EXPECT_EQ(root.KeyAt(0), "t\u00e9");
  EXPECT_EQ(root.ValueAt(0).AsString(), "a<b\n\uFFFD");
}

TEST(ReaderTest, OwnedInputReadsAsACopiedOne) {
  const std::string cases[] = {
      "{\"t\\u00e9\": \"a\\u003cb\\n\xFF\", \"k\": [1.50, \"plain\", {\"x\\\"\": null}]}",
      " 42 ",
      "\"s\\t\"",
  };
  for (const std::string& text : cases) {
    auto copied = Document::Parse(text);
    // Moves from a fresh copy, so the case stays intact for the messages and for reuse below.
    auto owned = Document::ParseOwned(std::string(text));
    ASSERT_TRUE(copied.has_value()) << text;
    ASSERT_TRUE(owned.has_value()) << text;
    const Value left = (*owned)->Root();
    const Value right = (*copied)->Root();
    EXPECT_EQ(left.type(), right.type());
    EXPECT_EQ(left.NumberText(), right.NumberText());
    EXPECT_EQ(left.AsString(), right.AsString());
    ASSERT_EQ(left.size(), right.size());
    // Scalar roots have size 0 and skip this loop; their text was compared above. Only one level
    // is compared, so nested values get their own checks after the loop.
    for (std::size_t i = 0; i < left.size(); ++i) {
      EXPECT_EQ(left.KeyAt(i), right.KeyAt(i));
      EXPECT_EQ(left.ValueAt(i).AsString(), right.ValueAt(i).AsString());
      EXPECT_EQ(left.ValueAt(i).size(), right.ValueAt(i).size());
    }
  }
  auto kept = Document::ParseOwned(std::string(cases[0]));
  ASSERT_TRUE(kept.has_value());
  const Value object = (*kept)->Root();
  EXPECT_EQ(object.KeyAt(0), "t\u00e9");
  EXPECT_EQ(object.ValueAt(0).AsString(), "a<b\n\uFFFD");
  EXPECT_EQ(object.ValueAt(1)[1].AsString(), "plain");
  EXPECT_EQ(object.ValueAt(1)[2].KeyAt(0), "x\"");
  EXPECT_FALSE(Document::ParseOwned(std::string("{} {}")).has_value());
  auto ignored =
      Document::ParseOwned(std::string("{\"a\":1} trailing"), Document::Trailing::kIgnore);
  ASSERT_TRUE(ignored.has_value());
  EXPECT_EQ((*ignored)->Root().size(), 1u);
}

TEST(ReaderTest, ScalarRootsAndTrailingText) {
  EXPECT_TRUE(MustParse("null")->Root().IsNull());
  // The temporary document lives until the end of the full expression, which covers the comparison
  // of the view.
  EXPECT_EQ(MustParse(" 42 ")->Root().NumberText(), "42");
  EXPECT_EQ(MustParse("\"s\"")->Root().AsString(), "s");
  EXPECT_FALSE(Document::Parse("{} {}").has_value());
  auto ignored = Document::Parse("{\"a\":1} trailing", Document::Trailing::kIgnore);
  ASSERT_TRUE(ignored.has_value());
  EXPECT_EQ((*ignored)->Root().size(), 1u);
}

TEST(ReaderTest, RejectsMalformedDocuments) {
  const char* cases[] = {
      "",           "{",      "[1,]",         "{\"a\" 1}", "[1 2]", "{\"a\":1,}",
      "nul",        "tru",    "[\"unclosed]", "01",        "1.",    "-",
      "{a:1}",      "[1]]",   "'x'",          "\"\\q\"",   "[NaN]", "{\"a\":}",
      "-01",        "1e",     "1e+",          ".5",        "+1",    "1.e5",
      "[0x1]",      "[1..2]", "--1",          "[1e400x]",  "[-]",   "{\"a\":1e}",
      "[Infinity]",
  };
  // Parse and IsWellFormed must agree on every case.
  for (const char* text : cases) {
    EXPECT_FALSE(Document::Parse(text).has_value()) << text;
    EXPECT_FALSE(IsWellFormed(text)) << text;
  }
  EXPECT_TRUE(IsWellFormed(" [1, {\"a\": [null]}] \n"));
}

TEST(ReaderTest, DeepNestingIsAnErrorNotACrash) {
  const std::string within(kMaxDepth, '[');
  EXPECT_TRUE(Document::Parse(within + std::string(kMaxDepth, ']')).has_value());
  // One level past the limit, then far beyond it. The brackets balance, so depth is the only
  // reason to refuse.
  for (std::size_t depth : {kMaxDepth + 1, std::size_t{100000}}) {
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    auto parsed = Document::Parse(deep);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().message().find("nested"), std::string::npos)
        << parsed.error().message();
  }
  // The same limit reached through member values instead of array elements. This relies on
  // kMaxDepth being below 5000; a higher limit would let the document parse and fail the test.
  const std::string objects = [] {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "{\"a\":";
    text += "1";
    for (int i = 0; i < 5000; ++i) text += "}";
    return text;
  }();
  EXPECT_FALSE(Document::Parse(objects).has_value());
}

}  // namespace
}  // namespace json

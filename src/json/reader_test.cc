#include "json/reader.h"

#include <gtest/gtest.h>

#include <string>

namespace json {
namespace {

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
  EXPECT_EQ(root.FindFold("b")->NumberText(), "2");  // exact match preferred
  EXPECT_EQ(root.FindFold("A")->size(), 3u);
  EXPECT_FALSE(root.Find("c").has_value());
  const Value list = *root.Find("a");
  EXPECT_TRUE(list[0].AsBool());
  EXPECT_TRUE(list[1].IsNull());
  EXPECT_EQ(list[2].AsString(), "x");
  EXPECT_TRUE(list[7].IsNull());  // out of range reads as null
}

TEST(ReaderTest, NumbersKeepTheirTextAndTypedGettersCheck) {
  auto document = MustParse(R"([7, -12, 1.50, 1e3, 2.0, 18446744073709551615, "7"])");
  const Value root = document->Root();
  EXPECT_EQ(*root[0].GetInt(), 7);
  EXPECT_EQ(*root[1].GetInt(), -12);
  EXPECT_EQ(root[2].NumberText(), "1.5");
  EXPECT_DOUBLE_EQ(*root[2].GetDouble(), 1.5);
  EXPECT_FALSE(root[2].GetInt().has_value());
  EXPECT_FALSE(root[3].GetInt().has_value());
  EXPECT_DOUBLE_EQ(*root[3].GetDouble(), 1000);
  EXPECT_FALSE(root[4].GetInt().has_value());
  EXPECT_FALSE(root[5].GetInt().has_value());
  EXPECT_EQ(root[6].GetInt().error().message(), "expected integer, got string");
  EXPECT_EQ(root[0].GetString().error().message(), "expected string, got number");
}

TEST(ReaderTest, IntegersBeyondSixtyFourBitsAreAClearError) {
  auto parsed = Document::Parse("[99999999999999999999]");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message().rfind("json: ", 0), 0u) << parsed.error().message();
}

TEST(ReaderTest, UnescapesStringsAndReplacesInvalidUtf8) {
  auto document = MustParse("{\"t\\u00e9\": \"a\\u003cb\\n\xFF\"}");
  const Value root = document->Root();
  EXPECT_EQ(root.KeyAt(0), "t\u00e9");
  EXPECT_EQ(root.ValueAt(0).AsString(), "a<b\n\uFFFD");
}

TEST(ReaderTest, ScalarRootsAndTrailingText) {
  EXPECT_TRUE(MustParse("null")->Root().IsNull());
  EXPECT_EQ(MustParse(" 42 ")->Root().NumberText(), "42");
  EXPECT_EQ(MustParse("\"s\"")->Root().AsString(), "s");
  EXPECT_FALSE(Document::Parse("{} {}").has_value());
  auto ignored = Document::Parse("{\"a\":1} trailing", Document::Trailing::kIgnore);
  ASSERT_TRUE(ignored.has_value());
  EXPECT_EQ((*ignored)->Root().size(), 1u);
}

TEST(ReaderTest, RejectsMalformedDocuments) {
  const char* cases[] = {
      "",   "{",  "[1,]", "{\"a\" 1}", "[1 2]", "{\"a\":1,}", "nul",     "tru",   "[\"unclosed]",
      "01", "1.", "-",    "{a:1}",     "[1]]",  "'x'",        "\"\\q\"", "[NaN]", "{\"a\":}",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(Document::Parse(text).has_value()) << text;
    EXPECT_FALSE(IsWellFormed(text)) << text;
  }
  EXPECT_TRUE(IsWellFormed(" [1, {\"a\": [null]}] \n"));
}

TEST(ReaderTest, DeepNestingIsAnErrorNotACrash) {
  const std::string within(kMaxDepth, '[');
  EXPECT_TRUE(Document::Parse(within + std::string(kMaxDepth, ']')).has_value());
  for (std::size_t depth : {kMaxDepth + 1, std::size_t{100000}}) {
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    auto parsed = Document::Parse(deep);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().message().find("nested"), std::string::npos)
        << parsed.error().message();
  }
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

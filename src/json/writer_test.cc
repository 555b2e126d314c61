#include "json/writer.h"

#include <gtest/gtest.h>

namespace json {
namespace {

TEST(WriterTest, LayoutWithTwoSpacesAndEmptyContainers) {
  Writer writer;
  writer.BeginObject();
  writer.Key("a");
  writer.BeginArray();
  writer.Int(1);
  writer.BeginObject();
  writer.EndObject();
  writer.BeginArray();
  writer.EndArray();
  writer.EndArray();
  writer.Key("b");
  writer.Null();
  writer.Key("c");
  writer.Bool(false);
  writer.Key("d");
  writer.Int(-42);
  writer.EndObject();
  EXPECT_EQ(writer.str(),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"b\": null,\n"
            "  \"c\": false,\n"
            "  \"d\": -42\n"
            "}");
}

TEST(WriterTest, StringEscapes) {
  struct Case {
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"<a & b>", "\"\\u003ca \\u0026 b\\u003e\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""},
      {"bad\xFFz", "\"bad\\ufffdz\""},
      {"caf\u00e9 \u4e2d \U0001F600", "\"caf\u00e9 \u4e2d \U0001F600\""},
      {"\x7f", "\"\x7f\""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendQuoted(out, c.input);
    EXPECT_EQ(out, c.want);
  }
}

TEST(WriterTest, RewritesAParsedValueUnchanged) {
  const std::string text =
      "{\n  \"z\": [\n    1.5,\n    \"\\u003c\"\n  ],\n  \"a\": {},\n  \"m\": {\n    \"k\": true\n "
      " }\n}";
  auto document = Document::Parse(text);
  ASSERT_TRUE(document.has_value());
  Writer writer;
  writer.Write((*document)->Root());
  EXPECT_EQ(writer.str(), text);
}

}  // namespace
}  // namespace json

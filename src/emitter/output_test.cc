#include "emitter/output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json/writer.h"

namespace emitter {
namespace {

// Texts around every rule of the string escapes: ASCII that is escaped or
// not, valid and invalid UTF-8, and the two line separators.
const std::vector<std::string> kTexts = {
    "",
    "plain",
    "\"",
    "\\",
    "\n",
    "\r\t\b\f",
    "\x01",
    "\x1f",
    " ",
    "\x7f",
    "<",
    ">",
    "&",
    "\xc3\xa9",          // é
    "\xf0\x9f\x98\x80",  // a four-byte character
    "\xe2\x80\xa8",      // U+2028
    "\xe2\x80\xa9",      // U+2029
    "\xe2\x80\xaa",      // U+202A, written as itself
    "\xff",
    "\xc3",              // truncated
    "\xed\xa0\x80",      // a surrogate
    "\xe0\x80\x80",      // overlong
    "\xf4\x90\x80\x80",  // above U+10FFFF
};

// Writes the same calls to both writers and compares the bytes.
struct Pair {
  Output output;
  json::Writer writer;

  void BeginObject() {
    output.BeginObject();
    writer.BeginObject();
  }
  void EndObject() {
    output.EndObject();
    writer.EndObject();
  }
  void BeginArray() {
    output.BeginArray();
    writer.BeginArray();
  }
  void EndArray() {
    output.EndArray();
    writer.EndArray();
  }
  void Key(std::string_view key) {
    output.Key(key);
    writer.Key(key);
  }
  void String(std::string_view value) {
    output.String(value);
    writer.String(value);
  }
  void Member(std::string_view key, std::string_view value) {
    output.Member(key, value);
    writer.Key(key);
    writer.String(value);
  }
  void Int(std::int64_t value) {
    output.Int(value);
    writer.Int(value);
  }
  void Null() {
    output.Null();
    writer.Null();
  }
  void Check() { EXPECT_EQ(output.Take(), writer.Take()); }
};

TEST(OutputTest, StringsMatchTheWriterAtEveryOffset) {
  // Padding moves the special bytes across the sixteen-byte blocks that
  // the scan reads at once, and into the tail it reads byte by byte.
  for (const std::string& text : kTexts) {
    for (std::size_t padding = 0; padding <= 40; ++padding) {
      const std::string before = std::string(padding, 'x') + text;
      const std::string after = text + std::string(padding, 'y');
      SCOPED_TRACE(testing::PrintToString(before));
      Pair pair;
      pair.BeginObject();
      pair.Member("a", before);
      pair.Member("b", after);
      pair.Key("c");
      pair.BeginArray();
      pair.String(before);
      pair.String(after);
      pair.EndArray();
      pair.EndObject();
      pair.Check();
    }
  }
}

TEST(OutputTest, LayoutMatchesTheWriter) {
  Pair pair;
  pair.BeginObject();
  pair.Key("empty_object");
  pair.BeginObject();
  pair.EndObject();
  pair.Key("empty_array");
  pair.BeginArray();
  pair.EndArray();
  pair.Key("numbers");
  pair.BeginArray();
  for (const std::int64_t value :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1234567},
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    pair.Int(value);
  }
  pair.Null();
  pair.BeginArray();
  pair.BeginObject();
  pair.EndObject();
  pair.EndArray();
  pair.EndArray();
  // Deeper than the indentation written in one copy.
  pair.Key("deep");
  for (int level = 0; level < 40; ++level) {
    pair.BeginArray();
    pair.String("x");
    pair.BeginObject();
    pair.Member("k", "v");
    pair.Key("n");
  }
  pair.Null();
  for (int level = 0; level < 40; ++level) {
    pair.EndObject();
    pair.EndArray();
  }
  pair.Member("z", "last");
  pair.EndObject();
  pair.Check();

  // Values at the top level, outside any container.
  for (const std::string& text : kTexts) {
    Pair top;
    top.String(text);
    top.Check();
  }
  Pair number;
  number.Int(-42);
  number.Check();
  Pair null;
  null.Null();
  null.Check();
}

TEST(OutputTest, StepIdsPadToFourDigits) {
  struct Case {
    std::int64_t number;
    std::string want;
  };
  const Case cases[] = {
      {1, "0001_nar"},      {42, "0042_nar"},         {9999, "9999_nar"},
      {10000, "10000_nar"}, {1234567, "1234567_nar"},
  };
  for (const Case& c : cases) {
    Output output;
    output.BeginObject();
    output.IdMember("id", c.number, "nar");
    output.EndObject();
    EXPECT_EQ(output.Take(), "{\n  \"id\": \"" + c.want + "\"\n}");
  }
}

}  // namespace
}  // namespace emitter

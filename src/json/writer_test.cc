#include "json/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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
    "!#$%'=?[]^|~",      // next to the escaped bytes, written as themselves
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

std::string quotedText(std::string_view text) {
  std::string out;
  AppendQuoted(out, text);
  return out;
}

TEST(WriterTest, KeysAndStringsQuoteLikeAppendQuotedAtEveryOffset) {
  // Padding moves the bytes that need escapes across the sixteen- and eight-byte
  // blocks that the fast paths scan at once, and into the tail it reads
  // byte by byte.
  for (const std::string& text : kTexts) {
    for (std::size_t padding = 0; padding <= 40; ++padding) {
      const std::string before = std::string(padding, 'x') + text;
      const std::string after = text + std::string(padding, 'y');
      SCOPED_TRACE(testing::PrintToString(before));
      Writer writer;
      writer.BeginObject();
      writer.StringMember("a", before);
      writer.StringMember(after, "b");
      writer.Key(before);
      writer.BeginArray();
      writer.String(before);
      writer.String(after);
      writer.EndArray();
      writer.IdMember(after, 7, "nar");
      writer.EndObject();
      EXPECT_EQ(writer.Take(), "{\n  \"a\": " + quotedText(before) + ",\n  " + quotedText(after) +
                                   ": \"b\",\n  " + quotedText(before) + ": [\n    " +
                                   quotedText(before) + ",\n    " + quotedText(after) +
                                   "\n  ],\n  " + quotedText(after) + ": \"0007_nar\"\n}");
    }
  }
}

TEST(WriterTest, EveryByteAtEveryPlaceQuotesLikeAppendQuoted) {
  // Each byte value, alone in plain text of each length up to past two
  // sixteen-byte blocks, at the start, the middle and the end: the scans
  // read short texts and tails as overlapping words and blocks.
  for (std::size_t length = 1; length <= 40; ++length) {
    for (int value = 0; value < 256; ++value) {
      for (const std::size_t place : {std::size_t{0}, length / 2, length - 1}) {
        std::string text(length, 'q');
        text[place] = static_cast<char>(value);
        Writer writer;
        writer.String(text);
        ASSERT_EQ(writer.Take(), quotedText(text))
            << "byte " << value << " at " << place << " of " << length;
      }
    }
  }
}

TEST(WriterTest, LongTextsQuoteLikeTheirPiecesJoined) {
  // A text far longer than the runs AppendQuoted writes at once, with runes
  // of every width and escapes, shifted so that a rune straddles the end of
  // a run at each place it can.
  const std::string piece = "a\xe2\x82\xac<\xff\xf0\x9f\x98\x80\n\xe2\x80\xa8";
  const std::string quoted_piece = quotedText(piece);
  const std::string inner = quoted_piece.substr(1, quoted_piece.size() - 2);
  for (std::size_t padding = 0; padding < piece.size(); ++padding) {
    std::string text(padding, 'x');
    std::string want = "\"" + std::string(padding, 'x');
    for (int i = 0; i < 3000; ++i) {
      text += piece;
      want += inner;
    }
    want += '"';
    ASSERT_EQ(quotedText(text), want) << "padding " << padding;
  }
}

std::string readGolden(const std::string& name) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "testdata" / name,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WriterTest, LayoutMatchesTheGoldenFile) {
  Writer writer;
  writer.BeginObject();
  writer.Key("empty_object");
  writer.BeginObject();
  writer.EndObject();
  writer.Key("empty_array");
  writer.BeginArray();
  writer.EndArray();
  writer.Key("numbers");
  writer.BeginArray();
  for (const std::int64_t value :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1234567},
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    writer.Int(value);
  }
  writer.Null();
  writer.BeginArray();
  writer.BeginObject();
  writer.EndObject();
  writer.EndArray();
  writer.EndArray();
  // Deeper than the indentation written in one copy.
  writer.Key("deep");
  for (int level = 0; level < 40; ++level) {
    writer.BeginArray();
    writer.String("x");
    writer.BeginObject();
    writer.StringMember("k", "v");
    writer.Key("n");
  }
  writer.Null();
  for (int level = 0; level < 40; ++level) {
    writer.EndObject();
    writer.EndArray();
  }
  writer.StringMember("z", "last");
  writer.EndObject();
  EXPECT_EQ(writer.Take(), readGolden("layout.json"));
}

TEST(WriterTest, ValuesAtTheTopLevel) {
  for (const std::string& text : kTexts) {
    Writer writer;
    writer.String(text);
    EXPECT_EQ(writer.Take(), quotedText(text));
  }
  const auto one = [](auto write) {
    Writer writer;
    write(writer);
    return writer.Take();
  };
  EXPECT_EQ(one([](Writer& writer) { writer.Int(-42); }), "-42");
  EXPECT_EQ(one([](Writer& writer) { writer.Null(); }), "null");
  EXPECT_EQ(one([](Writer& writer) { writer.Bool(true); }), "true");
  EXPECT_EQ(one([](Writer& writer) { writer.NumberText("1.5e3"); }), "1.5e3");
}

TEST(WriterTest, TypedAndOptionalMembers) {
  Writer writer;
  writer.BeginObject();
  writer.IntMember("int", -7);
  writer.BoolMember("bool", false);
  writer.NullMember("null");
  writer.OptionalStringMember("absent_string", "");
  writer.OptionalStringMember("string", "s");
  writer.OptionalIntMember("absent_int", 0);
  writer.OptionalIntMember("count", 3);
  writer.OptionalTrueMember("absent_flag", false);
  writer.OptionalTrueMember("flag", true);
  writer.EndObject();
  EXPECT_EQ(writer.Take(),
            "{\n  \"int\": -7,\n  \"bool\": false,\n  \"null\": null,\n  \"string\": \"s\",\n"
            "  \"count\": 3,\n  \"flag\": true\n}");

  // Only optional members, all absent: the object stays empty.
  writer.BeginObject();
  writer.OptionalIntMember("n", 0);
  writer.EndObject();
  EXPECT_EQ(writer.Take(), "{}");
}

TEST(WriterTest, LiteralNamesThatNeedEscapesAreEscaped) {
  static_assert(Name("plain_name").plain());
  static_assert(!Name("a<b").plain());
  static_assert(!Name("caf\u00e9").plain());  // non-ASCII takes the checked path
  EXPECT_TRUE(Name(std::string("caf\u00e9")).plain());
  Writer writer;
  writer.BeginObject();
  writer.StringMember("a<b", "v");
  writer.IntMember("caf\u00e9", 1);
  writer.IdMember("q\"", 2, "nar");
  writer.EndObject();
  EXPECT_EQ(writer.Take(),
            "{\n  \"a\\u003cb\": \"v\",\n  \"caf\u00e9\": 1,\n  \"q\\\"\": \"0002_nar\"\n}");
}

TEST(WriterTest, StepIdsPadToFourDigits) {
  struct Case {
    std::int64_t number;
    std::string want;
  };
  const Case cases[] = {
      {1, "0001_nar"},
      {42, "0042_nar"},
      {9999, "9999_nar"},
      {10000, "10000_nar"},
      {1234567, "1234567_nar"},
      {0, "0000_nar"},
      {7, "0007_nar"},
      {10, "0010_nar"},
      {99, "0099_nar"},
      {100, "0100_nar"},
      {999, "0999_nar"},
      {1000, "1000_nar"},
      {99999, "99999_nar"},
      {100000, "100000_nar"},
      {999999, "999999_nar"},
      {9999999, "9999999_nar"},
      {10000000, "10000000_nar"},
      {99999999, "99999999_nar"},
      {100000000, "100000000_nar"},
      {9223372036854775807, "9223372036854775807_nar"},
  };
  for (const Case& c : cases) {
    Writer writer;
    writer.BeginObject();
    writer.IdMember("id", c.number, "nar");
    writer.EndObject();
    EXPECT_EQ(writer.Take(), "{\n  \"id\": \"" + c.want + "\"\n}");
  }
}

// Records each piece it takes, so that a test sees how the text was cut.
class PieceSink : public Sink {
 public:
  void Take(std::string& text) override {
    pieces.push_back(text);
    text.clear();
  }
  std::vector<std::string> pieces;
};

// Objects with members of every kind, plain and escaped, and a long string.
void writeSample(Writer& writer) {
  writer.BeginObject();
  writer.Key("list");
  writer.BeginArray();
  for (int i = 0; i < 300; ++i) {
    writer.BeginObject();
    writer.IdMember("id", i, "nar");
    writer.StringMember("text", std::string(static_cast<std::size_t>(i % 70), 'a' + i % 26));
    writer.StringMember("escaped", "<\"\n\xff");
    writer.IntMember("n", -i);
    writer.EndObject();
  }
  writer.EndArray();
  writer.StringMember("long", std::string(5000, 'z'));
  writer.EndObject();
}

TEST(WriterTest, StreamedTextIsTheWholeTextCutIntoPieces) {
  Writer whole;
  whole.IndentLevels(1);
  writeSample(whole);
  for (const std::size_t piece_bytes :
       {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{4096}, kStreamPieceBytes}) {
    SCOPED_TRACE(piece_bytes);
    PieceSink sink;
    Writer streamed;
    streamed.IndentLevels(1);
    streamed.StreamTo(sink, piece_bytes);
    writeSample(streamed);
    streamed.Flush();
    EXPECT_TRUE(streamed.str().empty()) << "nothing is held after the flush";
    std::string joined;
    for (const std::string& piece : sink.pieces) {
      EXPECT_FALSE(piece.empty());
      // A piece ends once it reaches the size, within one call's bytes.
      EXPECT_LT(piece.size(), piece_bytes + 5200);
      joined += piece;
    }
    EXPECT_EQ(joined, whole.str());
    if (piece_bytes < whole.str().size()) {
      EXPECT_GT(sink.pieces.size(), 1u);
    }
  }
}

TEST(WriterTest, StringSinkKeepsEveryPieceInOrder) {
  StringSink sink;
  Writer writer;
  writer.StreamTo(sink, 64);
  writeSample(writer);
  writer.Flush();
  Writer whole;
  writeSample(whole);
  EXPECT_EQ(sink.Text, whole.str());
}

// Members written apart by writers continuing inside the array, as a
// streamed compile writes its sections, make the same text as one writer;
// short ones join the pieces and long ones go on as they are.
TEST(WriterTest, TextWrittenApartJoinsInOrder) {
  auto element = [](Writer& writer, int number, std::size_t bytes) {
    writer.BeginObject();
    writer.IntMember("n", number);
    writer.StringMember("text", std::string(bytes, 'x'));
    writer.EndObject();
  };
  const std::size_t sizes[] = {3, 10, 500, 2, 1000, 40};
  Writer whole;
  whole.BeginArray();
  for (int k = 0; k < 6; ++k) element(whole, k, sizes[k]);
  whole.EndArray();

  PieceSink sink;
  Writer streamed;
  streamed.StreamTo(sink, 256);
  streamed.BeginArray();
  for (int k = 0; k < 6; ++k) {
    Writer apart;
    apart.ContinueInside(1, k > 0);
    element(apart, k, sizes[k]);
    std::string text = apart.Take();
    streamed.AppendWritten(text);
    EXPECT_TRUE(text.empty());
  }
  streamed.ContinueInside(1, true);
  streamed.EndArray();
  streamed.Flush();
  std::string joined;
  for (const std::string& piece : sink.pieces) joined += piece;
  EXPECT_EQ(joined, whole.str());
  // The two long members went on alone; the short ones were joined.
  EXPECT_LT(sink.pieces.size(), 6u);
}

// A writer copied or moved part way through a document goes on where the
// original stood, whether its text is short (held in the object itself) or
// long.
TEST(WriterTest, ACopiedOrMovedWriterGoesOnWhereItStood) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{5000}}) {
    auto begin = [&](Writer& writer) {
      writer.BeginObject();
      writer.StringMember("a", std::string(bytes, 'x'));
    };
    auto finish = [](Writer& writer) {
      writer.IntMember("b", 2);
      writer.EndObject();
      return writer.Take();
    };
    Writer whole;
    begin(whole);
    const std::string expected = finish(whole);

    Writer original;
    begin(original);
    Writer copied(original);
    Writer assigned;
    assigned = original;
    Writer moved(std::move(original));
    EXPECT_EQ(finish(copied), expected) << bytes;
    EXPECT_EQ(finish(assigned), expected) << bytes;
    EXPECT_EQ(finish(moved), expected) << bytes;
  }
}

}  // namespace
}  // namespace json

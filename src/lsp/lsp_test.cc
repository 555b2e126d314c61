#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lsp/chance.h"
#include "lsp/framing.h"
#include "lsp/position.h"
#include "lsp/uri.h"

namespace lsp {
namespace {

TEST(FramingTest, ReadsMessagesAndSkipsPastMalformedHeaders) {
  std::istringstream in(
      "Content-Length: 2\r\n\r\n{}"
      "Content-Type: application/json\r\n\r\n"            // no length
      "Content-Length: twelve\r\n\r\n"                    // not a number
      "content-length: 4\r\nContent-Type: x\r\n\r\nnull"  // names ignore case
      "Content-Length: 10\r\n\r\n{}");                    // ends inside the body
  Frame frame = ReadFrame(in);
  EXPECT_EQ(frame.Kind, FrameKind::kMessage);
  EXPECT_EQ(frame.Body, "{}");
  frame = ReadFrame(in);
  EXPECT_EQ(frame.Kind, FrameKind::kMalformed);
  EXPECT_EQ(frame.Problem, "no Content-Length header");
  frame = ReadFrame(in);
  EXPECT_EQ(frame.Kind, FrameKind::kMalformed);
  EXPECT_EQ(frame.Problem, "Content-Length is not a number");
  frame = ReadFrame(in);
  EXPECT_EQ(frame.Kind, FrameKind::kMessage);
  EXPECT_EQ(frame.Body, "null");
  EXPECT_EQ(ReadFrame(in).Kind, FrameKind::kEnd);
}

TEST(FramingTest, RefusesABodyBeyondTheLimit) {
  std::istringstream in("Content-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n");
  EXPECT_EQ(ReadFrame(in).Kind, FrameKind::kEnd);  // the input ends before the refused body
  std::istringstream huge("Content-Length: 99999999999999999999999\r\n\r\n");
  EXPECT_EQ(ReadFrame(huge).Kind, FrameKind::kMalformed);
}

TEST(FramingTest, WritesTheLengthInBytes) {
  std::ostringstream out;
  WriteFrame(out, "{\"a\":\"\xc3\xa9\"}");
  EXPECT_EQ(out.str(), "Content-Length: 10\r\n\r\n{\"a\":\"\xc3\xa9\"}");
}

TEST(UriTest, PathsAndUrisRoundTrip) {
  EXPECT_EQ(PathOfUri("file:///home/a%20b/x.ds"), "/home/a b/x.ds");
  EXPECT_EQ(PathOfUri("file://localhost/tmp/x.ds"), "/tmp/x.ds");
  EXPECT_EQ(PathOfUri("http://example.com/x.ds"), std::nullopt);
  EXPECT_EQ(PathOfUri("file:///bad%2"), std::nullopt);
  EXPECT_EQ(PathOfUri("file:///nul%00"), std::nullopt);
  EXPECT_EQ(UriOfPath("/home/a b/lighthouse:01.ds"), "file:///home/a%20b/lighthouse%3A01.ds");
  EXPECT_EQ(PathOfUri(UriOfPath("/t/\xc3\xa9 #?.ds")), "/t/\xc3\xa9 #?.ds");
}

TEST(PositionTest, CodePointColumnsBecomeUtf16Units) {
  // "é" is one unit, "😀" two; line 2 starts after the line feed.
  const std::string text = "a\xc3\xa9\xf0\x9f\x98\x80z\nsecond";
  const LineIndex lines(text);
  EXPECT_EQ(lines.ToPosition(1, 3), (Position{0, 2}));
  EXPECT_EQ(lines.ToPosition(1, 4), (Position{0, 4}));
  EXPECT_EQ(lines.ToPosition(2, 3), (Position{1, 2}));
  EXPECT_EQ(lines.ColumnOf(Position{0, 4}), 4);
  EXPECT_EQ(lines.ByteInLine(Position{0, 4}), 7u);
  EXPECT_EQ(lines.End(), (Position{1, 6}));
}

TEST(ChanceTest, NaturalSuccessAtTheStartingAttribute) {
  struct Case {
    std::int64_t dc;
    std::int64_t percent;
  };
  for (const Case& c : {Case{14, 35}, Case{12, 45}, Case{1, 100}, Case{20, 5}, Case{21, 0}}) {
    const CheckChance chance = NaturalSuccessChance("bold", c.dc);
    EXPECT_EQ(chance.Percent, c.percent) << "DC " << c.dc;
    EXPECT_EQ(chance.Attr, "BOLD");
    EXPECT_EQ(chance.Value, 10);
    EXPECT_EQ(chance.Modifier, 0);
  }
}

}  // namespace
}  // namespace lsp

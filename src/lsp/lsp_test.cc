/*
 * Exercises framing, URI, position, check-chance and server code through its public functions. The
 * framing tests call ReadFrame repeatedly on one stream, so each result also depends on where the
 * previous read stopped. The server test drives a Server by JSON bodies alone, with a temporary
 * folder as its workspace, and collects what the send callback receives. The helper publications
 * then boils those bodies down to short strings that can be compared in order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "lsp/chance.h"
#include "lsp/framing.h"
#include "lsp/position.h"
#include "lsp/server.h"
#include "lsp/uri.h"
#include "temp_dir.h"

namespace lsp {
namespace {

TEST(FramingTest, ReadsMessagesAndSkipsPastMalformedHeaders) {
  std::istringstream in(
      "Content-Length: 2\r\n\r\n{}"
      "Content-Type: application/json\r\n\r\n"            // no length
      "Content-Length: twelve\r\n\r\n"                    // not a number
      "content-length: 4\r\nContent-Type: x\r\n\r\nnull"  // names ignore case
      "Content-Length: 10\r\n\r\n{}");                    // ends inside the body
  // All five reads share the stream. A malformed header block must be consumed through its blank
  // line, or the next read would start inside it and the later expectations would fail.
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
  // The last header promises 10 bytes but only 2 remain, so the cut-off body counts as the end of
  // input and not as a short message.
  EXPECT_EQ(ReadFrame(in).Kind, FrameKind::kEnd);
}

TEST(FramingTest, RefusesABodyBeyondTheLimit) {
  std::istringstream in("Content-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n");
  EXPECT_EQ(ReadFrame(in).Kind, FrameKind::kEnd);  // the input ends before the refused body
  // This number does not fit in 64 bits, so the length must be rejected as malformed instead of
  // wrapping to some smaller value.
  std::istringstream huge("Content-Length: 99999999999999999999999\r\n\r\n");
  EXPECT_EQ(ReadFrame(huge).Kind, FrameKind::kMalformed);
}

TEST(FramingTest, WritesTheLengthInBytes) {
  std::ostringstream out;
  // The é takes two bytes in UTF-8: 6 bytes before it, 2 for it and 2 after it make 10, while
  // counting characters would give 9.
  WriteFrame(out, "{\"a\":\"\xc3\xa9\"}");
  EXPECT_EQ(out.str(), "Content-Length: 10\r\n\r\n{\"a\":\"\xc3\xa9\"}");
}

TEST(UriTest, PathsAndUrisRoundTrip) {
  EXPECT_EQ(PathOfUri("file:///home/a%20b/x.ds"), "/home/a b/x.ds");
  EXPECT_EQ(PathOfUri("file://localhost/tmp/x.ds"), "/tmp/x.ds");
  EXPECT_EQ(PathOfUri("http://example.com/x.ds"), std::nullopt);
  // An escape cut short after one digit and an escaped NUL byte both make the whole URI unusable.
  EXPECT_EQ(PathOfUri("file:///bad%2"), std::nullopt);
  EXPECT_EQ(PathOfUri("file:///nul%00"), std::nullopt);
  EXPECT_EQ(UriOfPath("/home/a b/lighthouse:01.ds"), "file:///home/a%20b/lighthouse%3A01.ds");
  // Unescaped, # and ? would start a fragment or a query, so the round trip holds only if
  // UriOfPath escapes them.
  EXPECT_EQ(PathOfUri(UriOfPath("/t/\xc3\xa9 #?.ds")), "/t/\xc3\xa9 #?.ds");
}

TEST(PositionTest, CodePointColumnsBecomeUtf16Units) {
  // "é" is one unit, "😀" two; line 2 starts after the line feed.
  const std::string text = "a\xc3\xa9\xf0\x9f\x98\x80z\nsecond";
  const LineIndex lines(text);
  // Columns 1 to 4 are a, é, 😀 and z. Two units precede column 3; the emoji adds two more, so
  // column 4 is at unit 4, and at byte 1 + 2 + 4 = 7.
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
  // The expected percentages follow (21 - dc) * 5: 14 gives 35 and 20 gives 5. The cases 1 and 21
  // pin the two ends, 100 and 0.
  for (const Case& c : {Case{14, 35}, Case{12, 45}, Case{1, 100}, Case{20, 5}, Case{21, 0}}) {
    const CheckChance chance = NaturalSuccessChance("bold", c.dc);
    EXPECT_EQ(chance.Percent, c.percent) << "DC " << c.dc;
    // The attribute is passed in lower case and comes back in upper case.
    EXPECT_EQ(chance.Attr, "BOLD");
    EXPECT_EQ(chance.Value, 10);
    EXPECT_EQ(chance.Modifier, 0);
  }
}

// The URIs and diagnostic codes of each publication, in order.
std::vector<std::string> publications(const std::vector<std::string>& sent) {
  std::vector<std::string> found;
  for (const std::string& body : sent) {
    auto parsed = json::Document::Parse(body);
    if (!parsed) continue;
    const auto params = (*parsed)->Root().Find("params");
    // Replies such as the one to "initialize" carry no diagnostics and are passed over, so callers
    // need not filter them out.
    if (!params || !params->Find("diagnostics")) continue;
    // Keeps what follows the last slash, because the temporary folder's path differs between runs.
    // Without a slash, rfind gives npos, npos + 1 wraps to 0 and the whole URI is kept.
    std::string entry(
        params->Find("uri")->AsString().substr(params->Find("uri")->AsString().rfind('/') + 1));
    const json::Value diagnostics = *params->Find("diagnostics");
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
      entry += " ";
      entry += diagnostics[i].Find("code")->AsString();
    }
    // A publication with an empty list leaves the bare file name, which is how a cleared document
    // shows up in the expectations.
    found.push_back(entry);
  }
  return found;
}

// Files that appear on disk or leave it join or leave the story when the
// editor reports them; an open document keeps the editor's text.
TEST(ServerTest, WatchedFilesJoinAndLeaveTheStory) {
  auto folder = test_support::TempDir::Create();
  ASSERT_TRUE(folder.has_value());
  folder->MustWrite("a.ds",
                    "@episode a:1 \"A\" {\n  NARRATOR: Hi.\n  @gate {\n    @next b:1\n  }\n}\n");
  std::vector<std::string> sent;
  // The body is copied into a string, since the view refers to text that the server drops once the
  // callback returns.
  Server server([&](std::string_view body) { sent.emplace_back(body); });
  server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"rootUri":")" +
                UriOfPath(folder->path().string()) + R"("}})");
  server.Handle(R"({"jsonrpc":"2.0","method":"initialized"})");
  // The gate of a.ds leads to b:1, which no file declares yet.
  EXPECT_EQ(publications(sent), std::vector<std::string>{"a.ds MISSING_TARGET"});
  const std::string second = folder->MustWrite(
      "b.ds", "@episode b:1 \"B\" {\n  NARRATOR: Bye.\n  @gate {\n    @end complete\n  }\n}\n");
  const auto watched = [&](const std::string& path, int type) {
    // Dropping the earlier messages leaves just those that this report causes. The type is the
    // protocol's 1 for created or 3 for deleted.
    sent.clear();
    server.Handle(
        R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{"changes":[{"uri":")" +
        UriOfPath(path) + R"(","type":)" + std::to_string(type) + "}]}}");
    return publications(sent);
  };
  // The new file supplies b:1, so a.ds is sent again with an empty list. b.ds is sent although it
  // has no findings, because it was never published before.
  EXPECT_EQ(watched(second, 1), (std::vector<std::string>{"a.ds", "b.ds"}));
  std::filesystem::remove(second);
  // b.ds had nothing published, so only a.ds changes.
  EXPECT_EQ(watched(second, 3), std::vector<std::string>{"a.ds MISSING_TARGET"});
  // Not a source, or outside the folder: nothing joins.
  EXPECT_EQ(watched(folder->MustWrite("notes.txt", "x"), 1), std::vector<std::string>{});
  EXPECT_EQ(server.Exited(), false);
}

}  // namespace
}  // namespace lsp

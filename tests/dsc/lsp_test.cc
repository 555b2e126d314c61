// A scripted editor session with `dsc lsp` on a copy of the sample story:
// every message goes in at once, and the replies are read back in order.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using test_support::ReadFileBytes;
using test_support::RunProgram;
using test_support::TempDir;

// Returns the text as a complete JSON literal, quotes included and special characters escaped, so
// callers splice it into hand-built objects without adding quotes of their own. Whole stories with
// line breaks and quoted titles pass through here.
std::string jsonString(std::string_view text) {
  json::Writer writer;
  writer.String(text);
  return writer.Take();
}

// The length counts the bytes of the body only, not the header or the blank line: framed("[1,2]")
// gives "Content-Length: 5", the blank line and then the five bytes.
std::string framed(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The params go in as they are, so they must already be valid JSON, such as "{}" or "null". The id
// is what Reply and Published later search for, so each request in a session needs its own.
std::string request(int id, std::string_view method, std::string_view params) {
  return framed("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"" +
                std::string(method) + "\",\"params\":" + std::string(params) + "}");
}

// Without an id the server owes no reply. Effects of a notification are therefore looked for
// between the replies to the requests around it, see Published.
std::string notification(std::string_view method, std::string_view params) {
  return framed("{\"jsonrpc\":\"2.0\",\"method\":\"" + std::string(method) +
                "\",\"params\":" + std::string(params) + "}");
}

std::string at(const std::string& uri, int line, int character) {
  return "{\"textDocument\":{\"uri\":" + jsonString(uri) +
         "},\"position\":{\"line\":" + std::to_string(line) +
         ",\"character\":" + std::to_string(character) + "}}";
}

// The bodies of the framed messages in out, in order.
std::vector<std::string> frames(std::string_view out) {
  std::vector<std::string> bodies;
  while (!out.empty()) {
    const std::size_t end = out.find("\r\n\r\n");
    // Without another complete header block the rest is dropped, and the bodies found so far are
    // returned.
    if (end == std::string_view::npos) break;
    const std::string_view header = out.substr(0, end);
    const std::size_t colon = header.find(':');
    // Reads the number after the first colon, so Content-Length must be the first header of the
    // block. std::stoul skips the blank before the digits and stops at the first character that is
    // not a digit.
    const std::size_t length = std::stoul(std::string(header.substr(colon + 1)));
    bodies.emplace_back(out.substr(end + 4, length));
    // Steps over the header, the four bytes of the blank line and the body, so that the next
    // search starts exactly at the next header.
    out.remove_prefix(end + 4 + length);
  }
  return bodies;
}

struct Message {
  json::DocumentPtr Document;
  json::Value Root() const { return Document->Root(); }
};

// Episode 2 with three mistakes: a target one digit short, a speaker typo
// and trailing white space (which `dsc fix` repairs).
std::string brokenStorm(std::string text) {
  // Changes the first match only. If the sample no longer contains the text, the failure is
  // recorded here, which points at the sample instead of at a puzzling mismatch in a later test.
  const auto replace = [&](std::string_view from, std::string_view to) {
    const std::size_t found = text.find(from);
    EXPECT_NE(found, std::string::npos) << from;
    if (found != std::string::npos) text.replace(found, from.size(), to);
  };
  replace("@next lighthouse:03", "@next lighthouse:3");
  replace("Mira: We should", "Mria: We should");
  replace("@keeper tired", "@keeper tired   ");
  return text;
}

// Written for completion: lines being typed.
constexpr std::string_view kScratch =
    "@episode scratch:01 \"Scratch\" {\n"  // 0
    "  @\n"                                // 1
    "  @bg \n"                             // 2
    "  Mi\n"                               // 3
    "  @option climb brave \"Climb\" {\n"  // 4
    "    check {\n"                        // 5
    "      attr: \n"                       // 6
    "    }\n"                              // 7
    "    @if (cl\n"                        // 8
    "    @if (climb.\n";                   // 9

// One server run serves every test of this fixture: SetUpTestSuite plays the whole script once and
// stores the parsed messages, and the tests only read them, so their order does not matter. Tests
// find replies by request id and diagnostics by their place between two replies. A new request
// needs an unused id and a place in the script that does not disturb those windows.
class LspSessionTest : public testing::Test {
 protected:
  // The folder has to exist before the first call of Uri, which builds its result from folder_. A
  // failed ASSERT leaves this function at once, with the later static members still at their
  // initial values.
  static void SetUpTestSuite() {
    auto dir = TempDir::Create();
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    folder_ = std::make_unique<TempDir>(*std::move(dir));
    const std::string examples = DSC_EXAMPLES;
    for (const char* name : {"01_arrival.ds", "02_storm.ds", "03_letter.ds", "assets.json"}) {
      auto bytes = ReadFileBytes(examples + "/" + name);
      ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
      folder_->MustWrite(name, *bytes);
    }
    // The broken text exists only in memory and is sent with didOpen. The copy of 02_storm.ds on
    // disk stays as the sample has it, so the server must prefer the open document to the file for
    // the later tests to hold.
    storm_ = brokenStorm(*ReadFileBytes(examples + "/02_storm.ds"));
    const std::string root = "file://" + folder_->path().string();
    const std::string arrival = Uri("01_arrival.ds");
    const std::string storm = Uri("02_storm.ds");
    const std::string scratch = Uri("scratch.ds");
    std::string script;
    script += request(1, "textDocument/hover", at(arrival, 0, 0));  // before initialize
    script += "Content-Type: application/json\r\n\r\n";             // no length
    // The announced five bytes match "{oops" exactly, so only the content is bad and the stream
    // stays in step for the message that follows.
    script += "Content-Length: 5\r\n\r\n{oops";                     // not JSON
    script += framed("[1,2]");                                      // not a message
    script += request(2, "initialize", "{\"rootUri\":" + jsonString(root) + "}");
    script += notification("initialized", "{}");
    // Besides testing an unknown method, this request closes a window: whatever the server
    // publishes between replies 2 and 3 comes from loading the clean folder, before the broken
    // text is opened.
    script += request(3, "dusk/unknown", "{}");
    script += notification("$/unknownNotification", "{}");
    script += notification(
        "textDocument/didOpen",
        "{\"textDocument\":{\"uri\":" + jsonString(storm) +
            ",\"languageId\":\"dusk-script\",\"version\":1,\"text\":" + jsonString(storm_) + "}}");
    // The gate of episode 1 is on line 39: "    @next lighthouse:02".
    script += request(4, "textDocument/definition", at(arrival, 38, 14));
    // includeDeclaration asks for the heading of the episode as well as the places that name it.
    // DefinitionAndReferences depends on this, as the heading is the one result it expects.
    script += request(5, "textDocument/references",
                      "{\"textDocument\":{\"uri\":" + jsonString(Uri("03_letter.ds")) +
                          "},\"position\":{\"line\":1,\"character\":12},"
                          "\"context\":{\"includeDeclaration\":true}}");
    script += request(6, "textDocument/documentSymbol",
                      "{\"textDocument\":{\"uri\":" + jsonString(arrival) + "}}");
    script += request(7, "textDocument/hover", at(arrival, 38, 14));  // a gate target
    script += request(8, "textDocument/hover", at(storm, 16, 10));    // @option spare brave
    script += request(9, "textDocument/hover", at(storm, 19, 9));     // its "dc: 14"
    script += request(10, "textDocument/hover", at(arrival, 2, 8));   // @bg harbor_dusk
    script += request(11, "textDocument/hover", at(arrival, 4, 20));  // narration: nothing
    // The range is wide enough to take in all the mistakes made by brokenStorm, so one reply
    // carries all the actions. The diagnostics list is empty on purpose of the request's shape:
    // the actions have to come from the server's own findings, not from ones the client hands
    // back.
    script +=
        request(12, "textDocument/codeAction",
                "{\"textDocument\":{\"uri\":" + jsonString(storm) +
                    "},\"range\":{\"start\":{\"line\":0,\"character\":0},"
                    "\"end\":{\"line\":60,\"character\":0}},\"context\":{\"diagnostics\":[]}}");
    // scratch.ds is never written to the folder, so the completions below can only come from the
    // text sent here.
    script += notification("textDocument/didOpen",
                           "{\"textDocument\":{\"uri\":" + jsonString(scratch) +
                               ",\"languageId\":\"dusk-script\",\"version\":1,\"text\":" +
                               jsonString(kScratch) + "}}");
    script += request(20, "textDocument/completion", at(scratch, 1, 3));
    script += request(21, "textDocument/completion", at(scratch, 2, 6));
    script += request(22, "textDocument/completion", at(scratch, 3, 4));
    script += request(23, "textDocument/completion", at(scratch, 6, 12));
    script += request(24, "textDocument/completion", at(scratch, 8, 11));
    script += request(25, "textDocument/completion", at(scratch, 9, 15));
    script += notification("textDocument/didClose",
                           "{\"textDocument\":{\"uri\":" + jsonString(scratch) + "}}");
    script += request(26, "textDocument/hover", at(scratch, 1, 3));  // closed: gone
    // The order of the last three messages matters: request 31 must come after shutdown to be
    // refused, and exit must come after shutdown for the status to be 0.
    script += request(30, "shutdown", "null");
    script += request(31, "textDocument/hover", at(arrival, 38, 14));  // after shutdown
    script += notification("exit", "null");
    auto run = RunProgram(DSC_PATH, {"lsp"}, script);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    exit_code_ = run->exit_code;
    err_ = run->err;
    // Messages are stored in the order they were sent, which Published needs. A body that does not
    // parse stops the setup and is shown in the failure.
    for (const std::string& body : frames(run->out)) {
      auto parsed = json::Document::Parse(body);
      ASSERT_TRUE(parsed.has_value()) << body;
      messages_.push_back(Message{*parsed});
    }
  }

  // Removes the shared state when the last test of the suite is done, instead of leaving it to the
  // destruction of statics at program exit.
  static void TearDownTestSuite() {
    messages_.clear();
    folder_.reset();
  }

  static std::string Uri(std::string_view name) { return "file://" + folder_->Path(name); }

  // The reply to a request (a null value when there is none).
  static json::Value Reply(std::int64_t id) {
    for (const Message& message : messages_) {
      // Notifications have no id and answers to unreadable messages have a null one, so both are
      // passed over. The fallback -1 matches no id used in the script.
      const auto found = message.Root().Find("id");
      if (found && found->IsNumber() && found->GetInt().value_or(-1) == id) return message.Root();
    }
    ADD_FAILURE() << "no reply to request " << id;
    return json::Value();
  }

  // An error reply has no result and gives a null value, just like a reply whose result is null.
  // Tests that must tell the two apart look at Reply instead.
  static json::Value Result(std::int64_t id) {
    return Reply(id).Find("result").value_or(json::Value());
  }

  // The replies whose id is null: the answers to unreadable messages.
  static std::vector<json::Value> Anonymous() {
    std::vector<json::Value> found;
    for (const Message& message : messages_) {
      // A missing id and a null id are different things: published diagnostics have none at all
      // and must not be counted here.
      const auto id = message.Root().Find("id");
      if (id && id->IsNull()) found.push_back(message.Root());
    }
    return found;
  }

  // The diagnostics published for uri between the replies to two requests.
  static std::optional<json::Value> Published(const std::string& uri, std::int64_t after,
                                              std::int64_t before) {
    // Becomes true at the reply to the first request. Messages before it are ignored, and the
    // reply to the second request ends the search, so the window only works if the server handles
    // its input in order.
    bool open = false;
    std::optional<json::Value> last;
    for (const Message& message : messages_) {
      const json::Value root = message.Root();
      const auto id = root.Find("id");
      if (id && id->IsNumber()) {
        if (id->GetInt().value_or(-1) == after) open = true;
        if (id->GetInt().value_or(-1) == before) break;
      }
      const auto method = root.Find("method");
      if (!open || !method || method->AsString() != "textDocument/publishDiagnostics") continue;
      const json::Value params = *root.Find("params");
      // Each publication replaces the earlier one for the same file, so the last in the window
      // counts. No publication at all gives nullopt, which differs from an empty list, the sign
      // that a file has no findings.
      if (params.Find("uri")->AsString() == uri) last = *params.Find("diagnostics");
    }
    return last;
  }

  // Expects the object form of a completion result, with the entries under "items", and keeps
  // their order.
  static std::vector<std::string> Labels(const json::Value& completion) {
    std::vector<std::string> labels;
    const json::Value items = *completion.Find("items");
    for (std::size_t i = 0; i < items.size(); ++i) {
      labels.emplace_back(items[i].Find("label")->AsString());
    }
    return labels;
  }

  // A null result becomes an empty string. To check that there is no hover at all, test the result
  // itself, as Hover does for request 11.
  static std::string HoverText(std::int64_t id) {
    const json::Value result = Result(id);
    if (result.IsNull()) return "";
    return std::string(result.Find("contents")->Find("value")->AsString());
  }

  static inline std::unique_ptr<TempDir> folder_;
  // The text of episode 2 as the editor has it open, which differs from the file in folder_.
  static inline std::string storm_;
  static inline std::vector<Message> messages_;
  // Starts at -1 so that a session that never ran cannot pass for one that ended with status 0.
  static inline int exit_code_ = -1;
  static inline std::string err_;
};

// Gives 0 when the reply has no error, so a comparison with a negative protocol code fails for a
// successful reply.
std::int64_t errorCode(const json::Value& reply) {
  const auto error = reply.Find("error");
  if (!error) return 0;
  return error->Find("code")->GetInt().value_or(0);
}

TEST_F(LspSessionTest, LifecycleAndProtocolErrors) {
  EXPECT_EQ(errorCode(Reply(1)), -32002);  // not initialized
  const std::vector<json::Value> anonymous = Anonymous();
  // One answer each for the block without a length, the body that is not JSON and the array, in
  // the order they were sent. That the later requests are answered too shows that none of them
  // ends the session.
  ASSERT_EQ(anonymous.size(), 3u);
  EXPECT_EQ(errorCode(anonymous[0]), -32700);  // header block without a length
  EXPECT_EQ(anonymous[0].Find("error")->Find("message")->AsString(),
            "malformed message header: no Content-Length header");
  EXPECT_EQ(errorCode(anonymous[1]), -32700);  // body that is not JSON
  EXPECT_EQ(errorCode(anonymous[2]), -32600);  // JSON that is no request
  const json::Value capabilities = *Result(2).Find("capabilities");
  // In the protocol, 1 means that the client sends the full text with each change.
  EXPECT_EQ(capabilities.Find("textDocumentSync")->Find("change")->GetInt().value_or(0), 1);
  for (const char* provider : {"definitionProvider", "referencesProvider", "documentSymbolProvider",
                               "hoverProvider", "completionProvider", "codeActionProvider"}) {
    EXPECT_TRUE(capabilities.Find(provider).has_value()) << provider;
  }
  EXPECT_EQ(errorCode(Reply(3)), -32601);  // unknown method
  // The result must be present and null, so this goes through Reply, as Result would hide a
  // missing one.
  EXPECT_TRUE(Reply(30).Find("result")->IsNull());
  EXPECT_EQ(errorCode(Reply(31)), -32600);  // a request after shutdown
  EXPECT_EQ(exit_code_, 0);
  EXPECT_EQ(err_, "");
}

// What the server publishes is what `dsc check` prints for the same story.
TEST_F(LspSessionTest, DiagnosticsAreThoseOfDscCheck) {
  // After "initialized": the clean sample, one empty list per file.
  for (const char* name : {"01_arrival.ds", "02_storm.ds", "03_letter.ds"}) {
    const auto published = Published(Uri(name), 2, 3);
    ASSERT_TRUE(published.has_value()) << name;
    EXPECT_EQ(published->size(), 0u) << name;
  }
  // The check reads its story from disk, so this second folder holds the broken episode 2 as a
  // file, where the server had it only as an open document.
  auto copy = TempDir::Create();
  ASSERT_TRUE(copy.has_value());
  for (const char* name : {"01_arrival.ds", "03_letter.ds", "assets.json"}) {
    copy->MustWrite(name, *ReadFileBytes(folder_->Path(name)));
  }
  copy->MustWrite("02_storm.ds", storm_);
  const std::string dir = copy->path().string();
  auto run =
      RunProgram(DSC_PATH, {"check", dir, "--assets", dir + "/assets.json", "--format", "json"});
  ASSERT_TRUE(run.has_value());
  // Findings by bare file name, each flattened to one string such as "4:2-4:9 error CODE message".
  // A single comparison then covers range, severity, code and text.
  std::map<std::string, std::vector<std::string>> want;
  std::string_view lines = run->out;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    auto parsed = json::Document::Parse(lines.substr(0, end));
    ASSERT_TRUE(parsed.has_value());
    const json::Value d = (*parsed)->Root();
    const std::string file(d.Find("file")->AsString());
    const auto number = [&](const char* key) { return d.Find(key)->GetInt().value_or(-1) - 1; };
    want[file.substr(file.rfind('/') + 1)].push_back(
        std::to_string(number("line")) + ":" + std::to_string(number("col")) + "-" +
        std::to_string(number("end_line")) + ":" + std::to_string(number("end_col")) + " " +
        std::string(d.Find("severity")->AsString()) + " " +
        std::string(d.Find("code")->AsString()) + " " + std::string(d.Find("message")->AsString()));
    lines.remove_prefix(end + 1);
  }
  // Episode 2's mistakes, and episode 3 unreachable across the folder.
  ASSERT_EQ(want.size(), 2u);
  // brokenStorm makes three changes, but only two findings are expected for them.
  EXPECT_EQ(want["02_storm.ds"].size(), 2u);
  ASSERT_EQ(want["03_letter.ds"].size(), 1u);
  EXPECT_NE(want["03_letter.ds"][0].find("UNREACHABLE_EPISODE"), std::string::npos);
  for (const char* name : {"02_storm.ds", "03_letter.ds"}) {
    SCOPED_TRACE(name);
    // Opening episode 2 falls between replies 3 and 4. Episode 3 was not opened or changed, yet it
    // must get a new list too, because the edit broke the only gate that leads to it.
    const auto published = Published(Uri(name), 3, 4);
    ASSERT_TRUE(published.has_value());
    std::vector<std::string> got;
    for (std::size_t i = 0; i < published->size(); ++i) {
      const json::Value d = (*published)[i];
      const json::Value range = *d.Find("range");
      const auto part = [&](const char* end, const char* key) {
        return std::to_string(range.Find(end)->Find(key)->GetInt().value_or(-1));
      };
      got.push_back(part("start", "line") + ":" + part("start", "character") + "-" +
                    part("end", "line") + ":" + part("end", "character") + " " +
                    (d.Find("severity")->GetInt().value_or(0) == 1 ? "error" : "warning") + " " +
                    std::string(d.Find("code")->AsString()) + " " +
                    std::string(d.Find("message")->AsString()));
    }
    // Compares whole lists, so the server must also publish the findings in the order in which the
    // check prints them.
    EXPECT_EQ(got, want[name]);
  }
}

TEST_F(LspSessionTest, DefinitionAndReferences) {
  const json::Value definition = Result(4);
  ASSERT_EQ(definition.size(), 1u);
  EXPECT_EQ(definition[0].Find("uri")->AsString(), Uri("02_storm.ds"));
  EXPECT_EQ(definition[0].Find("range")->Find("start")->Find("line")->GetInt().value_or(-1), 1);
  // Episode 3 is named by the gate of the sample's episode 2 only; the
  // open, broken copy of episode 2 names "lighthouse:3" instead, so only
  // the heading itself is left.
  const json::Value references = Result(5);
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(references[0].Find("uri")->AsString(), Uri("03_letter.ds"));
}

TEST_F(LspSessionTest, DocumentSymbolsNestChoicesAndOptions) {
  const json::Value symbols = Result(6);
  // The symbols form a tree: the episode at the top, its choices as children, and the options as
  // children of each choice.
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].Find("name")->AsString(), "lighthouse:01");
  EXPECT_EQ(symbols[0].Find("detail")->AsString(), "Arrival");
  const json::Value choices = *symbols[0].Find("children");
  ASSERT_EQ(choices.size(), 1u);
  const json::Value options = *choices[0].Find("children");
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].Find("name")->AsString(), "climb");
  EXPECT_EQ(options[1].Find("name")->AsString(), "road");
}

TEST_F(LspSessionTest, Hover) {
  EXPECT_EQ(HoverText(7), "**lighthouse:02**: The Storm");
  // The 35% agrees with a twenty-sided roll: with modifier +0 and DC 14 the faces 14 to 20
  // succeed, which is 7 of 20.
  const std::string chance =
      "Brave check on BOLD, DC 14: 35% chance of natural success at the starting BOLD 10 "
      "(modifier +0)";
  EXPECT_EQ(HoverText(8), chance);
  // The option line and the "dc" line inside its check must give the same text.
  EXPECT_EQ(HoverText(9), chance);
  EXPECT_EQ(HoverText(10),
            "`harbor_dusk`: https://assets.example.com/keepers-light/bg/harbor_dusk.png");
  EXPECT_TRUE(Result(11).IsNull());
}

TEST_F(LspSessionTest, Completion) {
  struct Case {
    std::int64_t id;
    std::vector<std::string> labels;  // among the items
  };
  const std::vector<Case> cases = {
      {20, {"choice", "gate", "bg", "music", "mira"}},
      {21, {"cottage_morning", "harbor_dusk", "lamp_room"}},
      {22, {"Keeper", "Mira", "NARRATOR", "YOU"}},
      {23, {"BOLD", "SMART", "SWEET"}},
      {24, {"climb", "check"}},
      {25, {"success", "fail", "any"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<std::string> labels = Labels(Result(c.id));
    // The labels listed must be among the items, and others may be there as well. Only request 21
    // has its number of items checked, further down.
    for (const std::string& label : c.labels) {
      EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    }
  }
  EXPECT_EQ(Labels(Result(21)).size(), 3u);  // exactly the backgrounds
  // Block directives come as snippets.
  const json::Value items = *Result(20).Find("items");
  // Stays false if there is no "choice" item, so a missing item fails the test just as a plain one
  // does. Format 2 is the protocol's number for a snippet.
  bool snippet = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].Find("label")->AsString() != "choice") continue;
    snippet = items[i].Find("insertTextFormat")->GetInt().value_or(0) == 2 &&
              items[i].Find("insertText")->AsString().starts_with("choice {\n\t@option ");
  }
  EXPECT_TRUE(snippet);
  // The closed scratch document left the story: its findings were cleared
  // and it can no longer be asked about.
  const auto cleared = Published(Uri("scratch.ds"), 25, 26);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->size(), 0u);
  EXPECT_EQ(errorCode(Reply(26)), -32602);
}

TEST_F(LspSessionTest, CodeActions) {
  const json::Value actions = Result(12);
  // Keyed by title, so of two actions with the same title only the later would be kept.
  std::map<std::string, json::Value> byTitle;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    byTitle[std::string(actions[i].Find("title")->AsString())] = actions[i];
  }
  const auto editText = [&](const std::string& title) -> std::string {
    const auto found = byTitle.find(title);
    if (found == byTitle.end()) {
      ADD_FAILURE() << "no action " << title;
      return "";
    }
    // The key under "changes" is a file URI, so the entry is taken by position. Only the first
    // edit of the first file is returned.
    const json::Value changes = *found->second.Find("edit")->Find("changes");
    return std::string(changes.ValueAt(0)[0].Find("newText")->AsString());
  };
  EXPECT_EQ(editText("Change to '@next lighthouse:03'"), "@next lighthouse:03");
  EXPECT_EQ(editText("Change to 'Mira'"), "Mira");
  const std::string fixed = editText("Apply the repairs of dsc fix (1)");
  EXPECT_NE(fixed.find("  @keeper tired\n"), std::string::npos);
  // The line must be there without its blanks: brokenStorm added three, and even one left over
  // would match "tired ".
  EXPECT_EQ(fixed.find("tired "), std::string::npos);

  // The stub file for the missing target is created with a valid episode.
  const auto stub = byTitle.find("Create episode lighthouse:3 in lighthouse_3.ds");
  ASSERT_NE(stub, byTitle.end());
  // Creating a file takes "documentChanges", whose entries are carried out in order. The creation
  // therefore has to come before the edit that fills the new file.
  const json::Value changes = *stub->second.Find("edit")->Find("documentChanges");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].Find("kind")->AsString(), "create");
  EXPECT_EQ(changes[0].Find("uri")->AsString(), Uri("lighthouse_3.ds"));
  const std::string text(changes[1].Find("edits")->operator[](0).Find("newText")->AsString());
  // The stub is checked in a folder of its own, so it has to be valid without the rest of the
  // story.
  auto alone = TempDir::Create();
  ASSERT_TRUE(alone.has_value());
  const std::string path = alone->MustWrite("lighthouse_3.ds", text);
  auto run = RunProgram(DSC_PATH, {"check", path, "--strict"});
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->exit_code, 0);
  // Searching backwards from position 0 can only match at the start. The number stays "3" without
  // padding, since the broken gate names it that way.
  EXPECT_EQ(text.rfind("@episode lighthouse:3 ", 0), 0u);
}

// The status without a shutdown request, and on bad arguments.
TEST(LspExitTest, StatusWithoutShutdownOrWithBadArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  };
  // Each case ends without a shutdown request and so expects status 1. The error stream stays
  // empty except for the unknown argument, which is refused with a message.
  const std::vector<Case> cases = {
      {{"lsp"}, "", 1, ""},  // input ends at once
      {{"lsp", "--stdio"}, framed(R"({"jsonrpc":"2.0","method":"exit"})"), 1, ""},
      {{"lsp", "--port", "1"}, "", 1, "error: lsp takes no argument \"--port\"\n"},
      {{"lsp"}, "Content-Length: 3\r\n\r\n{", 1, ""},  // ends inside a body
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto run = RunProgram(DSC_PATH, c.args, c.input);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_code, c.status);
    EXPECT_EQ(run->err, c.err);
  }
}

}  // namespace

/*
 * Runs a language server over framed JSON-RPC messages. Serve reads frames and passes each body to
 * Handle, which sorts it into request, answered with one reply, or notification, which gets none.
 * Notifications change the shared story_ and then call publish, whose last findings stay in
 * published_ for later code actions. The flags enforce the order of a session: "initialize" first,
 * features until "shutdown", then "exit".
 */
#include "lsp/server.h"

#include <optional>

#include "json/writer.h"
#include "lsp/features.h"
#include "lsp/framing.h"
#include "lsp/uri.h"
#include "version/version.h"

namespace lsp {
namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

// The protocol's diagnostic severities.
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;

// A missing key reads as empty text, so callers cannot tell it from an empty string.
std::string_view stringMember(const json::Value& object, std::string_view key) {
  const std::optional<json::Value> found = object.Find(key);
  return found ? found->AsString() : std::string_view();
}

// A missing key gives a default value instead of an error, which lets lookups be nested, as in
// member(member(params, "context"), "includeDeclaration").
json::Value member(const json::Value& object, std::string_view key) {
  const std::optional<json::Value> found = object.Find(key);
  return found ? *found : json::Value();
}

std::optional<Position> positionOf(const json::Value& params) {
  const json::Value at = member(params, "position");
  const auto line = member(at, "line").GetInt();
  const auto character = member(at, "character").GetInt();
  // A missing or negative number rejects the whole position; the request then fails with
  // kInvalidParams.
  if (!line || !character || *line < 0 || *character < 0) return std::nullopt;
  return Position{*line, *character};
}

// Both ends need a line and a character, otherwise there is no range at all.
std::optional<Range> rangeOf(const json::Value& value) {
  const auto read = [](const json::Value& at) -> std::optional<Position> {
    const auto line = member(at, "line").GetInt();
    const auto character = member(at, "character").GetInt();
    if (!line || !character) return std::nullopt;
    return Position{*line, *character};
  };
  const auto start = read(member(value, "start"));
  const auto end = read(member(value, "end"));
  if (!start || !end) return std::nullopt;
  return Range{*start, *end};
}

std::optional<std::string> documentPath(const json::Value& params) {
  return PathOfUri(stringMember(member(params, "textDocument"), "uri"));
}

void writeDiagnostic(const check::Diagnostic& diagnostic, const LineIndex& lines,
                     json::Writer& out) {
  out.BeginObject();
  out.Key("range");
  WriteRange(lines.ToRange(diagnostic.At), out);
  // Whatever is not an error is shown as a warning.
  out.IntMember("severity",
                diagnostic.Severity == check::Severity::kError ? kSeverityError : kSeverityWarning);
  out.StringMember("code", diagnostic.Code);
  out.StringMember("source", "dsc");
  out.StringMember("message", diagnostic.Message);
  out.EndObject();
}

}  // namespace

Server::Server(std::function<void(std::string_view)> send) : send_(std::move(send)) {}

// The result is pasted in as finished JSON, so it must be exactly one valid value, such as "null"
// for "shutdown". The id goes through a Writer to keep its type: 7 stays a number and "7" stays
// quoted.
void Server::replyResult(const json::Value& id, std::string_view result) {
  json::Writer idText;
  idText.Write(id);
  std::string body = "{\"jsonrpc\":\"2.0\",\"id\":";
  body += idText.str();
  body += ",\"result\":";
  body += result;
  body += "}";
  send_(body);
}

// The message may repeat text from the client, such as an unknown method name, so it is written
// through the Writer, which escapes it.
void Server::replyError(const json::Value& id, int code, std::string_view message) {
  json::Writer out;
  out.BeginObject();
  out.StringMember("jsonrpc", "2.0");
  out.Key("id");
  out.Write(id);
  out.Key("error");
  out.BeginObject();
  out.IntMember("code", code);
  out.StringMember("message", message);
  out.EndObject();
  out.EndObject();
  send_(out.str());
}

// The body was never read, so there is no id to answer with.
void Server::HandleMalformedFrame(std::string_view problem) {
  replyError(json::Value(), kParseError, std::string("malformed message header: ") += problem);
}

void Server::Handle(std::string_view body) {
  auto parsed = json::Document::Parse(body);
  if (!parsed) {
    replyError(json::Value(), kParseError, "message is not JSON: " + parsed.error().message());
    return;
  }
  const json::Value message = (*parsed)->Root();
  const std::optional<json::Value> id = message.Find("id");
  const std::optional<json::Value> method = message.Find("method");
  // Only a number or a string makes a message a request. A null id is tolerated, but the message
  // is then handled as a notification and gets no reply.
  const bool validId = id && (id->IsNumber() || id->IsString());
  if (!message.IsObject() || (id && !validId && !id->IsNull()) || (method && !method->IsString())) {
    // The client's id is echoed when it is usable, for example if only the method has the wrong
    // type.
    replyError(validId ? *id : json::Value(), kInvalidRequest, "not a JSON-RPC message");
    return;
  }
  if (!method) return;  // a response to a request this server never sends
  const json::Value params = member(message, "params");
  if (validId) {
    request(*id, method->AsString(), params);
  } else {
    notification(method->AsString(), params);
  }
}

// The order of the checks matters: "initialize" must be accepted before the test for an
// initialized server, and "shutdown" comes after the test of shutdown_, so a second one is
// refused.
void Server::request(const json::Value& id, std::string_view method, const json::Value& params) {
  if (method == "initialize") {
    // Stays true for the rest of the session, so a repeated "initialize" cannot reload the story
    // beneath open documents.
    if (initialized_) {
      replyError(id, kInvalidRequest, "initialize was already received");
      return;
    }
    // The workspace is loaded before the reply goes out, so the client's next request already
    // finds it.
    initialize(params);
    json::Writer out;
    out.BeginObject();
    out.Key("capabilities");
    out.BeginObject();
    out.Key("textDocumentSync");
    out.BeginObject();
    out.BoolMember("openClose", true);
    out.IntMember("change", 1);  // full text
    out.EndObject();
    out.BoolMember("definitionProvider", true);
    out.BoolMember("referencesProvider", true);
    out.BoolMember("documentSymbolProvider", true);
    out.BoolMember("hoverProvider", true);
    out.Key("completionProvider");
    out.BeginObject();
    out.Key("triggerCharacters");
    out.BeginArray();
    for (const char* trigger : {"@", "&", ".", " "}) out.String(trigger);
    out.EndArray();
    out.EndObject();
    out.Key("codeActionProvider");
    out.BeginObject();
    out.Key("codeActionKinds");
    out.BeginArray();
    out.String("quickfix");
    out.EndArray();
    out.EndObject();
    out.EndObject();
    out.Key("serverInfo");
    out.BeginObject();
    out.StringMember("name", "dsc");
    out.StringMember("version", version::Text());
    out.EndObject();
    out.EndObject();
    replyResult(id, out.str());
    return;
  }
  if (!initialized_) {
    replyError(id, kServerNotInitialized, "the server is not initialized");
    return;
  }
  if (shutdown_) {
    replyError(id, kInvalidRequest, "the server is shutting down");
    return;
  }
  if (method == "shutdown") {
    shutdown_ = true;
    replyResult(id, "null");
    return;
  }
  // Only listed methods reach feature, whose last branch treats any remaining name as completion.
  // A new feature needs an entry here and a branch there.
  constexpr std::string_view kFeatures[] = {
      "textDocument/definition", "textDocument/references", "textDocument/documentSymbol",
      "textDocument/hover",      "textDocument/completion", "textDocument/codeAction"};
  for (const std::string_view known : kFeatures) {
    if (method != known) continue;
    const std::string result = feature(method, params);
    // No JSON value is empty text, so an empty result can stand for unusable params. A lookup that
    // finds nothing still writes a value such as null or [].
    if (result.empty()) {
      replyError(id, kInvalidParams, "params name no document of this workspace");
    } else {
      replyResult(id, result);
    }
    return;
  }
  replyError(id, kMethodNotFound, std::string("unknown method ") += method);
}

std::string Server::feature(std::string_view method, const json::Value& params) {
  const std::optional<std::string> path = documentPath(params);
  if (!path) return {};
  const Source* document = story_.Find(*path);
  if (document == nullptr) return {};
  json::Writer out;
  // Symbols and code actions are handled first because their params carry no position; the check
  // further down would turn them away.
  if (method == "textDocument/documentSymbol") {
    WriteDocumentSymbols(*document, story_, out);
    return out.Take();
  }
  if (method == "textDocument/codeAction") {
    const std::optional<Range> range = rangeOf(member(params, "range"));
    if (!range) return {};
    // Uses the findings last sent to the client rather than a new check, so the actions match what
    // the editor shows. A document without an entry gets an empty list.
    const auto found = published_.find(*path);
    const std::span<const check::Diagnostic> diagnostics =
        found == published_.end() ? std::span<const check::Diagnostic>() : found->second;
    WriteCodeActions(story_, *path, *document, diagnostics, *range, out);
    return out.Take();
  }
  const std::optional<Position> at = positionOf(params);
  if (!at) return {};
  const Place place{story_, *path, *document, *at};
  if (method == "textDocument/definition") {
    WriteDefinition(place, out);
  } else if (method == "textDocument/references") {
    const bool declaration = member(member(params, "context"), "includeDeclaration").AsBool();
    WriteReferences(place, declaration, out);
  } else if (method == "textDocument/hover") {
    WriteHover(place, out);
  } else {
    WriteCompletion(place, out);
  }
  return out.Take();
}

void Server::initialize(const json::Value& params) {
  initialized_ = true;
  std::optional<std::string> root = PathOfUri(stringMember(params, "rootUri"));
  const json::Value folders = member(params, "workspaceFolders");
  // The first workspace folder overrides "rootUri", even when its URI gives no path; "rootPath" is
  // tried only if no root is left after that.
  if (folders.size() > 0) root = PathOfUri(stringMember(folders[0], "uri"));
  if (!root && !stringMember(params, "rootPath").empty()) {
    root = std::string(stringMember(params, "rootPath"));
  }
  while (root && root->size() > 1 && root->back() == '/') root->pop_back();
  // By now "/w/" has been cut to "/w", while "/" alone is kept. Without a root, Load gets an empty
  // path.
  story_.Load(root.value_or(""));
}

void Server::notification(std::string_view method, const json::Value& params) {
  // Tested before the flags, so "exit" ends the loop even if "initialize" never came.
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;  // notifications get no reply, even an error
  if (method == "initialized") {
    // The empty argument singles out no document. Nothing has been published yet, so each entry
    // that the check returns is sent.
    publish("");
    return;
  }
  if (method == "workspace/didChangeWatchedFiles") {
    const json::Value changes = member(params, "changes");
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const std::optional<std::string> changed = PathOfUri(stringMember(changes[i], "uri"));
      // The change type is not consulted: created, changed and deleted files are all reloaded. An
      // entry without a usable URI is skipped.
      if (changed) story_.Reload(*changed);
    }
    // Publishing once after the loop checks the story a single time per batch, with all its
    // changes applied.
    if (changes.size() > 0) publish("");
    return;
  }
  const std::optional<std::string> path = documentPath(params);
  if (!path) return;
  if (method == "textDocument/didOpen") {
    story_.Open(*path, std::string(stringMember(member(params, "textDocument"), "text")));
    publish(*path);
  } else if (method == "textDocument/didChange") {
    const json::Value changes = member(params, "contentChanges");
    if (changes.size() == 0) return;
    // Full-text sync: the last change holds the whole text.
    const json::Value last = changes[changes.size() - 1];
    const std::optional<json::Value> text = last.Find("text");
    // A change without text leaves both the story and the published findings as they were.
    if (!text || !text->IsString()) return;
    story_.Change(*path, std::string(text->AsString()));
    publish(*path);
  } else if (method == "textDocument/didClose") {
    story_.Close(*path);
    publish(*path);
  }
}

// Publishes the findings of every document whose findings changed, and
// always those of the changed document.
void Server::publish(const std::string& changed) {
  // The whole story is checked again, because an edit in one file can create or resolve findings
  // in another, such as a gate target that now exists.
  std::map<std::string, std::vector<check::Diagnostic>> found = story_.Check();
  for (const auto& [path, old] : published_) {
    // The subscript inserts an empty list, and sending that makes the editor drop the old
    // findings.
    if (!found.contains(path)) found[path];  // gone from the story: clear its list
  }
  for (const auto& [path, diagnostics] : found) {
    const auto before = published_.find(path);
    // A path with no earlier publication is sent even if its list is empty; otherwise an unchanged
    // list is held back unless the path is the changed one.
    if (path != changed && before != published_.end() && before->second == diagnostics) continue;
    const Source* source = story_.Find(path);
    // A document gone from the story has no text left; the list added for it above is empty, so no
    // range needs converting.
    const LineIndex lines(source != nullptr ? std::string_view(source->Text) : std::string_view());
    json::Writer out;
    out.BeginObject();
    out.StringMember("jsonrpc", "2.0");
    out.StringMember("method", "textDocument/publishDiagnostics");
    out.Key("params");
    out.BeginObject();
    out.StringMember("uri", UriOfPath(path));
    out.Key("diagnostics");
    out.BeginArray();
    for (const check::Diagnostic& diagnostic : diagnostics) writeDiagnostic(diagnostic, lines, out);
    out.EndArray();
    out.EndObject();
    out.EndObject();
    send_(out.str());
  }
  // Must follow the loop: removed documents are sent their empty list once and then forgotten, so
  // later calls do not send it again.
  std::erase_if(found, [&](const auto& entry) { return story_.Find(entry.first) == nullptr; });
  published_ = std::move(found);
}

int Serve(std::istream& in, std::ostream& out) {
  // The callback keeps a reference to out, and each message is framed as soon as the server
  // produces it.
  Server server([&](std::string_view body) { WriteFrame(out, body); });
  // The flag is tested before each read, so nothing after "exit" is taken from the input.
  while (!server.Exited()) {
    const Frame frame = ReadFrame(in);
    switch (frame.Kind) {
      case FrameKind::kEnd:
        return 1;  // the client went away without "exit"
      case FrameKind::kMalformed:
        // A bad header is answered and the loop goes on with the next frame.
        server.HandleMalformedFrame(frame.Problem);
        break;
      case FrameKind::kMessage:
        server.Handle(frame.Body);
        break;
    }
  }
  // Gives 0 if "shutdown" came before "exit", otherwise 1.
  return server.ExitStatus();
}

}  // namespace lsp

// Code actions: a did-you-mean suggestion taken, a stub file for a
// missing episode, and the repairs of `dsc fix`.
#include <string>

#include "fixer/fixer.h"
#include "lsp/features.h"
#include "lsp/uri.h"
#include "support/strings.h"

namespace lsp {
namespace {

using support::Cat;

// Both ends count as inside, so ranges that merely touch meet, and so does an empty range, a bare
// cursor. With left running from 2:4 to 2:9, a cursor at 2:9 meets it and one at 2:10 does not.
bool meets(const Range& left, const Range& right) {
  const auto before = [](const Position& a, const Position& b) {
    return a.Line < b.Line || (a.Line == b.Line && a.Character < b.Character);
  };
  return !before(left.End, right.Start) && !before(right.End, left.Start);
}

// Leaves the action object open so that the caller can add diagnostics and an edit; the caller
// must close it with EndObject.
void beginAction(std::string_view title, bool preferred, json::Writer& out) {
  out.BeginObject();
  out.StringMember("title", title);
  out.StringMember("kind", "quickfix");
  out.OptionalTrueMember("isPreferred", preferred);
}

void writeTextEdit(const Range& range, std::string_view text, json::Writer& out) {
  out.BeginObject();
  out.Key("range");
  WriteRange(range, out);
  out.StringMember("newText", text);
  out.EndObject();
}

// One edit of one document: {"changes": {uri: [edit]}}.
void writeEdit(const std::string& path, const Range& range, std::string_view text,
               json::Writer& out) {
  out.Key("edit");
  out.BeginObject();
  out.Key("changes");
  out.BeginObject();
  out.Key(UriOfPath(path));
  out.BeginArray();
  writeTextEdit(range, text, out);
  out.EndArray();
  out.EndObject();
  out.EndObject();
}

// Tells the client which problem the action resolves. The range comes in already converted,
// because diagnostic.At holds source lines and columns, not protocol positions.
void writeDiagnosticReference(const check::Diagnostic& diagnostic, const Range& range,
                              json::Writer& out) {
  out.Key("diagnostics");
  out.BeginArray();
  out.BeginObject();
  out.Key("range");
  WriteRange(range, out);
  out.StringMember("code", diagnostic.Code);
  out.StringMember("message", diagnostic.Message);
  out.EndObject();
  out.EndArray();
}

// The file name a stub for an episode id gets: the id with every byte
// that is not a letter, digit, '-', '_' or '.' as '_'.
std::string stubFileName(std::string_view id) {
  std::string name;
  for (const char c : id) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores. A '/' is replaced as
    // well, which keeps the stub directly in its folder: main/01:a gives main_01_a.ds.
    name.push_back(keep ? c : '_');
  }
  return name + ".ds";
}

void writeStubAction(const Workspace& story, const std::string& path, const std::string& target,
                     const check::Diagnostic& diagnostic, const Range& range, json::Writer& out) {
  const std::size_t slash = path.rfind('/');
  // Without a workspace root the stub goes beside the document: for /s/ep1.ds the folder is /s.
  const std::string folder =
      story.Root().empty() && slash != std::string::npos ? path.substr(0, slash) : story.Root();
  const std::string stub = folder + "/" + stubFileName(target);
  const std::string uri = UriOfPath(stub);
  beginAction(Cat("Create episode ", target, " in ", stubFileName(target)), false, out);
  writeDiagnosticReference(diagnostic, range, out);
  out.Key("edit");
  out.BeginObject();
  out.Key("documentChanges");
  // The client applies these entries in order, so the file must be created before the edit that
  // fills it.
  out.BeginArray();
  out.BeginObject();
  out.StringMember("kind", "create");
  out.StringMember("uri", uri);
  out.Key("options");
  out.BeginObject();
  out.BoolMember("ignoreIfExists", true);
  out.EndObject();
  out.EndObject();
  out.BeginObject();
  out.Key("textDocument");
  out.BeginObject();
  out.StringMember("uri", uri);
  out.NullMember("version");
  out.EndObject();
  out.Key("edits");
  out.BeginArray();
  writeTextEdit(Range{}, StubEpisode(target), out);
  out.EndArray();
  out.EndObject();
  out.EndArray();
  out.EndObject();
  out.EndObject();
}

}  // namespace

// The id doubles as the title. The gate holds an @end, so the stub itself names no further
// episode.
std::string StubEpisode(std::string_view id) {
  return Cat("@episode ", id, " \"", id, "\" {\n  NARRATOR: This episode is still to be written.\n",
             "  @gate {\n    @end to_be_continued\n  }\n}\n");
}

void WriteCodeActions(const Workspace& story, const std::string& path, const Source& document,
                      std::span<const check::Diagnostic> diagnostics, const Range& range,
                      json::Writer& out) {
  const LineIndex lines(document.Text);
  out.BeginArray();
  for (const check::Diagnostic& diagnostic : diagnostics) {
    const Range at = lines.ToRange(diagnostic.At);
    if (!meets(at, range)) continue;
    // The suggestion replaces exactly the diagnostic's range. This branch does not exclude the
    // next one, so a missing target with a suggestion yields both actions.
    if (diagnostic.Suggestion) {
      beginAction(Cat("Change to '", *diagnostic.Suggestion, "'"), true, out);
      writeDiagnosticReference(diagnostic, at, out);
      writeEdit(path, at, *diagnostic.Suggestion, out);
      out.EndObject();
    }
    if (diagnostic.Code == "MISSING_TARGET") {
      for (const TargetOutline& target : story.OutlineOf(document).Targets) {
        // Both spans count lines the same way and compare directly. The loop stops at the first
        // target within the diagnostic's lines, so a diagnostic gets at most one stub action.
        if (target.At.Line >= diagnostic.At.Line && target.At.Line <= diagnostic.At.EndLine) {
          writeStubAction(story, path, target.Target, diagnostic, at, out);
          break;
        }
      }
    }
  }
  // The repairs run on the whole text, whatever range was asked for. They are offered only when a
  // fix was recorded and the text really differs, as one edit that replaces the entire document.
  const fixer::FixResult fixed = fixer::Fix(document.Text);
  if (!fixed.Fixes.empty() && fixed.Fixed != document.Text) {
    beginAction(Cat("Apply the repairs of dsc fix (", fixed.Fixes.size(), ")"), false, out);
    writeEdit(path, Range{Position{}, lines.End()}, fixed.Fixed, out);
    out.EndObject();
  }
  out.EndArray();
}

}  // namespace lsp

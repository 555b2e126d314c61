// Go to definition, references and document symbols.
#include <optional>
#include <string>

#include "lsp/features.h"
#include "lsp/uri.h"

namespace lsp {
namespace {

// Whether a one-line span holds the 1-based line and column (its end
// counts, so that a cursor just after a word is on it).
bool holds(const ast::Span& span, std::int64_t line, std::int64_t col) {
  // Columns matter only on the first and last line of a span; a line strictly between them is
  // inside at any column. With Col 11 and EndCol 14 on one line, columns 11 to 14 are held and 10
  // and 15 are not.
  if (!span.Known() || line < span.Line || line > span.EndLine) return false;
  if (line == span.Line && col < span.Col) return false;
  if (line == span.EndLine && col > span.EndCol) return false;
  return true;
}

// The episode id that the place names: a gate target under it, or the
// heading it is on.
std::optional<std::string> episodeAt(const Place& place, bool with_heading) {
  const Outline& outline = place.Story.OutlineOf(place.Document);
  const LineIndex lines(place.Document.Text);
  // The place counts lines from 0 and characters in UTF-16 units, while spans count lines and code
  // point columns from 1, so both are converted before comparing.
  const std::int64_t line = place.At.Line + 1;
  const std::int64_t col = lines.ColumnOf(place.At);
  for (const TargetOutline& target : outline.Targets) {
    if (holds(target.At, line, col)) return target.Target;
  }
  // An outline that did not parse has no episode id to return, hence the check of Parsed. A caller
  // that passes false for with_heading gets nullopt on a heading.
  if (with_heading && outline.Parsed && holds(outline.Heading, line, col)) {
    return outline.EpisodeId;
  }
  return std::nullopt;
}

}  // namespace

// Writes one bare value, so inside an object the caller must write the key first, as WriteLocation
// does with "range".
void WriteRange(const Range& range, json::Writer& out) {
  out.BeginObject();
  out.Key("start");
  out.BeginObject();
  out.IntMember("line", range.Start.Line);
  out.IntMember("character", range.Start.Character);
  out.EndObject();
  out.Key("end");
  out.BeginObject();
  out.IntMember("line", range.End.Line);
  out.IntMember("character", range.End.Character);
  out.EndObject();
  out.EndObject();
}

void WriteLocation(const std::string& path, const Range& range, json::Writer& out) {
  out.BeginObject();
  out.StringMember("uri", UriOfPath(path));
  out.Key("range");
  WriteRange(range, out);
  out.EndObject();
}

// Looks up the target under the cursor and lists the heading of each parsed source with that
// episode id; duplicates of an id therefore give several locations. A cursor on a heading finds
// nothing, since episodeAt is called without headings.
void WriteDefinition(const Place& place, json::Writer& out) {
  const std::optional<std::string> target = episodeAt(place, false);
  bool any = false;
  if (target) {
    for (const auto& [path, source] : place.Story.Sources()) {
      const Outline& outline = place.Story.OutlineOf(source);
      if (!outline.Parsed || outline.EpisodeId != *target) continue;
      // The array is opened at the first match, so that without a match the result can still be
      // null instead of an empty array.
      if (!any) out.BeginArray();
      any = true;
      WriteLocation(path, LineIndex(source.Text).ToRange(outline.Heading), out);
    }
  }
  if (any) {
    out.EndArray();
  } else {
    out.Null();
  }
}

// Unlike WriteDefinition, this also starts from a heading, and it answers with an array even when
// nothing is found.
void WriteReferences(const Place& place, bool include_declaration, json::Writer& out) {
  const std::optional<std::string> episode = episodeAt(place, true);
  out.BeginArray();
  if (episode) {
    for (const auto& [path, source] : place.Story.Sources()) {
      const Outline& outline = place.Story.OutlineOf(source);
      // Ranges must be computed from the text of the source being listed, not from that of the
      // document the cursor is in.
      const LineIndex lines(source.Text);
      // The declaration comes before the targets of the same file. A source that did not parse has
      // no targets either, so it adds nothing.
      if (include_declaration && outline.Parsed && outline.EpisodeId == *episode) {
        WriteLocation(path, lines.ToRange(outline.Heading), out);
      }
      for (const TargetOutline& target : outline.Targets) {
        if (target.Target == *episode) WriteLocation(path, lines.ToRange(target.At), out);
      }
    }
  }
  out.EndArray();
}

namespace {

// The protocol's symbol kinds used here.
constexpr int kSymbolModule = 2;
constexpr int kSymbolEnum = 10;
constexpr int kSymbolEnumMember = 22;

// Leaves the object open so that the caller can add "children"; each call therefore needs a
// matching EndObject. The protocol requires selection to lie within range.
void beginSymbol(std::string_view name, std::string_view detail, int kind, const Range& range,
                 const Range& selection, json::Writer& out) {
  out.BeginObject();
  out.StringMember("name", name);
  out.OptionalStringMember("detail", detail);
  out.IntMember("kind", kind);
  out.Key("range");
  WriteRange(range, out);
  out.Key("selectionRange");
  WriteRange(selection, out);
}

}  // namespace

// Builds a tree of episode, choices and options. A document that does not parse gives an empty
// array.
void WriteDocumentSymbols(const Source& document, const Workspace& story, json::Writer& out) {
  const Outline& outline = story.OutlineOf(document);
  out.BeginArray();
  if (outline.Parsed) {
    const LineIndex lines(document.Text);
    const Range heading = lines.ToRange(outline.Heading);
    // The outline holds only the heading's span, so the episode's range is stretched from there to
    // the end of the text to enclose its choices.
    beginSymbol(outline.EpisodeId, outline.Title, kSymbolModule, Range{heading.Start, lines.End()},
                heading, out);
    out.Key("children");
    out.BeginArray();
    for (const ChoiceOutline& choice : outline.Choices) {
      const Range whole = lines.ToRange(choice.At);
      // The word "@choice" is 7 units long: a choice starting at character 2 gets the selection 2
      // to 9.
      const Range start{whole.Start, Position{whole.Start.Line, whole.Start.Character + 7}};
      beginSymbol("@choice", "", kSymbolEnum, whole, start, out);
      out.Key("children");
      out.BeginArray();
      for (const OptionOutline& option : choice.Options) {
        const Range at = lines.ToRange(option.At);
        // The detail joins mode and quoted text. An option has no children, so its object is
        // closed right away, and its heading serves as both ranges.
        beginSymbol(option.Id, option.Mode + " \"" + option.Text + "\"", kSymbolEnumMember, at, at,
                    out);
        out.EndObject();
      }
      out.EndArray();
      out.EndObject();
    }
    out.EndArray();
    out.EndObject();
  }
  out.EndArray();
}

}  // namespace lsp

/*
 * Prints a list of diagnostics as plain text, as one JSON object per line, or as a SARIF 2.1.0
 * log. All three keep the order of the input. For an empty list the first two give an empty
 * string, while SARIF still gives a whole document with empty rules and results. The SARIF helpers
 * append to one shared json::Writer, so each Begin needs its End and the calls must follow the
 * nesting of the output.
 */
#include "check/format.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "check/rules.h"
#include "json/writer.h"
#include "support/strings.h"

namespace check {
namespace {

using support::Cat;

// A file name as a URI reference: unreserved bytes and "/" stay, every
// other byte is percent-encoded, so spaces and "#" cannot break it.
std::string uriOf(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (const char c : path) {
    // char may be signed, and a negative value would give a wrong index into kHex after the shift.
    // As an unsigned byte, a space (0x20) becomes %20 and the two bytes of "é" become %C3%A9. A
    // "%" in the name is encoded too, as %25, so it cannot pass for an escape.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                      c == '~' || c == '/';
    if (keep) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    }
  }
  return uri;
}

// Writes only the value, so the caller has to write the key first. The span goes out unchanged,
// since SARIF also counts from 1 and puts endColumn just past the last character.
void writeRegion(json::Writer& writer, const ast::Span& at) {
  writer.BeginObject();
  writer.Key("startLine");
  writer.Int(at.Line);
  writer.Key("startColumn");
  writer.Int(at.Col);
  writer.Key("endLine");
  writer.Int(at.EndLine);
  writer.Key("endColumn");
  writer.Int(at.EndCol);
  writer.EndObject();
}

// Unlike writeRegion, this writes its own key and so has to be called inside an open object.
// writeText works the same way.
void writeArtifact(json::Writer& writer, std::string_view file) {
  writer.Key("artifactLocation");
  writer.BeginObject();
  writer.Key("uri");
  writer.String(uriOf(file));
  writer.EndObject();
}

void writeText(json::Writer& writer, std::string_view key, std::string_view text) {
  writer.Key(key);
  writer.BeginObject();
  writer.Key("text");
  writer.String(text);
  writer.EndObject();
}

// rule_index must be the place of the diagnostic's code in the rules array that FormatSarif has
// written, because readers look the rule up by it.
void writeResult(json::Writer& writer, const Diagnostic& diagnostic, std::size_t rule_index) {
  writer.BeginObject();
  writer.Key("ruleId");
  writer.String(diagnostic.Code);
  writer.Key("ruleIndex");
  writer.Int(static_cast<std::int64_t>(rule_index));
  writer.Key("level");
  writer.String(SeverityName(diagnostic.Severity));
  writeText(writer, "message", diagnostic.Message);
  writer.Key("locations");
  writer.BeginArray();
  writer.BeginObject();
  writer.Key("physicalLocation");
  writer.BeginObject();
  writeArtifact(writer, diagnostic.File);
  writer.Key("region");
  writeRegion(writer, diagnostic.At);
  writer.EndObject();
  writer.EndObject();
  writer.EndArray();
  // The replacement covers exactly the reported span: for "bg pier" the deleted region is those
  // seven characters and the inserted text is "@bg pier". Without a suggestion the key is left
  // out.
  if (diagnostic.Suggestion) {
    writer.Key("fixes");
    writer.BeginArray();
    writer.BeginObject();
    writeText(writer, "description", Cat("Replace with \"", *diagnostic.Suggestion, "\""));
    writer.Key("artifactChanges");
    writer.BeginArray();
    writer.BeginObject();
    writeArtifact(writer, diagnostic.File);
    writer.Key("replacements");
    writer.BeginArray();
    writer.BeginObject();
    writer.Key("deletedRegion");
    writeRegion(writer, diagnostic.At);
    writer.Key("insertedContent");
    writer.BeginObject();
    writer.Key("text");
    writer.String(*diagnostic.Suggestion);
    writer.EndObject();
    writer.EndObject();
    writer.EndArray();
    writer.EndObject();
    writer.EndArray();
    writer.EndObject();
    writer.EndArray();
  }
  writer.EndObject();
}

}  // namespace

// One line per finding, such as "a.ds:2:3: warning: [SKIPPED_TEXT] x". The end of the span and the
// suggestion are not printed.
std::string FormatText(std::span<const Diagnostic> diagnostics) {
  std::string out;
  for (const Diagnostic& diagnostic : diagnostics) {
    out += Cat(diagnostic.File, ":", diagnostic.At.Line, ":", diagnostic.At.Col, ": ",
               SeverityName(diagnostic.Severity), ": [", diagnostic.Code, "] ", diagnostic.Message,
               "\n");
  }
  return out;
}

std::string FormatJsonLines(std::span<const Diagnostic> diagnostics) {
  std::string out;
  for (const Diagnostic& diagnostic : diagnostics) {
    out += "{\"file\":";
    // Strings go through AppendQuoted for quoting and escaping; numbers can be appended as they
    // are.
    json::AppendQuoted(out, diagnostic.File);
    out += Cat(",\"line\":", diagnostic.At.Line, ",\"col\":", diagnostic.At.Col,
               ",\"end_line\":", diagnostic.At.EndLine, ",\"end_col\":", diagnostic.At.EndCol,
               ",\"severity\":");
    json::AppendQuoted(out, SeverityName(diagnostic.Severity));
    out += ",\"code\":";
    json::AppendQuoted(out, diagnostic.Code);
    out += ",\"message\":";
    json::AppendQuoted(out, diagnostic.Message);
    // A missing suggestion leaves out the key rather than writing null.
    if (diagnostic.Suggestion) {
      out += ",\"suggestion\":";
      json::AppendQuoted(out, *diagnostic.Suggestion);
    }
    out += "}\n";
  }
  return out;
}

std::string FormatSarif(std::span<const Diagnostic> diagnostics) {
  // These views point into the Code strings of the diagnostics, so no text is copied and the input
  // must stay unchanged until the end.
  std::vector<std::string_view> codes;
  for (const Diagnostic& diagnostic : diagnostics) codes.push_back(diagnostic.Code);
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

  json::Writer writer;
  writer.BeginObject();
  writer.Key("$schema");
  writer.String("https://json.schemastore.org/sarif-2.1.0.json");
  writer.Key("version");
  writer.String("2.1.0");
  writer.Key("runs");
  writer.BeginArray();
  writer.BeginObject();
  writer.Key("tool");
  writer.BeginObject();
  writer.Key("driver");
  writer.BeginObject();
  writer.Key("name");
  writer.String("dsc");
  writer.Key("rules");
  writer.BeginArray();
  for (const std::string_view code : codes) {
    writer.BeginObject();
    writer.Key("id");
    writer.String(code);
    // A code without a summary is still listed, because leaving it out would shift the index of
    // every later rule.
    if (const std::string_view summary = RuleSummary(code); !summary.empty()) {
      writeText(writer, "shortDescription", summary);
    }
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  writer.EndObject();
  // Tells readers that columns count code points, as ast::Span does, and not UTF-16 units.
  writer.Key("columnKind");
  writer.String("unicodeCodePoints");
  writer.Key("results");
  writer.BeginArray();
  for (const Diagnostic& diagnostic : diagnostics) {
    // The search relies on the sorted codes and always hits, since they were gathered from these
    // same diagnostics. For SYNTAX, MISSING_ASSET, SYNTAX the rules are MISSING_ASSET and SYNTAX,
    // and the results get the indexes 1, 0 and 1.
    const auto rule = std::lower_bound(codes.begin(), codes.end(), diagnostic.Code);
    writeResult(writer, diagnostic, static_cast<std::size_t>(rule - codes.begin()));
  }
  writer.EndArray();
  writer.EndObject();
  writer.EndArray();
  writer.EndObject();
  std::string out = writer.Take();
  out += '\n';
  return out;
}

std::string FormatDiagnostics(std::span<const Diagnostic> diagnostics, Format format) {
  switch (format) {
    case Format::kText:
      return FormatText(diagnostics);
    case Format::kJson:
      return FormatJsonLines(diagnostics);
    case Format::kSarif:
      return FormatSarif(diagnostics);
  }
  // Reached only by a value outside the enumerators; it gives every path a return value.
  return FormatText(diagnostics);
}

}  // namespace check

// Hover: a gate target's title, a brave check's chance and an asset's URL.
#include <optional>
#include <string>

#include "lsp/chance.h"
#include "lsp/features.h"
#include "lsp/line_scan.h"
#include "support/strings.h"

namespace lsp {
namespace {

using support::Cat;

// Lines are one-based here and both ends count; an unknown span matches no line.
bool onLine(const ast::Span& span, std::int64_t line) {
  return span.Known() && line >= span.Line && line <= span.EndLine;
}

std::optional<std::string> targetHover(const Place& place, std::int64_t line, std::int64_t col) {
  const Outline& outline = place.Story.OutlineOf(place.Document);
  for (const TargetOutline& target : outline.Targets) {
    // A column equal to EndCol still counts as on the target.
    if (target.At.Line != line || col < target.At.Col || col > target.At.EndCol) continue;
    for (const auto& [path, source] : place.Story.Sources()) {
      const Outline& other = place.Story.OutlineOf(source);
      if (other.Parsed && other.EpisodeId == target.Target) {
        return Cat("**", target.Target, "**: ", other.Title);
      }
    }
    return Cat("**", target.Target, "**: no episode of the story has this id");
  }
  return std::nullopt;
}

// Zero and positive values get a plus sign: 2 gives "+2", 0 gives "+0", and -1 stays "-1".
std::string signedText(std::int64_t value) {
  // Built with Cat: GCC 12 warns falsely (-Wrestrict) on "+" + std::string.
  return value < 0 ? std::to_string(value) : Cat("+", value);
}

// On a brave option's heading, or on a line of its check block (the lines
// after the heading up to the option's first statement).
std::optional<std::string> checkHover(const Place& place, std::int64_t line) {
  const Outline& outline = place.Story.OutlineOf(place.Document);
  const OptionOutline* found = nullptr;
  for (const ChoiceOutline& choice : outline.Choices) {
    for (const OptionOutline& option : choice.Options) {
      // Keeps the nearest brave option with a check that starts on or above the line; whether the
      // line belongs to its check block is settled below.
      if (!option.Check || option.Mode != "brave" || option.At.Line > line) continue;
      if (found == nullptr || option.At.Line > found->At.Line) found = &option;
    }
  }
  if (found == nullptr) return std::nullopt;
  if (!onLine(found->At, line)) {
    // A check block's own lines: "check {", "attr: X", "dc: N" and "}".
    const LineIndex lines(place.Document.Text);
    for (std::int64_t between = found->At.EndLine + 1; between <= line; ++between) {
      // Source spans count lines from one and LineIndex from zero, hence the minus one.
      const std::vector<Word> words = WordsOf(lines.Line(between - 1));
      if (words.empty()) return std::nullopt;
      const std::string_view first = words.front().Text;
      if (first != "check" && first != "check{" && first != "attr:" && first != "dc:" &&
          first != "}" && first != "{") {
        return std::nullopt;
      }
      if (first == "}" && between < line) return std::nullopt;
    }
  }
  const CheckChance chance = NaturalSuccessChance(found->Check->Attr, found->Check->DC);
  return Cat("Brave check on ", chance.Attr, ", DC ", found->Check->DC, ": ", chance.Percent,
             "% chance of natural success at the starting ", chance.Attr, " ", chance.Value,
             " (modifier ", signedText(chance.Modifier), ")");
}

std::optional<std::string> assetHover(const Place& place) {
  const resolver::Resolver* mapping = place.Story.Mapping();
  if (mapping == nullptr) return std::nullopt;
  const LineIndex lines(place.Document.Text);
  const std::vector<Word> words = WordsOf(lines.Line(place.At.Line));
  const std::optional<std::size_t> index = WordIndexAt(words, lines.ByteInLine(place.At));
  // Only the word right after the directive can be a handle, so other positions show nothing. The
  // words come from the raw line, which lets this work while the document does not parse.
  if (!index || *index != 1) return std::nullopt;
  const std::optional<std::string> url = AssetUrlOf(words[0].Text, words[1].Text, *mapping);
  if (!url) return std::nullopt;
  return Cat("`", words[1].Text, "`: ", *url);
}

}  // namespace

// Asks for a target, an asset and a check in turn and writes the first answer, or null when there
// is none. The check goes last: it answers for whole lines, the other two only for a place within
// one.
void WriteHover(const Place& place, json::Writer& out) {
  const LineIndex lines(place.Document.Text);
  // The protocol counts lines from zero, source spans from one.
  const std::int64_t line = place.At.Line + 1;
  const std::int64_t col = lines.ColumnOf(place.At);
  std::optional<std::string> text = targetHover(place, line, col);
  if (!text) text = assetHover(place);
  if (!text) text = checkHover(place, line);
  if (!text) {
    out.Null();
    return;
  }
  out.BeginObject();
  out.Key("contents");
  out.BeginObject();
  out.StringMember("kind", "markdown");
  out.StringMember("value", *text);
  out.EndObject();
  out.EndObject();
}

}  // namespace lsp

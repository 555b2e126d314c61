// Completion from the text before the cursor, so that it works on a line
// still being written.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ast/keywords.h"
#include "lsp/features.h"
#include "lsp/line_scan.h"
#include "player/account.h"

namespace lsp {
namespace {

// The protocol's completion item kinds used here.
enum class ItemKind {
  // These numbers reach the client unchanged through the cast in WriteCompletion, so they must
  // stay those of the protocol.
  kVariable = 6,
  kField = 5,
  kValue = 12,
  kKeyword = 14,
  kSnippet = 15,
  kReference = 18,
  kEnumMember = 20,
  kConstant = 21
};

struct Item {
  std::string Label;
  ItemKind Kind = ItemKind::kValue;
  std::string Detail;
  std::string Snippet;  // empty: the label is inserted as it is
};

// Snippets for the directives that open a block, written after the "@".
struct BlockSnippet {
  // Has to equal a word of the directive table: addDirectives looks snippets up by it, and one
  // that matches nothing is never offered.
  std::string_view Word;
  std::string_view Body;
};
// In a body, ${1:id} is a tab stop with a default, ${2|safe,brave|} a tab stop with choices, and
// $0 the final cursor position. The outer directive has no "@" because that is already typed,
// while nested ones carry theirs.
constexpr BlockSnippet kBlockSnippets[] = {
    {"episode",
     "episode ${1:id} \"${2:Title}\" {\n\t$0\n\t@gate {\n\t\t@end "
     "${3|complete,to_be_continued,bad_ending|}\n\t}\n}"},
    {"choice",
     "choice {\n\t@option ${1:first} ${2|safe,brave|} \"${3:text}\" {\n\t\t$0\n\t}\n\t@option "
     "${4:second} safe \"${5:text}\" {\n\t}\n}"},
    {"option", "option ${1:id} ${2|safe,brave|} \"${3:text}\" {\n\t$0\n}"},
    {"if", "if (${1:condition}) {\n\t$0\n}"},
    {"gate", "gate {\n\t@next ${1:target}\n}"},
    {"phone", "phone {\n\t@text from ${1:Character}: $0\n}"},
    {"achievement",
     "achievement ${1:ID} {\n\tname: \"${2:Name}\"\n\trarity: "
     "${3|uncommon,rare,epic,legendary|}\n\t"
     "description: \"${4:text}\"\n}"},
};

std::vector<std::string_view> directiveWords() {
  // DUSK_DIRECTIVES applies the macro to its entries and this one keeps just the word, so a
  // directive added to that list is completed without a change here.
  return {
#define DUSK_DIRECTIVE_WORD(name, word, shape) word,
      DUSK_DIRECTIVES(DUSK_DIRECTIVE_WORD)
#undef DUSK_DIRECTIVE_WORD
  };
}

void addDirectives(std::vector<Item>& items) {
  for (const std::string_view word : directiveWords()) {
    Item item{std::string(word), ItemKind::kKeyword, "directive", ""};
    for (const BlockSnippet& snippet : kBlockSnippets) {
      if (snippet.Word == word) {
        item.Kind = ItemKind::kSnippet;
        item.Detail = "block";
        item.Snippet = snippet.Body;
      }
    }
    items.push_back(std::move(item));
  }
}

// Speakers written anywhere in the story, and the narrator and the reader.
std::set<std::string> speakerNames(const Workspace& story) {
  std::set<std::string> names = {"NARRATOR", "YOU"};
  for (const auto& [path, source] : story.Sources()) {
    for (const std::string& name : story.OutlineOf(source).Speakers) names.insert(name);
  }
  return names;
}

// The mapping's characters, as directives name them.
std::set<std::string> mappedCharacters(const Workspace& story) {
  std::set<std::string> names;
  // Without a mapping the set stays empty and no character is offered.
  if (story.Mapping() != nullptr) {
    for (const auto& [name, looks] : story.Mapping()->Characters) names.insert(name);
  }
  return names;
}

// The second word of every line whose first word is first, in every
// source or in one.
void collectSecondWords(std::string_view text, std::string_view first, std::set<std::string>& out) {
  // Scans raw text instead of an outline, so names are found even in a document that does not
  // parse. With "@option" as first, the line "@option run brave" adds "run".
  const LineIndex lines(text);
  for (std::size_t line = 0; line < lines.LineCount(); ++line) {
    const std::vector<Word> words = WordsOf(lines.Line(static_cast<std::int64_t>(line)));
    if (words.size() >= 2 && words[0].Text == first) out.insert(std::string(words[1].Text));
  }
}

// Joins the attributes of a fresh account with those written after "attr:" in the sources, so one
// that only the story uses is offered too; the set drops repeats.
std::set<std::string> attributeNames(const Workspace& story) {
  player::LiveAccount account(player::Config{}, {});
  std::set<std::string> names;
  for (std::string& name : account.attributeNames()) names.insert(std::move(name));
  for (const auto& [path, source] : story.Sources()) {
    collectSecondWords(source.Text, "attr:", names);
  }
  return names;
}

void addNames(const std::set<std::string>& names, ItemKind kind, std::string_view detail,
              std::vector<Item>& items) {
  for (const std::string& name : names) items.push_back(Item{name, kind, std::string(detail), ""});
}

// A condition is open when the text before the cursor has a "(" that no
// ")" closes.
bool inCondition(std::string_view before) {
  int depth = 0;
  for (const char c : before) {
    if (c == '(') ++depth;
    // The guard keeps a stray ")" from cancelling a later "(": for the text ") (" the depth ends
    // at 1, not 0.
    if (c == ')' && depth > 0) --depth;
  }
  return depth > 0;
}

// Steps back over word bytes to find the word at the cursor, then splits it at its last dot. For
// "(check.su" the owner is "check" and the check results are offered; an owner other than "check"
// or "affection" is taken for an option id. Nothing is filtered by the part already typed.
void conditionItems(const Place& place, std::string_view before, std::vector<Item>& items) {
  std::size_t start = before.size();
  while (start > 0 && IsWordByte(before[start - 1])) --start;
  const std::string_view word = before.substr(start);
  const std::size_t dot = word.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view owner = word.substr(0, dot);
    if (owner == "affection") {
      addNames(mappedCharacters(place.Story), ItemKind::kVariable, "character", items);
      return;
    }
    const bool isCheck = owner == "check";
    // Both arms become spans because the conditional needs one common type.
    for (const std::string_view result :
         isCheck ? std::span<const std::string_view>(ast::kValidCheckResults)
                 : std::span<const std::string_view>(ast::kValidChoiceResults)) {
      items.push_back(Item{std::string(result), ItemKind::kEnumMember, "result", ""});
    }
    return;
  }
  std::set<std::string> options;
  collectSecondWords(place.Document.Text, "@option", options);
  for (const std::string& option : options) {
    items.push_back(Item{option, ItemKind::kField, "option of this episode",
                         option + ".${1|success,fail,any|}"});
  }
  items.push_back(
      Item{"check", ItemKind::kKeyword, "this option's check", "check.${1|success,fail|}"});
  items.push_back(Item{"affection", ItemKind::kKeyword, "a character's affection", "affection.$1"});
}

std::vector<Item> itemsAt(const Place& place) {
  std::vector<Item> items;
  const LineIndex lines(place.Document.Text);
  const std::string_view line = lines.Line(place.At.Line);
  const std::string_view before = line.substr(0, lines.ByteInLine(place.At));
  const std::vector<Word> words = WordsOf(before);
  const bool afterSpace = !before.empty() && (before.back() == ' ' || before.back() == '\t');
  // The index of the word being written.
  const std::size_t index = words.empty() ? 0 : words.size() - (afterSpace ? 0 : 1);

  // Tested before the word index, since a condition can be open at any word and would otherwise be
  // answered with directives or assets.
  if (inCondition(before)) {
    conditionItems(place, before, items);
    return items;
  }
  if (index == 0) {
    const std::string_view word = words.empty() ? std::string_view() : words[0].Text;
    if (!word.empty() && (word.front() == '@' || word.front() == '&')) {
      addDirectives(items);
      addNames(mappedCharacters(place.Story), ItemKind::kVariable, "character", items);
    } else {
      addNames(speakerNames(place.Story), ItemKind::kVariable, "speaker", items);
    }
    return items;
  }
  // The index is at least 1 here, which means that words is not empty.
  const std::string_view first = words[0].Text;
  if (index == 1 && first == "attr:") {
    addNames(attributeNames(place.Story), ItemKind::kConstant, "attribute", items);
    return items;
  }
  if (index == 1 && first == "@affection") {
    addNames(mappedCharacters(place.Story), ItemKind::kVariable, "character", items);
    return items;
  }
  if (index == 1 && first == "@next") {
    std::set<std::string> episodes;
    for (const auto& [path, source] : place.Story.Sources()) {
      const Outline& outline = place.Story.OutlineOf(source);
      // Only a parsed source is relied on for its episode id.
      if (outline.Parsed) episodes.insert(outline.EpisodeId);
    }
    addNames(episodes, ItemKind::kReference, "episode", items);
    return items;
  }
  // Takes the second word of the remaining directives. The lookup returns null unless first names
  // an asset kind or a mapped character, whose looks are then listed with their paths as detail.
  if (index == 1 && place.Story.Mapping() != nullptr) {
    const resolver::StringMap* table = AssetTableOf(first, *place.Story.Mapping());
    if (table != nullptr) {
      for (const auto& [handle, path] : *table) {
        items.push_back(Item{handle, ItemKind::kValue, path, ""});
      }
    }
  }
  return items;
}

}  // namespace

void WriteCompletion(const Place& place, json::Writer& out) {
  constexpr int kSnippetFormat = 2;
  out.BeginObject();
  // Declares the list complete, so the client can narrow it by itself as typing goes on instead of
  // asking again.
  out.BoolMember("isIncomplete", false);
  out.Key("items");
  out.BeginArray();
  for (const Item& item : itemsAt(place)) {
    out.BeginObject();
    out.StringMember("label", item.Label);
    out.IntMember("kind", static_cast<int>(item.Kind));
    out.OptionalStringMember("detail", item.Detail);
    // Without the snippet format the client would take placeholders such as $0 as literal text.
    if (!item.Snippet.empty()) {
      out.StringMember("insertText", item.Snippet);
      out.IntMember("insertTextFormat", kSnippetFormat);
    }
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
}

}  // namespace lsp

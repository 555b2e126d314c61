/*
 * Reports three kinds of authoring slip as warnings: skipped text, directives that look like
 * misspelt keywords, and speakers that resemble a known name. The SlipFinder constructor first
 * gathers the names of the whole story, because later verdicts depend on them: a name that speaks
 * anywhere is no misspelt directive, and a frequent speaker is a candidate for a rare one. Run
 * then goes through the documents one by one, handling directives before skipped text, since a
 * directive can claim the skipped text that follows it on its line.
 */
#include "check/slips.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "check/similar.h"
#include "check/source_text.h"
#include "lexer/lexer.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace check {
namespace {

using support::Cat;
using support::Quote;

// The words that begin a directive, or a part of one, after "@". "on" and
// "ending" are left out: the parser refuses them wherever they stand.
const std::array<std::string, 22> kDirectiveKeywords = {
    "if",    "else",  "bg",     "cg",     "sfx",      "text",      "music",     "trick",
    "pause", "phone", "choice", "signal", "minigame", "affection", "butterfly", "achievement",
    "gate",  "next",  "end",    "option", "episode",  "check"};

// The speakers that the language knows by name.
const std::array<std::string, 3> kBuiltInSpeakers = {"NARRATOR", "YOU", "INNER_THOUGHT"};

// Speakers used this often are taken as the story's cast.
constexpr int kCastLines = 3;

// Uses the decoder's own widths rather than counting lead bytes, so that an invalid byte counts as
// one column, as it does in spans. The loop relies on a width of at least one for text that is not
// empty.
std::size_t codePoints(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(support::DecodeRune(text).width);
    ++count;
  }
  return count;
}

// The keyword that word is a slip for: the same word in another letter
// case, else the closest within its slip limit.
std::optional<std::string> keywordFor(std::string_view word) {
  for (const std::string& keyword : kDirectiveKeywords) {
    if (keyword != word && support::EqualFold(keyword, word)) return keyword;
  }
  // ClosestName passes over word itself, so a correct keyword would be turned into another one:
  // "bg" would give "cg", one edit away. Callers therefore test isKeyword first.
  return ClosestName(word, kDirectiveKeywords);
}

bool isKeyword(std::string_view word) {
  return std::find(kDirectiveKeywords.begin(), kDirectiveKeywords.end(), word) !=
         kDirectiveKeywords.end();
}

// The length of the identifier at the start of text (the lexer's rule,
// without the ":" joins).
std::size_t identifierLength(std::string_view text) {
  std::size_t length = 0;
  bool first = true;
  while (length < text.size()) {
    const support::DecodedRune rune = support::DecodeRune(text.substr(length));
    if (first ? !lexer::IsIdentStart(rune.code_point) : !lexer::IsIdentContinue(rune.code_point)) {
      break;
    }
    first = false;
    length += rune.width;
  }
  return length;
}

class SlipFinder {
 public:
  // documents and results run in parallel, and found must already hold one list for each document,
  // because add indexes it without growing it. The object keeps only views and a reference, so the
  // data behind all three must outlive it.
  SlipFinder(std::span<const Document> documents, std::span<const DocumentResult> results,
             std::vector<std::vector<Diagnostic>>& found)
      : documents_(documents), results_(results), found_(found) {
    for (const DocumentResult& result : results) {
      for (const NameUse& use : result.Facts.Speakers) {
        ++lines_[use.Name];
        speaking_.insert(support::ToLower(use.Name));
      }
      for (const std::string& sender : result.Facts.Senders) {
        speaking_.insert(support::ToLower(sender));
      }
    }
    std::vector<std::pair<int, std::string>> cast;
    for (const auto& [name, count] : lines_) {
      // The count is negated so that the plain ascending sort of pairs puts the largest first: 12
      // and 3 lines become -12 and -3.
      if (count >= kCastLines) cast.emplace_back(-count, name);
    }
    std::sort(cast.begin(), cast.end());  // most lines first, then by name
    // The order matters, because ClosestName keeps the earlier of two equally close names:
    // built-in ones win, then the busiest speakers.
    speakers_.assign(kBuiltInSpeakers.begin(), kBuiltInSpeakers.end());
    for (auto& [count, name] : cast) speakers_.push_back(std::move(name));
  }

  void Run() {
    for (std::size_t i = 0; i < documents_.size(); ++i) {
      const SourceText source(documents_[i].Text);
      const DocumentFacts& facts = results_[i].Facts;
      std::vector<bool> skip_taken(facts.Skipped.size(), false);
      for (const NameUse& use : facts.Directives) directive(i, source, use, skip_taken);
      for (std::size_t s = 0; s < facts.Skipped.size(); ++s) {
        if (!skip_taken[s]) skipped(i, source, facts.Skipped[s]);
      }
      for (const NameUse& use : facts.Speakers) speaker(i, use);
    }
  }

 private:
  void add(std::size_t document, ast::Span at, std::string code, std::string message,
           std::optional<std::string> suggestion) {
    found_[document].push_back(Diagnostic{documents_[document].Name, at, Severity::kWarning,
                                          std::move(code), std::move(message),
                                          std::move(suggestion)});
  }

  void directive(std::size_t document, const SourceText& source, const NameUse& use,
                 std::vector<bool>& skip_taken) {
    const std::string& word = use.Name;
    // Both sides are lower-cased, so "@ann" is accepted once Ann speaks or sends a message in any
    // document.
    if (speaking_.contains(support::ToLower(word))) return;
    const std::string quoted = Quote(Cat("@", word));
    if (isKeyword(word)) {
      add(document, use.At, "UNKNOWN_DIRECTIVE",
          Cat(quoted, " is read as a character directive for ", Quote(word), ": ", Quote(word),
              " does not begin a statement here"),
          std::nullopt);
      return;
    }
    const std::optional<std::string> keyword = keywordFor(word);
    if (!keyword) return;
    // Text that the parser skipped right after the directive on its line
    // (the "+1" of "@Affection Ann +1") belongs to the same slip.
    ast::Span at = use.At;
    const std::vector<ast::Span>& skipped = results_[document].Facts.Skipped;
    for (std::size_t s = 0; s < skipped.size(); ++s) {
      if (skipped[s].Line == at.EndLine && skipped[s].Col >= at.EndCol) {
        at.EndLine = skipped[s].EndLine;
        at.EndCol = skipped[s].EndCol;
        // Marks the text as taken, so that Run does not report it a second time.
        skip_taken[s] = true;
        break;
      }
    }
    std::string replaced(source.Slice(at));
    // Only the first occurrence is replaced, which leaves the arguments as written: "@Affection
    // Ann +1" becomes "@affection Ann +1".
    if (const std::size_t found = replaced.find(word); found != std::string::npos) {
      replaced.replace(found, word.size(), *keyword);
    }
    add(document, at, "UNKNOWN_DIRECTIVE",
        Cat(quoted, " is read as a character directive for ", Quote(word), "; did you mean ",
            Quote(Cat("@", *keyword)), "?"),
        replaced);
  }

  void skipped(std::size_t document, const SourceText& source, const ast::Span& at) {
    const std::string_view text = source.Slice(at);
    const std::string quoted = Quote(text);
    const std::size_t name = identifierLength(text);
    // "NARRATOR:The bell rings." lexes as one identifier and the rest.
    if (name > 0 && name + 1 < text.size() && text[name] == ':' && text[name + 1] != ' ' &&
        text[name + 1] != '\t') {
      // For "NARRATOR:The bell rings." name is 8, and the rewritten line is "NARRATOR: The bell
      // rings." The size test in the condition has to stand before the reads of text[name] and
      // text[name + 1], which it keeps in range.
      std::string line = Cat(text.substr(0, name), ": ", text.substr(name + 1));
      add(document, at, "SKIPPED_TEXT",
          Cat("skipped text ", quoted, ": a dialogue line needs a space after the colon; ",
              "did you mean ", Quote(line), "?"),
          line);
      return;
    }
    if (name > 0) {
      // An exact keyword is kept as it is and a near one corrected: "bg pier" gives "@bg pier" and
      // "musik calm" gives "@music calm".
      if (std::optional<std::string> keyword =
              isKeyword(text.substr(0, name)) ? std::optional<std::string>(text.substr(0, name))
                                              : keywordFor(text.substr(0, name))) {
        std::string line = Cat("@", *keyword, text.substr(name));
        add(document, at, "SKIPPED_TEXT",
            Cat("skipped text ", quoted, ": a directive starts with \"@\"; did you mean ",
                Quote(line), "?"),
            line);
        return;
      }
    }
    add(document, at, "SKIPPED_TEXT",
        Cat("skipped text ", quoted,
            ": a statement starts with \"@\", \"&\" or a speaker followed by \": \""),
        std::nullopt);
  }

  void speaker(std::size_t document, const NameUse& use) {
    // A speaker with exactly one line is suspect, one with kCastLines or more is a candidate, and
    // one with two lines is neither. The constructor has counted every speaker, so the lookup adds
    // no entry.
    if (lines_[use.Name] > 1) return;
    const std::optional<std::string> meant = ClosestName(use.Name, speakers_);
    if (!meant) return;
    // The span is cut to the name, so that the suggestion replaces nothing but that: "NARATOR" at
    // column 1 ends at column 8, which is exclusive.
    const ast::Span at{use.At.Line, use.At.Col, use.At.Line,
                       use.At.Col + static_cast<std::int64_t>(codePoints(use.Name))};
    add(document, at, "SPEAKER_TYPO",
        Cat("speaker ", Quote(use.Name), " has only this line; did you mean ", Quote(*meant), "?"),
        *meant);
  }

  std::span<const Document> documents_;
  std::span<const DocumentResult> results_;
  std::vector<std::vector<Diagnostic>>& found_;
  std::map<std::string, int> lines_;   // dialogue lines per speaker as written
  std::set<std::string> speaking_;     // lower-cased names that speak or send messages
  std::vector<std::string> speakers_;  // built-in names, then the cast
};

}  // namespace

void FindSlips(std::span<const Document> documents, std::span<const DocumentResult> results,
               std::vector<std::vector<Diagnostic>>& found) {
  SlipFinder(documents, results, found).Run();
}

}  // namespace check

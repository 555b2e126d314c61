/*
 * Repairs a single source line in place. applyLinePasses runs nine passes in a fixed order; each
 * works on what the earlier ones left and adds a message when it changes the line. Passes share no
 * state apart from the line and the message list, so the order is the only coupling between them.
 * LineReader, trimLine, startsWithWord and isDialogueLine are visible outside for splitting a text
 * and classifying its lines.
 */
#include "fixer/line_passes.h"

#include <array>

#include "fixer/tables.h"
#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace fixer {
namespace {

using support::Cat;

// Matches an anchored pattern; groups[0] is the whole match, groups[i] the
// i-th submatch (empty when it did not take part).
template <std::size_t N>
bool matchLine(const RE2& pattern, std::string_view line, std::array<std::string_view, N>& groups) {
  std::array<re2::StringPiece, N> pieces;
  if (!pattern.Match(line, 0, line.size(), RE2::ANCHOR_START, pieces.data(), N)) return false;
  // The groups point into the caller's line, so they must be copied or used up before that line is
  // edited.
  for (std::size_t i = 0; i < N; ++i)
    groups[i] = std::string_view(pieces[i].data(), pieces[i].size());
  return true;
}

bool matchesLine(const RE2& pattern, std::string_view line) {
  // Asking for no submatches spares RE2 the work of locating them.
  return pattern.Match(line, 0, line.size(), RE2::ANCHOR_START, nullptr, 0);
}

// Touches A to Z only; bytes of multi-byte characters pass through unchanged.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Every white space character ends in an ASCII space byte or a byte >= 0x80.
bool isMaybeSpace(char c) { return isAsciiSpace(c) || static_cast<unsigned char>(c) >= 0x80; }

bool startsWithDirectivePrefix(std::string_view line) {
  return !line.empty() && (line[0] == '@' || line[0] == '&');
}

// a. Trailing white space of any Unicode kind.
void stripTrailingWhitespace(std::string& line, std::size_t n, std::vector<std::string>& fixes) {
  if (line.empty() || !isMaybeSpace(line.back())) return;
  const std::size_t kept = support::TrimRightSpace(line).size();
  // A last byte >= 0x80 can also belong to a letter, such as é (C3 A9), so only the trimmed size
  // tells whether there is anything to remove.
  if (kept == line.size()) return;
  line.resize(kept);
  fixes.push_back(Cat("line ", n, ": stripped trailing whitespace"));
}

// b. "@NAME:" at the start of a line is dialogue written with a directive
// prefix, unless NAME is a keyword in capitals.
void removeDialoguePrefix(std::string& line, std::size_t n, std::vector<std::string>& fixes) {
  if (!startsWithDirectivePrefix(line)) return;
  std::array<std::string_view, 2> groups;
  if (!matchLine(patterns().allCapsColon, line, groups)) return;
  // Copied because the erase below shifts the bytes that groups[1] points at, and the message
  // still needs the name.
  const std::string name(groups[1]);
  if (isKnownKeyword(asciiLower(name))) return;
  const char removed = line[0];
  line.erase(0, 1);
  fixes.push_back(
      Cat("line ", n, ": removed ", removed, " from dialogue line ", removed, name, ":"));
}

// c. Directive words and character names are lower case; only unindented
// lines are touched.
void fixDirectiveCasing(std::string& line, std::size_t n, std::vector<std::string>& fixes) {
  // The pass before has already taken the prefix off dialogue lines, so what still matches the
  // capitals pattern is a keyword such as "@IF:", which stays as written.
  if (!startsWithDirectivePrefix(line) || matchesLine(patterns().allCapsColon, line)) return;
  // The search starts behind the prefix. For "@Choice{" it stops at index 7 and the word is
  // "Choice"; for "@ Malia" it stops at 1 and the word is empty.
  std::size_t stop = line.find_first_of(" \t{:", 1);
  if (stop == std::string::npos) stop = line.size();
  const std::string word = line.substr(1, stop - 1);
  if (word.empty()) return;
  const std::string lowered = lowerKeepingInvalidBytes(word);
  if (lowered == word) return;
  const char prefix = line[0];
  // The line is rebuilt, not overwritten in place, since a lowered letter may need a different
  // number of UTF-8 bytes.
  line = Cat(prefix, lowered, std::string_view(line).substr(stop));
  const char* what = isKnownKeyword(lowered) ? ": keyword casing " : ": character name casing ";
  fixes.push_back(Cat("line ", n, what, prefix, word, " → ", prefix, lowered));
}

// d. A butterfly note is a quoted text; an unquoted one is quoted whole.
void fixUnquotedArgs(std::string& line, std::size_t n, std::vector<std::string>& fixes) {
  const std::string_view trimmed = trimLine(line);
  for (const std::string_view directive : {"@butterfly", "&butterfly"}) {
    if (!trimmed.starts_with(directive) || trimmed.size() == directive.size() ||
        (trimmed[directive.size()] != ' ' && trimmed[directive.size()] != '\t')) {
      continue;
    }
    // Only white space precedes the directive, so the first occurrence is the one that trimmed
    // starts with.
    const std::size_t at = line.find(directive);
    const std::size_t start = line.find_first_not_of(" \t", at + directive.size());
    if (start == std::string::npos || line[start] == '"') return;
    // Taken before the quotes go in, because the message shows the old argument.
    const std::string argument = line.substr(start);
    line.insert(start, 1, '"');
    line += '"';
    fixes.push_back(Cat("line ", n, ": quoted ", directive, " argument: ", directive, " ", argument,
                        " → ", directive, " \"", argument, "\""));
    return;
  }
}

// e. Block directives cannot run concurrently, so "&" on them means "@".
void fixAmpersandOnBlocks(std::string& line, std::size_t n, std::vector<std::string>& fixes) {
  const std::string_view trimmed = trimLine(line);
  if (!trimmed.starts_with('&')) return;
  const std::string_view rest = trimmed.substr(1);
  const std::string word(rest.substr(0, rest.find_first_of(" \t{")));
  // Lowered for the lookup only; the line and the message keep the word's own casing.
  if (!isBlockDirective(lowerKeepingInvalidBytes(word))) return;
  line[line.find('&')] = '@';
  fixes.push_back(Cat("line ", n, ": replaced & with @ on block directive &", word));
}

// f. "@if cond {" gets its parentheses.
void fixIfMissingParens(std::string& line, std::size_t n, std::vector<std::string>& fixes) {
  // A cheap prefix test, so the regular expression runs only on lines that can match.
  if (!skipPatternSpace(line).starts_with("@if")) return;
  std::array<std::string_view, 3> groups;
  if (!matchLine(patterns().ifNoParens, line, groups)) return;
  const std::string_view indentation = groups[1];
  const std::string_view rest = groups[2];
  // The last brace is taken as the one that opens the block. In "@if x { y } z {" the condition is
  // "x { y } z".
  const std::size_t brace = rest.rfind('{');
  if (brace == std::string_view::npos) return;
  line = Cat(indentation, "@if (", trimLine(rest.substr(0, brace)), ") ", rest.substr(brace));
  fixes.push_back(Cat("line ", n, ": added missing parentheses to @if condition"));
}

// g. The check block of a brave option is written without "@".
void fixAtCheck(std::string& line, std::size_t n, std::vector<std::string>& fixes) {
  if (!skipPatternSpace(line).starts_with("@check")) return;
  std::array<std::string_view, 3> groups;
  if (!matchLine(patterns().atCheck, line, groups)) return;
  // The two groups are the indentation and the text from "check" on; joining them drops the "@"
  // between.
  line = Cat(groups[1], groups[2]);
  fixes.push_back(Cat("line ", n, ": removed @ from @check (should be bare 'check')"));
}

// h. Affection keys are character names, which are lower case.
void fixAffectionCharCase(std::string& line, std::size_t n, std::vector<std::string>& fixes) {
  const std::string_view start = skipPatternSpace(line);
  if (!start.starts_with("@affection") && !start.starts_with("&affection")) return;
  std::array<std::string_view, 4> groups;
  if (!matchLine(patterns().affectionChar, line, groups)) return;
  const std::string name(groups[2]);
  const std::string lowered = asciiLower(name);
  if (lowered == name) return;
  line = Cat(groups[1], lowered, groups[3]);
  fixes.push_back(
      Cat("line ", n, ": lowercased character name in affection: ", name, " → ", lowered));
}

// i. "@bg set <name>" is the old spelling of "@bg <name>".
void fixLegacyBgSet(std::string& line, std::size_t n, std::vector<std::string>& fixes) {
  struct LegacyForm {
    std::string_view directive;
    std::string_view legacy;
  };
  static constexpr LegacyForm kForms[] = {{"@bg", "@bg set"}, {"&bg", "&bg set"}};
  for (const auto& [directive, legacy] : kForms) {
    // Each form is tried once, so "@bg set set" loses a single "set".
    if (!startsWithWord(trimLine(line), legacy)) continue;
    line.replace(line.find(legacy), legacy.size(), directive);
    fixes.push_back(Cat("line ", n, ": normalized legacy ", legacy, " syntax"));
  }
}

}  // namespace

// Returns a view into its argument, so the result must not outlive or survive an edit of that
// string.
std::string_view trimLine(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && isAsciiSpace(text[start])) ++start;
  std::size_t end = text.size();
  while (end > start && isAsciiSpace(text[end - 1])) --end;
  text = text.substr(start, end - start);
  // Other white space is multi-byte; let the full trim handle those edges.
  if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 ||
                        static_cast<unsigned char>(text.back()) >= 0x80)) {
    return support::TrimSpace(text);
  }
  return text;
}

// Yields one line more than there are newlines: "a\n" gives "a" and then an empty line, which is
// how a final newline can be kept. At the end it returns false and leaves line untouched.
bool LineReader::Next(std::string_view& line) {
  if (done_) return false;
  const std::size_t end = rest_.find('\n');
  if (end == std::string_view::npos) {
    line = rest_;
    done_ = true;
    return true;
  }
  line = rest_.substr(0, end);
  rest_.remove_prefix(end + 1);
  return true;
}

bool startsWithWord(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  // Only the end of the text, a space or a tab ends a word, so "@gate{" does not start with the
  // word "@gate".
  return text.size() == prefix.size() || text[prefix.size()] == ' ' || text[prefix.size()] == '\t';
}

bool isDialogueLine(std::string_view trimmed_line) {
  // Starting at 1 skips a leading colon, which would leave no name. On an empty line the search
  // simply finds nothing.
  const std::size_t colon = trimmed_line.find(':', 1);
  if (trimmed_line.empty() || colon == std::string_view::npos) return false;
  std::string_view name = trimLine(trimmed_line.substr(0, colon));
  if (const std::size_t bracket = name.find('['); bracket != std::string_view::npos) {
    name = trimLine(name.substr(0, bracket));
  }
  if (name.empty()) return false;
  // Digits and underscores suffice without a letter, so "12: x" counts as dialogue as well.
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

std::string lowerKeepingInvalidBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const char c = text[0];
    if (static_cast<unsigned char>(c) < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      text.remove_prefix(1);
      continue;
    }
    // The loop advances by rune.width, which must therefore be at least 1 even for an invalid
    // sequence.
    const support::DecodedRune rune = support::DecodeRune(text);
    if (rune.valid) {
      support::AppendUtf8(out, support::ToLower(rune.code_point));
    } else {
      out.append(text.substr(0, rune.width));
    }
    text.remove_prefix(rune.width);
  }
  return out;
}

// The order matters. Casing comes before the passes that compare lower-case directives, so "&BG
// set x" becomes "&bg set x" and then "&bg x". The ampersand pass precedes the parentheses pass:
// "&if x {" turns into "@if x {" and then "@if (x) {".
void applyLinePasses(std::string& line, std::size_t line_number, std::vector<std::string>& fixes) {
  stripTrailingWhitespace(line, line_number, fixes);
  removeDialoguePrefix(line, line_number, fixes);
  fixDirectiveCasing(line, line_number, fixes);
  fixUnquotedArgs(line, line_number, fixes);
  fixAmpersandOnBlocks(line, line_number, fixes);
  fixIfMissingParens(line, line_number, fixes);
  fixAtCheck(line, line_number, fixes);
  fixAffectionCharCase(line, line_number, fixes);
  fixLegacyBgSet(line, line_number, fixes);
}

}  // namespace fixer

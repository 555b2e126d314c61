/*
 * Turns a Report into text for a terminal or JSON for a program. For a divergence the text form
 * describes each moment as rows, wraps the rows to a column width and joins the two columns line
 * by line. Wrapping and padding work on decoded code points, and text is encoded as UTF-8 again
 * only when a line is put together. The JSON form hands the moments to the player's own writer
 * instead.
 */
#include <algorithm>

#include "compat/compat.h"
#include "json/writer.h"
#include "support/strings.h"
#include "support/utf8.h"

namespace compat {
namespace {

using support::Cat;

// The width of each column of the side-by-side listing, in characters, so
// that the two fit an 80-column terminal with the separator.
constexpr std::size_t kColumnWidth = 38;

// A moment as short labelled lines, for the listing.
std::vector<std::string> Describe(const player::VisibleMoment& moment) {
  std::vector<std::string> rows;
  // Gives, for example, "minigame · ep:1 · 0003_mg"; without a cursor the second dot goes too.
  rows.push_back(Cat(moment.Kind, " · ", moment.EpisodeID,
                     moment.Cursor.empty() ? "" : Cat(" · ", moment.Cursor)));
  for (const player::VisibleLine& line : moment.Lines) {
    rows.push_back(Cat(line.Kind, ": ", line.Text));
  }
  std::int64_t number = 0;
  for (const player::VisibleOption& option : moment.Options) {
    // The number is the option's place in the list, counted from 1 as in a numeric response, so a
    // reordered choice shows which number now means which id.
    rows.push_back(
        Cat(++number, ". [", option.ID, "] ", option.Text,
            option.CheckAttr.empty() ? "" : Cat(" · ", option.CheckAttr, " DC", option.CheckDC)));
  }
  if (moment.Check) {
    const player::VisibleCheck& check = *moment.Check;
    rows.push_back(Cat("check ", check.Attr, " d20(", check.Roll, ") = ", check.Total, " vs DC",
                       check.DC, check.Success ? " success" : " fail",
                       check.Reroll > 0 ? Cat(" · reroll ", check.Reroll) : ""));
  }
  if (!moment.CGContent.empty()) rows.push_back(Cat("cg: ", moment.CGContent));
  // Either member is enough for a row, so a trick with a type but no prompt still appears.
  if (!moment.TrickType.empty() || !moment.TrickPrompt.empty()) {
    rows.push_back(Cat("trick ", moment.TrickType, ": ", moment.TrickPrompt));
  }
  if (!moment.MinigameName.empty()) {
    rows.push_back(Cat("minigame ", moment.MinigameName, ": ", moment.MinigameDescription));
  }
  if (moment.LevelFrom != 0) rows.push_back(Cat("level from ", moment.LevelFrom));
  if (!moment.EndType.empty()) rows.push_back(Cat("end: ", moment.EndType));
  if (!moment.Next.empty()) rows.push_back(Cat("next: ", moment.Next));
  const player::VisibleAccount& account = moment.Account;
  // Written for every moment, so a description has at least two rows.
  rows.push_back(Cat("SAN ", account.SAN, "/", account.SANMax, " · XP ", account.XP, " · LV",
                     account.Level, " · Moons ", account.MoonsSpent));
  return rows;
}

// Rows cut into pieces of at most kColumnWidth characters.
std::vector<std::u32string> Wrapped(const std::vector<std::string>& rows) {
  std::vector<std::u32string> pieces;
  for (const std::string& row : rows) {
    const std::u32string text = support::DecodeUtf8(row);
    // A row of 100 characters gives pieces of 38, 38 and 24, and one of exactly 76 gives two. The
    // test for 0 lets an empty row through once, so that it keeps a blank line of its own.
    for (std::size_t at = 0; at == 0 || at < text.size(); at += kColumnWidth) {
      pieces.push_back(text.substr(at, kColumnWidth));
    }
  }
  return pieces;
}

std::string Encoded(const std::u32string& text) {
  std::string out;
  for (const char32_t code_point : text) support::AppendUtf8(out, code_point);
  return out;
}

std::string SideBySide(const player::VisibleMoment& old, const player::VisibleMoment& next) {
  std::vector<std::u32string> left = Wrapped(Describe(old));
  std::vector<std::u32string> right = Wrapped(Describe(next));
  // The headings go in before the lengths are taken, so they count as rows and stay level with
  // each other.
  left.insert(left.begin(), U"old");
  right.insert(right.begin(), U"new");
  const std::size_t rows = std::max(left.size(), right.size());
  // The shorter column is filled up with empty rows, so the loop can index both.
  left.resize(rows);
  right.resize(rows);
  std::string out;
  for (std::size_t i = 0; i < rows; ++i) {
    std::u32string padded = left[i];
    // Pieces are never longer than the column, so this only adds spaces and cuts nothing.
    padded.resize(kColumnWidth, U' ');
    out += Cat(Encoded(padded), " \u2502 ", Encoded(right[i]));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  }
  return out;
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kIdentical:
      return "identical";
    case Verdict::kTextsChanged:
      return "identical_texts_changed";
    case Verdict::kDiverges:
      return "diverges";
    case Verdict::kBreaks:
      return "breaks";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

std::string ReportText(const Report& report) {
  if (report.Migrated) {
    Report rest = report;
    // Clearing the count on a copy makes the inner call take the switch below, so this nests once.
    // A count of 1 gives "migrated 1 response", then the verdict's line.
    rest.Migrated.reset();
    return Cat("migrated ", *report.Migrated,
               *report.Migrated == 1 ? " response\n" : " responses\n", ReportText(rest));
  }
  switch (report.Result) {
    case Verdict::kIdentical:
      return "identical\n";
    case Verdict::kTextsChanged:
      return "identical (texts changed)\n";
    case Verdict::kDiverges: {
      // No response led to the first moment, so the text names the moment itself rather than
      // response 0.
      std::string out = report.Moment == 0 ? "diverges at the first moment\n"
                                           : Cat("diverges at response ", report.Response, "\n");
      if (report.Old && report.New) out += SideBySide(*report.Old, *report.New);
      return out;
    }
    case Verdict::kBreaks:
      return Cat("breaks at response ", report.Response, ": ", report.Reason, "\n");
  }
  return "";
}

std::string ReportJSON(const Report& report) {
  json::Writer writer;
  writer.BeginObject();
  writer.StringMember("result", VerdictName(report.Result));
  if (report.Migrated) writer.IntMember("migrated", *report.Migrated);
  switch (report.Result) {
    case Verdict::kIdentical:
    case Verdict::kTextsChanged:
      break;
    case Verdict::kDiverges:
      writer.IntMember("moment", report.Moment);
      // Left out at moment 0, where the stored 0 would read as if the first response had led
      // there.
      if (report.Moment > 0) writer.IntMember("response", report.Response);
      if (report.Old) {
        writer.Key("old");
        player::WriteVisibleMoment(writer, *report.Old);
      }
      if (report.New) {
        writer.Key("new");
        player::WriteVisibleMoment(writer, *report.New);
      }
      break;
    case Verdict::kBreaks:
      // The moment index is not written, as Breaks sets it to the same number.
      writer.IntMember("response", report.Response);
      writer.StringMember("reason", report.Reason);
      break;
  }
  writer.EndObject();
  std::string text = writer.Take();
  text += '\n';
  return text;
}

}  // namespace compat

/*
 * Turns a player's moment into terminal text. Render writes the moment's lines in order and then
 * one block chosen by its kind; RenderTurn adds the prompt unless the story has ended. No state is
 * kept between calls, and Prompt only returns its text, so a loop can ask again after refused
 * input without drawing the moment twice.
 */
#include "terminal/render.h"

#include <cstdio>

#include "player/account.h"
#include "player/text.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace terminal {
namespace {

using player::AccountSnapshot;
using player::AttributeModifier;
using player::CheckResult;
using player::kDefaultAttribute;
using player::kRerollCost;
using player::kReviveCost;
using player::Line;
using player::LineKind;
using player::Moment;
using player::MomentKind;
using player::Option;
using player::Spend;
using player::Step;
using support::Cat;

// "%+d": a whole number with its sign always shown.
std::string Signed(std::int64_t value) { return value >= 0 ? Cat("+", value) : Cat(value); }

// "%.0f": a real rounded to no decimals.
std::string Rounded(double value) {
  // The largest double has 309 digits before the point, so 512 bytes hold any finite value with
  // its sign and terminator.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

void RenderLine(TextWriter& out, const Moment& moment, const Line& line) {
  switch (line.Kind) {
    case LineKind::kNarrator:
    case LineKind::kDialogue:
    case LineKind::kInnerThought:
    case LineKind::kMessage:
      out.Write(Cat(line.Text, "\n"));
      break;
    case LineKind::kEpisode: {
      // An episode line without an ID of its own falls back on the moment's episode.
      const std::string& id = line.EpisodeID.empty() ? moment.EpisodeID : line.EpisodeID;
      out.Write(Cat("\n=== ", id, " · ", line.Text, " ===\n"));
      break;
    }
    case LineKind::kStage:
    case LineKind::kAudio:
    case LineKind::kState:
      out.Write(Cat("[", line.Text, "]\n"));
      break;
  }
  // Placed after the switch, so a line of any kind can show a URL on a row below its text.
  if (!line.URL.empty()) out.Write(Cat("  url: ", line.URL, "\n"));
}

// " · brave BOLD 14 (+2) · DC12" for a brave option with a check.
std::string OptionDetail(const Option& option, const AccountSnapshot& account) {
  // Both conditions are needed: a safe option shows no detail even if it has a check.
  if (option.Mode != "brave" || !option.Check) return "";
  // The lookup uses the name as NormalAttribute returns it, while the text below prints the name
  // as the option spells it.
  const auto found = account.Attributes.find(player::NormalAttribute(option.Check->Attr));
  // An attribute the account does not list counts as kDefaultAttribute, so there is still a value
  // to derive the modifier from.
  const std::int64_t value = found == account.Attributes.end() ? kDefaultAttribute : found->second;
  return Cat(" · brave ", option.Check->Attr, " ", value, " (", Signed(AttributeModifier(value)),
             ") · DC", Rounded(option.Check->DC));
}

void RenderChoice(TextWriter& out, const Moment& moment) {
  out.Write("\n[CHOICE]\n");
  // Without a step the heading and the hint still appear, with no options between them.
  if (moment.Step != nullptr) {
    int number = 0;
    for (const Option& option : moment.Step->Options) {
      // Numbers start at 1 and follow the step's own order, so a reader can answer with 2 for the
      // second option.
      out.Write(Cat("  ", ++number, ". [", option.ID, "] ", option.Text,
                    OptionDetail(option, moment.Account), "\n"));
    }
  }
  out.Write("Choose by ID or number. Brave checks roll automatically.\n");
}

void RenderCheck(TextWriter& out, const Moment& moment) {
  const AccountSnapshot& account = moment.Account;
  std::string label = "CHECK";
  // The label grows from left to right: a first roll gives CHECK, and a guaranteed fifth reroll
  // gives CHECK · REROLL 5 · GUARANTEED.
  if (moment.Check && moment.Check->Reroll > 0)
    label = Cat("CHECK · REROLL ", moment.Check->Reroll);
  if (moment.Check && moment.Check->Guaranteed) label += " · GUARANTEED";
  out.Write(Cat("\n[", label, "]\n"));
  if (moment.Check) {
    const CheckResult& check = *moment.Check;
    // A roll of 9 on bold with modifier 2, Total 11 and DC 12 prints "d20(9) + bold(+2) = 11 vs
    // DC12 → FAIL". Total and Success are taken from the result, not worked out again here.
    out.Write(Cat("d20(", check.Roll, ") + ", check.Attr, "(", Signed(check.Modifier),
                  ") = ", check.Total, " vs DC", check.DC, " → ",
                  check.Success ? "SUCCESS" : "FAIL", "\n"));
  }
  out.Write(Cat("SAN ", account.SAN, "/", account.SANMax, " · XP ", account.XP, " · LV",
                account.Level, " · Moons spent ", account.MoonsSpent, " (balance ∞)\n"));
  // Prompt offers accept or reroll under this same condition, so a change to one needs the same
  // change to the other.
  if (moment.Check && !moment.Check->Success) {
    out.Write(Cat("Accept the failed branch, or reroll for ", kRerollCost,
                  " Moons. The fifth reroll is guaranteed.\n"));
  }
}

void RenderLevelUp(TextWriter& out, const Moment& moment) {
  const AccountSnapshot& account = moment.Account;
  // The old level comes from the moment, the new one from the account, which already holds the
  // raised level.
  out.Write(Cat("\n[LEVEL UP] LV", moment.LevelFrom, " → LV", account.Level, "\n"));
  out.Write(Cat("XP ", account.XP, " · ", account.UnspentAttributePoints,
                " unspent attribute point(s)\n"));
  // std::map keeps the names in byte order.
  for (const auto& [name, value] : account.Attributes) out.Write(Cat("  ", name, "=", value, "\n"));
  out.Write("Allocate with ATTR=N pairs (BOLD=2 SMART=1), or type later.\n");
}

void RenderEnd(TextWriter& out, const Moment& moment) {
  const AccountSnapshot& account = moment.Account;
  // Only this end type names where the story goes on. Others print in capitals, so bad_ending
  // shows as [END · BAD_ENDING].
  if (moment.EndType == "continues") {
    out.Write(Cat("\n[END · CONTINUES AT ", moment.Next, "]\n"));
  } else {
    out.Write(Cat("\n[END · ", support::ToUpper(moment.EndType), "]\n"));
  }
  out.Write(Cat("[ACCOUNT] SAN ", account.SAN, "/", account.SANMax, " · XP ", account.XP, " · LV",
                account.Level, " · unspent ", account.UnspentAttributePoints, " · Moons spent ",
                account.MoonsSpent, " (balance ∞)\n"));
  // Leaves before the heading, so an account without spends shows no empty ledger.
  if (account.Spends.empty()) return;
  out.Write("[SPEND LEDGER]\n");
  int number = 0;
  for (const Spend& spend : account.Spends) {
    out.Write(Cat("  ", ++number, ". ", spend.Reason, " · ", spend.Amount, " Moons · ",
                  spend.EpisodeID, " @ ", spend.Cursor, "\n"));
  }
}

void RenderBlock(TextWriter& out, const Moment& moment) {
  // May be null. A CG then still shows its heading, while a trick or minigame prints nothing, as
  // its heading needs fields of the step.
  const Step* step = moment.Step.get();
  switch (moment.Kind) {
    case MomentKind::kCg:
      out.Write("\n[CG]\n");
      if (step == nullptr) break;
      if (!step->Content.empty()) out.Write(Cat(step->Content, "\n"));
      if (!step->URL.empty()) out.Write(Cat("url: ", step->URL, "\n"));
      if (!step->StreamUID.empty()) out.Write(Cat("stream: ", step->StreamUID, "\n"));
      break;
    case MomentKind::kPause:
      out.Write("\n[PAUSE]\n");
      break;
    case MomentKind::kTrick:
      if (step == nullptr) break;
      out.Write(Cat("\n[TRICK · ", step->TrickType, "]\n", step->Prompt, "\n"));
      break;
    case MomentKind::kMinigame:
      if (step == nullptr) break;
      out.Write(Cat("\n[MINIGAME] ", step->Name, "\n"));
      if (!step->Description.empty()) out.Write(Cat(step->Description, "\n"));
      if (!step->GameURL.empty()) out.Write(Cat("url: ", step->GameURL, "\n"));
      break;
    case MomentKind::kChoice:
      RenderChoice(out, moment);
      break;
    case MomentKind::kCheck:
      RenderCheck(out, moment);
      break;
    case MomentKind::kDead:
      out.Write(Cat("\n[DEAD · SAN 0]\nType revive to restore SAN in place for ", kReviveCost,
                    " Moons. Narrative and growth state stay intact.\n"));
      break;
    case MomentKind::kLevelUp:
      RenderLevelUp(out, moment);
      break;
    case MomentKind::kEnd:
      RenderEnd(out, moment);
      break;
  }
}

}  // namespace

void Render(TextWriter& out, const Moment& moment) {
  for (const Line& line : moment.Lines) RenderLine(out, moment, line);
  RenderBlock(out, moment);
}

void RenderTurn(TextWriter& out, const Moment& moment) {
  Render(out, moment);
  // The end takes no input, and Prompt would return its general "press Enter" text for it, so the
  // kind is tested here.
  if (moment.Kind != MomentKind::kEnd) out.Write(Prompt(moment));
}

// Returns views of string literals, so the result stays valid after the moment is gone.
std::string_view Prompt(const Moment& moment) {
  switch (moment.Kind) {
    case MomentKind::kDead:
      return "> revive: ";
    case MomentKind::kCheck:
      // Only a failed roll leaves something to decide. A passed one, or a moment without a result,
      // just asks for Enter.
      if (moment.Check && !moment.Check->Success) return "> accept | reroll: ";
      return "> press Enter to accept the roll: ";
    case MomentKind::kTrick:
      return "> perform the trick, then press Enter: ";
    case MomentKind::kChoice:
      return "> choice: ";
    case MomentKind::kLevelUp:
      return "> allocate | later: ";
    case MomentKind::kMinigame:
      return "> press Enter when complete, or type skip: ";
    case MomentKind::kPause:
    case MomentKind::kCg:
    case MomentKind::kEnd:
      break;
  }
  // Shared by pauses, CGs and the end moment; callers that want no prompt at the end must skip the
  // call.
  return "> press Enter to continue: ";
}

}  // namespace terminal

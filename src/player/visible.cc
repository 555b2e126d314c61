/*
 * Reduces a moment of play to what the reader could see, and writes that reduced form as JSON.
 * VisibleMomentOf does all the selecting: the moment's kind decides which parts of the account and
 * of the step are copied, and addresses shrink to flags. The writers make no such choice; they
 * take only the visible types and leave out what is empty, so a field that must stay hidden has to
 * be held back in the projection. They keep no state and append to the caller's writer in the
 * order of their calls, which fixes the order of the keys.
 */
#include "player/visible.h"

#include "player/account.h"

namespace player {
namespace {

// The six numbers are copied for every kind of moment. The two collections stay empty unless the
// kind shows them, and the writer then drops their keys, so the kind need not be passed on.
VisibleAccount ProjectAccount(const AccountSnapshot& account, MomentKind kind) {
  VisibleAccount visible;
  visible.SAN = account.SAN;
  visible.SANMax = account.SANMax;
  visible.XP = account.XP;
  visible.Level = account.Level;
  visible.UnspentAttributePoints = account.UnspentAttributePoints;
  visible.MoonsSpent = account.MoonsSpent;
  // The attribute sheet is on screen only at a level-up, the ledger only at the end.
  if (kind == MomentKind::kLevelUp) visible.Attributes = account.Attributes.Values();
  if (kind == MomentKind::kEnd) {
    for (const Spend& spend : account.Spends) {
      visible.Spends.push_back({spend.Reason, spend.Amount, spend.EpisodeID, spend.Cursor});
    }
  }
  return visible;
}

bool IsBraveWithCheck(const Option& option) { return option.Mode == "brave" && option.Check; }

}  // namespace

// The six numbers are written even when zero. Attributes and spends appear only when they hold
// something, so a reader of the JSON must accept an account without either key.
void WriteVisibleAccount(json::Writer& writer, const VisibleAccount& account) {
  writer.BeginObject();
  writer.IntMember("san", account.SAN);
  writer.IntMember("san_max", account.SANMax);
  writer.IntMember("xp", account.XP);
  writer.IntMember("level", account.Level);
  writer.IntMember("unspent_attribute_points", account.UnspentAttributePoints);
  writer.IntMember("moons_spent", account.MoonsSpent);
  if (!account.Attributes.empty()) {
    writer.Key("attributes");
    writer.BeginObject();
    // The map is ordered by name, so the same attributes come out in the same order each time.
    for (const auto& [name, value] : account.Attributes) writer.IntMember(name, value);
    writer.EndObject();
  }
  if (!account.Spends.empty()) {
    writer.Key("spends");
    writer.BeginArray();
    for (const VisibleSpend& spend : account.Spends) {
      writer.BeginObject();
      writer.StringMember("reason", spend.Reason);
      writer.IntMember("amount", spend.Amount);
      writer.StringMember("episode_id", spend.EpisodeID);
      writer.StringMember("cursor", spend.Cursor);
      writer.EndObject();
    }
    writer.EndArray();
  }
  writer.EndObject();
}

namespace {

// Every member is written, zeros and false included, so a failed first roll still shows "success":
// false and "reroll": 0.
void WriteCheck(json::Writer& writer, const VisibleCheck& check) {
  writer.BeginObject();
  writer.StringMember("attr", check.Attr);
  writer.IntMember("attr_value", check.AttrValue);
  writer.IntMember("roll", check.Roll);
  writer.IntMember("modifier", check.Modifier);
  writer.IntMember("total", check.Total);
  writer.IntMember("dc", check.DC);
  writer.BoolMember("success", check.Success);
  writer.IntMember("reroll", check.Reroll);
  writer.BoolMember("guaranteed", check.Guaranteed);
  writer.EndObject();
}

}  // namespace

VisibleMoment VisibleMomentOf(const player::Moment& moment) {
  VisibleMoment visible;
  visible.Kind = std::string(MomentKindName(moment.Kind));
  visible.EpisodeID = moment.EpisodeID;
  visible.Cursor = moment.Cursor;
  for (const Line& line : moment.Lines) {
    // Only whether the line has a URL goes across, never the URL.
    visible.Lines.push_back(
        {std::string(LineKindName(line.Kind)), line.Text, line.EpisodeID, !line.URL.empty()});
  }
  visible.Account = ProjectAccount(moment.Account, moment.Kind);
  visible.LevelFrom = moment.LevelFrom;
  visible.EndType = moment.EndType;
  visible.Next = moment.Next;

  // A moment may have no step, so each use below tests for null. The plain pointer is good for
  // this call because the moment keeps its own hold on the step.
  const Step* step = moment.Step.get();
  // Options are taken for a choice only: another kind of moment whose step has options doesn't
  // list them.
  if (moment.Kind == MomentKind::kChoice && step != nullptr) {
    for (const Option& option : step->Options) {
      // The check fields start as "" and 0 and stay so unless the option is brave and has a check.
      // For such an option a DC of 12.7 is shown as 12.
      VisibleOption projected{option.ID, option.Mode, option.Text, "", 0};
      if (IsBraveWithCheck(option)) {
        projected.CheckAttr = option.Check->Attr;
        projected.CheckDC = TruncateDC(option.Check->DC);
      }
      visible.Options.push_back(std::move(projected));
    }
  }
  // This goes by whether the moment has a check, not by its kind.
  if (moment.Check) {
    const CheckResult& check = *moment.Check;
    // The values are matched to VisibleCheck's fields by position. Most are integers of one type,
    // so reordering the fields there without changing this list would still compile and put
    // numbers under the wrong names.
    visible.Check =
        VisibleCheck{check.Attr, check.AttrValue, check.Roll,   check.Modifier,  check.Total,
                     check.DC,   check.Success,   check.Reroll, check.Guaranteed};
  }
  if (step != nullptr) {
    // All kinds are listed and there is no default, so a compiler that warns about unhandled
    // enumerators will point here when a kind is added.
    switch (moment.Kind) {
      case MomentKind::kTrick:
        visible.TrickType = step->TrickType;
        visible.TrickPrompt = step->Prompt;
        break;
      case MomentKind::kMinigame:
        visible.MinigameName = step->Name;
        visible.MinigameDescription = step->Description;
        visible.MinigamePreviewAvailable = !step->GameURL.empty();
        break;
      case MomentKind::kCg:
        visible.CGContent = step->Content;
        // Preview and stream are separate flags, from the URL and the StreamUID, so a CG can have
        // either one without the other.
        visible.CGPreviewAvailable = !step->URL.empty();
        visible.CGStreamAvailable = !step->StreamUID.empty();
        break;
      case MomentKind::kPause:
      case MomentKind::kChoice:
      case MomentKind::kCheck:
      case MomentKind::kDead:
      case MomentKind::kLevelUp:
      case MomentKind::kEnd:
        break;
    }
  }
  return visible;
}

// Kind, episode, lines and account are written for every moment; the other keys depend on what the
// projection filled in. Moving a call moves its key in the output.
void WriteVisibleMoment(json::Writer& writer, const VisibleMoment& moment) {
  writer.BeginObject();
  writer.StringMember("kind", moment.Kind);
  writer.StringMember("episode_id", moment.EpisodeID);
  writer.OptionalStringMember("cursor", moment.Cursor);
  writer.Key("lines");
  writer.BeginArray();
  for (const VisibleLine& line : moment.Lines) {
    writer.BeginObject();
    writer.StringMember("kind", line.Kind);
    writer.StringMember("text", line.Text);
    writer.OptionalStringMember("episode_id", line.EpisodeID);
    writer.OptionalTrueMember("preview_url_available", line.PreviewURLAvailable);
    writer.EndObject();
  }
  writer.EndArray();
  if (!moment.Options.empty()) {
    writer.Key("options");
    writer.BeginArray();
    for (const VisibleOption& option : moment.Options) {
      writer.BeginObject();
      writer.StringMember("id", option.ID);
      writer.StringMember("mode", option.Mode);
      writer.StringMember("text", option.Text);
      writer.OptionalStringMember("check_attr", option.CheckAttr);
      writer.OptionalIntMember("check_dc", option.CheckDC);
      writer.EndObject();
    }
    writer.EndArray();
  }
  // Presence is decided by the optional itself, so a check whose numbers are all zero is still
  // written.
  if (moment.Check) {
    writer.Key("check");
    WriteCheck(writer, *moment.Check);
  }
  writer.Key("account");
  WriteVisibleAccount(writer, moment.Account);
  writer.OptionalStringMember("cg_content", moment.CGContent);
  writer.OptionalTrueMember("cg_preview_available", moment.CGPreviewAvailable);
  writer.OptionalTrueMember("cg_stream_available", moment.CGStreamAvailable);
  writer.OptionalStringMember("trick_type", moment.TrickType);
  writer.OptionalStringMember("trick_prompt", moment.TrickPrompt);
  writer.OptionalStringMember("minigame_name", moment.MinigameName);
  writer.OptionalStringMember("minigame_description", moment.MinigameDescription);
  writer.OptionalTrueMember("minigame_preview_available", moment.MinigamePreviewAvailable);
  writer.OptionalIntMember("level_from", moment.LevelFrom);
  writer.OptionalStringMember("end_type", moment.EndType);
  writer.OptionalStringMember("next", moment.Next);
  writer.EndObject();
}

// The caller must have an object open and must close it. "accepted" is written even when false,
// while "stopped" appears only when true.
void WriteActionMembers(json::Writer& writer, const CUIAction& action) {
  writer.StringMember("input", action.Input);
  writer.BoolMember("accepted", action.Accepted);
  writer.OptionalStringMember("error", action.Error);
  writer.OptionalTrueMember("stopped", action.Stopped);
}

}  // namespace player

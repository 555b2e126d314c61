#include "player/visible.h"

#include "player/account.h"

namespace player {
namespace {

VisibleAccount ProjectAccount(const AccountSnapshot& account, MomentKind kind) {
  VisibleAccount visible;
  visible.SAN = account.SAN;
  visible.SANMax = account.SANMax;
  visible.XP = account.XP;
  visible.Level = account.Level;
  visible.UnspentAttributePoints = account.UnspentAttributePoints;
  visible.MoonsSpent = account.MoonsSpent;
  // The attribute sheet is on screen only at a level-up, the ledger only at the end.
  if (kind == MomentKind::kLevelUp) visible.Attributes = account.Attributes;
  if (kind == MomentKind::kEnd) {
    for (const Spend& spend : account.Spends) {
      visible.Spends.push_back({spend.Reason, spend.Amount, spend.EpisodeID, spend.Cursor});
    }
  }
  return visible;
}

bool IsBraveWithCheck(const Option& option) { return option.Mode == "brave" && option.Check; }

void IntMember(json::Writer& writer, std::string_view key, std::int64_t value) {
  writer.Key(key);
  writer.Int(value);
}

void StringMember(json::Writer& writer, std::string_view key, std::string_view value) {
  writer.Key(key);
  writer.String(value);
}

void BoolMember(json::Writer& writer, std::string_view key, bool value) {
  writer.Key(key);
  writer.Bool(value);
}

// The optional members are left out at their zero value.
void OptionalString(json::Writer& writer, std::string_view key, std::string_view value) {
  if (!value.empty()) StringMember(writer, key, value);
}

void OptionalTrue(json::Writer& writer, std::string_view key, bool value) {
  if (value) BoolMember(writer, key, true);
}

void OptionalInt(json::Writer& writer, std::string_view key, std::int64_t value) {
  if (value != 0) IntMember(writer, key, value);
}

void WriteAccount(json::Writer& writer, const VisibleAccount& account) {
  writer.BeginObject();
  IntMember(writer, "san", account.SAN);
  IntMember(writer, "san_max", account.SANMax);
  IntMember(writer, "xp", account.XP);
  IntMember(writer, "level", account.Level);
  IntMember(writer, "unspent_attribute_points", account.UnspentAttributePoints);
  IntMember(writer, "moons_spent", account.MoonsSpent);
  if (!account.Attributes.empty()) {
    writer.Key("attributes");
    writer.BeginObject();
    for (const auto& [name, value] : account.Attributes) IntMember(writer, name, value);
    writer.EndObject();
  }
  if (!account.Spends.empty()) {
    writer.Key("spends");
    writer.BeginArray();
    for (const VisibleSpend& spend : account.Spends) {
      writer.BeginObject();
      StringMember(writer, "reason", spend.Reason);
      IntMember(writer, "amount", spend.Amount);
      StringMember(writer, "episode_id", spend.EpisodeID);
      StringMember(writer, "cursor", spend.Cursor);
      writer.EndObject();
    }
    writer.EndArray();
  }
  writer.EndObject();
}

void WriteCheck(json::Writer& writer, const VisibleCheck& check) {
  writer.BeginObject();
  StringMember(writer, "attr", check.Attr);
  IntMember(writer, "attr_value", check.AttrValue);
  IntMember(writer, "roll", check.Roll);
  IntMember(writer, "modifier", check.Modifier);
  IntMember(writer, "total", check.Total);
  IntMember(writer, "dc", check.DC);
  BoolMember(writer, "success", check.Success);
  IntMember(writer, "reroll", check.Reroll);
  BoolMember(writer, "guaranteed", check.Guaranteed);
  writer.EndObject();
}

}  // namespace

VisibleMoment visibleMoment(const player::Moment& moment) {
  VisibleMoment visible;
  visible.Kind = std::string(MomentKindName(moment.Kind));
  visible.EpisodeID = moment.EpisodeID;
  visible.Cursor = moment.Cursor;
  for (const Line& line : moment.Lines) {
    visible.Lines.push_back(
        {std::string(LineKindName(line.Kind)), line.Text, line.EpisodeID, !line.URL.empty()});
  }
  visible.Account = ProjectAccount(moment.Account, moment.Kind);
  visible.LevelFrom = moment.LevelFrom;
  visible.EndType = moment.EndType;
  visible.Next = moment.Next;

  const Step* step = moment.Step.get();
  if (moment.Kind == MomentKind::kChoice && step != nullptr) {
    for (const Option& option : step->Options) {
      VisibleOption projected{option.ID, option.Mode, option.Text, "", 0};
      if (IsBraveWithCheck(option)) {
        projected.CheckAttr = option.Check->Attr;
        projected.CheckDC = TruncateDC(option.Check->DC);
      }
      visible.Options.push_back(std::move(projected));
    }
  }
  if (moment.Check) {
    const CheckResult& check = *moment.Check;
    visible.Check =
        VisibleCheck{check.Attr, check.AttrValue, check.Roll,   check.Modifier,  check.Total,
                     check.DC,   check.Success,   check.Reroll, check.Guaranteed};
  }
  if (step != nullptr) {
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

void WriteVisibleMoment(json::Writer& writer, const VisibleMoment& moment) {
  writer.BeginObject();
  StringMember(writer, "kind", moment.Kind);
  StringMember(writer, "episode_id", moment.EpisodeID);
  OptionalString(writer, "cursor", moment.Cursor);
  writer.Key("lines");
  writer.BeginArray();
  for (const VisibleLine& line : moment.Lines) {
    writer.BeginObject();
    StringMember(writer, "kind", line.Kind);
    StringMember(writer, "text", line.Text);
    OptionalString(writer, "episode_id", line.EpisodeID);
    OptionalTrue(writer, "preview_url_available", line.PreviewURLAvailable);
    writer.EndObject();
  }
  writer.EndArray();
  if (!moment.Options.empty()) {
    writer.Key("options");
    writer.BeginArray();
    for (const VisibleOption& option : moment.Options) {
      writer.BeginObject();
      StringMember(writer, "id", option.ID);
      StringMember(writer, "mode", option.Mode);
      StringMember(writer, "text", option.Text);
      OptionalString(writer, "check_attr", option.CheckAttr);
      OptionalInt(writer, "check_dc", option.CheckDC);
      writer.EndObject();
    }
    writer.EndArray();
  }
  if (moment.Check) {
    writer.Key("check");
    WriteCheck(writer, *moment.Check);
  }
  writer.Key("account");
  WriteAccount(writer, moment.Account);
  OptionalString(writer, "cg_content", moment.CGContent);
  OptionalTrue(writer, "cg_preview_available", moment.CGPreviewAvailable);
  OptionalTrue(writer, "cg_stream_available", moment.CGStreamAvailable);
  OptionalString(writer, "trick_type", moment.TrickType);
  OptionalString(writer, "trick_prompt", moment.TrickPrompt);
  OptionalString(writer, "minigame_name", moment.MinigameName);
  OptionalString(writer, "minigame_description", moment.MinigameDescription);
  OptionalTrue(writer, "minigame_preview_available", moment.MinigamePreviewAvailable);
  OptionalInt(writer, "level_from", moment.LevelFrom);
  OptionalString(writer, "end_type", moment.EndType);
  OptionalString(writer, "next", moment.Next);
  writer.EndObject();
}

void WriteActionMembers(json::Writer& writer, const CUIAction& action) {
  StringMember(writer, "input", action.Input);
  BoolMember(writer, "accepted", action.Accepted);
  OptionalString(writer, "error", action.Error);
  OptionalTrue(writer, "stopped", action.Stopped);
}

}  // namespace player

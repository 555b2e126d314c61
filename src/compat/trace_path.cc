// Reading the visible moments back from an experience trace. The trace is
// written by this program in the form of player::WriteVisibleMoment; a
// missing member reads as its zero value, as the writer leaves those out.
#include "compat/compat.h"
#include "player/moment.h"
#include "support/strings.h"

namespace compat {
namespace {

using support::Fail;

// A member of another type reads as empty too, so a wrong type and a missing member look the same
// to callers. The result is a copy and does not depend on the parsed document.
std::string Text(const json::Value& object, std::string_view key) {
  const auto member = object.Find(key);
  return member && member->IsString() ? std::string(member->AsString()) : std::string();
}

// Zero covers three cases: no member, a member that is not a number, and a number that GetInt
// cannot give.
std::int64_t Integer(const json::Value& object, std::string_view key) {
  const auto member = object.Find(key);
  if (!member || !member->IsNumber()) return 0;
  const auto value = member->GetInt();
  return value ? *value : 0;
}

bool Flag(const json::Value& object, std::string_view key) {
  const auto member = object.Find(key);
  return member && member->AsBool();
}

// Returns a default Value for an absent member, so callers can loop over its size or read from it
// without testing for it first.
json::Value Member(const json::Value& object, std::string_view key) {
  const auto member = object.Find(key);
  return member ? *member : json::Value();
}

player::VisibleAccount ReadAccount(const json::Value& object) {
  player::VisibleAccount account;
  account.SAN = Integer(object, "san");
  account.SANMax = Integer(object, "san_max");
  account.XP = Integer(object, "xp");
  account.Level = Integer(object, "level");
  account.UnspentAttributePoints = Integer(object, "unspent_attribute_points");
  account.MoonsSpent = Integer(object, "moons_spent");
  const json::Value attributes = Member(object, "attributes");
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const auto value = attributes.ValueAt(i).GetInt();
    // The key is kept even when its value cannot be read, so the attribute remains in the map with
    // 0.
    account.Attributes[std::string(attributes.KeyAt(i))] = value ? *value : 0;
  }
  const json::Value spends = Member(object, "spends");
  for (std::size_t i = 0; i < spends.size(); ++i) {
    const json::Value spend = spends[i];
    // The braces fill the members by position. Several of them are strings, so a swapped pair
    // would still compile and show up only as a moment that differs.
    account.Spends.push_back({Text(spend, "reason"), Integer(spend, "amount"),
                              Text(spend, "episode_id"), Text(spend, "cursor")});
  }
  return account;
}

// The reverse of player::WriteVisibleMoment: the key names must match those it writes. A member
// added to VisibleMoment but not read here would keep its zero value, and moments from a trace
// would then differ from replayed ones.
support::Result<player::VisibleMoment> ReadMoment(const json::Value& object) {
  // The one strict test in this function; members inside the moment fall back to zero values
  // instead.
  if (!object.IsObject()) return Fail("moment is not an object");
  player::VisibleMoment moment;
  moment.Kind = Text(object, "kind");
  moment.EpisodeID = Text(object, "episode_id");
  moment.Cursor = Text(object, "cursor");
  const json::Value lines = Member(object, "lines");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const json::Value line = lines[i];
    moment.Lines.push_back({Text(line, "kind"), Text(line, "text"), Text(line, "episode_id"),
                            Flag(line, "preview_url_available")});
  }
  const json::Value options = Member(object, "options");
  for (std::size_t i = 0; i < options.size(); ++i) {
    const json::Value option = options[i];
    moment.Options.push_back({Text(option, "id"), Text(option, "mode"), Text(option, "text"),
                              Text(option, "check_attr"), Integer(option, "check_dc")});
  }
  // Check is set only when the trace has one, so a moment without a check stays distinct from one
  // whose check is all zeros, which matters when moments are compared.
  if (const auto check = object.Find("check"); check && check->IsObject()) {
    moment.Check = player::VisibleCheck{
        Text(*check, "attr"),        Integer(*check, "attr_value"), Integer(*check, "roll"),
        Integer(*check, "modifier"), Integer(*check, "total"),      Integer(*check, "dc"),
        Flag(*check, "success"),     Integer(*check, "reroll"),     Flag(*check, "guaranteed")};
  }
  moment.Account = ReadAccount(Member(object, "account"));
  moment.CGContent = Text(object, "cg_content");
  moment.CGPreviewAvailable = Flag(object, "cg_preview_available");
  moment.CGStreamAvailable = Flag(object, "cg_stream_available");
  moment.TrickType = Text(object, "trick_type");
  moment.TrickPrompt = Text(object, "trick_prompt");
  moment.MinigameName = Text(object, "minigame_name");
  moment.MinigameDescription = Text(object, "minigame_description");
  moment.MinigamePreviewAvailable = Flag(object, "minigame_preview_available");
  moment.LevelFrom = Integer(object, "level_from");
  moment.EndType = Text(object, "end_type");
  moment.Next = Text(object, "next");
  return moment;
}

}  // namespace

// Collects moments and responses into two separate lists in event order. Nothing links a response
// to its event afterwards but its index, so the counts are tested once all events are read.
support::Result<TracePath> ReadTracePath(std::string_view trace_bytes) {
  auto document = json::Document::Parse(trace_bytes);
  if (!document) return support::WrapFailure(document, "decode trace");
  const json::Value root = (*document)->Root();
  if (!root.IsObject()) return Fail("decode trace: not a JSON object");
  TracePath trace;
  // Only the seed is taken from the trace; the other members of Config keep their defaults.
  trace.From.Config.Seed = Integer(root, "seed");
  const json::Value events = Member(root, "events");
  for (std::size_t i = 0; i < events.size(); ++i) {
    const json::Value event = events[i];
    auto moment = ReadMoment(Member(event, "moment"));
    // The index counts from 0, so a bad second event is reported as event 1.
    if (!moment) return support::WrapFailure(moment, support::Cat("decode trace: event ", i));
    trace.Path.Moments.push_back(std::move(*moment));
    const json::Value actions = Member(event, "actions");
    for (std::size_t a = 0; a < actions.size(); ++a) {
      const json::Value action = actions[a];
      // Refused inputs did not move the story on, and replaying them would stop at the first one.
      // An event with a refused "9" and an accepted "ask" adds only "ask".
      if (Flag(action, "accepted") && !Flag(action, "stopped")) {
        trace.Path.Responses.push_back(Text(action, "input"));
      }
    }
  }
  // Must come before the reading of front() below, which needs at least one moment.
  if (trace.Path.Moments.empty()) return Fail("trace has no moments to compare");
  // Each moment but the last was answered once; a trace of a run that went
  // on after its events (it cannot) would not line up.
  if (trace.Path.Responses.size() >= trace.Path.Moments.size()) {
    return Fail("decode trace: more accepted inputs than moments");
  }
  // The first episode heading decides. If the first moment has none, the id stays empty, which a
  // Start takes as the bundle's first episode.
  for (const player::VisibleLine& line : trace.Path.Moments.front().Lines) {
    if (line.Kind == player::LineKindName(player::LineKind::kEpisode)) {
      trace.From.EpisodeID = line.EpisodeID;
      break;
    }
  }
  return trace;
}

}  // namespace compat

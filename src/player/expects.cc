/*
 * Works out from a moment which inputs the player may give next, and writes that answer as JSON.
 * ExpectedOf fills in just the fields that fit the moment's kind and leaves the rest at their
 * defaults. WriteExpected then turns the result into one object.
 */
#include "player/expects.h"

namespace player {

Expected ExpectedOf(const Moment& moment) {
  Expected expected;
  switch (moment.Kind) {
    case MomentKind::kPause:
    case MomentKind::kTrick:
    case MomentKind::kCg:
      expected.Enter = true;
      expected.Actions = {"continue"};
      break;
    case MomentKind::kMinigame:
      expected.Enter = true;
      expected.Actions = {"done", "skip"};
      break;
    case MomentKind::kChoice:
      // Without a step the options stay empty. Numbers start at 1 in the step's own order, so
      // options a and b become 1 and 2.
      if (moment.Step != nullptr) {
        std::int64_t number = 0;
        for (const Option& option : moment.Step->Options) {
          expected.Options.push_back({++number, option.ID});
        }
      }
      break;
    case MomentKind::kCheck:
      expected.Enter = true;
      expected.Actions = {"accept"};
      // A reroll is offered only for a check that is present and failed.
      if (moment.Check && !moment.Check->Success) expected.Actions.push_back("reroll");
      break;
    case MomentKind::kDead:
      expected.Actions = {"revive"};
      break;
    case MomentKind::kLevelUp:
      expected.Enter = true;  // the same as later
      expected.Actions = {"later"};
      expected.Allocation = "ATTR=N ...";
      break;
    case MomentKind::kEnd:
      break;
  }
  return expected;
}

void WriteExpected(json::Writer& writer, const Expected& expected) {
  writer.BeginObject();
  writer.BoolMember("enter", expected.Enter);
  // Empty lists are left out rather than written as [], while enter is written even when false.
  if (!expected.Options.empty()) {
    writer.Key("options");
    writer.BeginArray();
    for (const ExpectedOption& option : expected.Options) {
      writer.BeginObject();
      writer.IntMember("number", option.Number);
      writer.StringMember("id", option.ID);
      writer.EndObject();
    }
    writer.EndArray();
  }
  if (!expected.Actions.empty()) {
    writer.Key("actions");
    writer.BeginArray();
    for (const std::string& action : expected.Actions) writer.String(action);
    writer.EndArray();
  }
  writer.OptionalStringMember("allocation", expected.Allocation);
  writer.EndObject();
}

}  // namespace player

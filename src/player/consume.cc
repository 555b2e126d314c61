// Steps that do not wait for the reader: display lines and state changes.
#include <cmath>
#include <cstdio>

#include "player/player.h"
#include "player/step_record.h"
#include "player/text.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace player {

using episode::StepType;
using support::Cat;

namespace {

constexpr std::string_view kSeparator = " \u2014 ";  // space, em dash, space

// "%+.0f": rounded to a whole number (halfway cases to even), sign always shown.
std::string SignedWhole(double value) {
  // Handled apart because printf would write infinities and NaN in its own spelling, such as
  // "+inf".
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (std::isnan(value)) return "NaN";
  // The largest double has 309 digits before the point, so with the sign and the terminator 311
  // characters are enough.
  char buffer[400];
  // 2.5 gives "+2" and 3.5 gives "+4"; -0.4 gives "-0", as the sign survives the rounding.
  std::snprintf(buffer, sizeof buffer, "%+.0f", value);
  return buffer;
}

Line Stage(std::string text, std::string url = {}) {
  return Line{LineKind::kStage, std::move(text), std::move(url), ""};
}
Line Audio(std::string text, std::string url = {}) {
  return Line{LineKind::kAudio, std::move(text), std::move(url), ""};
}
Line State(std::string text) { return Line{LineKind::kState, std::move(text), "", ""}; }

Line MessageLine(std::string_view direction, std::string_view character, std::string_view text,
                 std::string url) {
  // Only the exact word "to" points right; everything else, an empty direction included, points
  // left.
  const std::string_view arrow = direction == "to" ? "\u2192" : "\u2190";
  return Line{LineKind::kMessage, Cat(arrow, " ", support::ToUpper(character), ": ", text),
              std::move(url), ""};
}

// The messages of a phone; a lone text message carries its own sender and
// text, and showing nothing would silently drop it from the story.
void ShowMessages(const Step& step, std::vector<Line>& lines) {
  // A list that is present decides alone: if it is empty nothing is shown, even for a text message
  // with its own text.
  if (step.Messages) {
    for (const Message& message : *step.Messages) {
      lines.push_back(MessageLine(message.Direction, message.Character, message.Text, message.URL));
    }
  } else if (step.Type == StepType::kTextMessage) {
    lines.push_back(MessageLine(step.Direction, step.Character, step.Text, step.URL));
  }
}

void RecordSignal(const Step& step, StepRecord& record, std::vector<Line>& lines) {
  if (step.Kind == "mark") {
    record.action = StepAction::kSignalMark;
    record.key = Normal(step.Event);
    return;
  }
  if (step.Kind != "int") {
    // The record gets no action or key here, so the reader sees this notice and the signal changes
    // no state.
    lines.push_back(State(Cat("Unknown signal kind ignored: ", step.Kind)));
    return;
  }
  record.action = StepAction::kSignalInt;
  record.key = Normal(step.Name);
  record.number = step.Value;
  // An operator other than these three leaves record.op as it was created, and applyIntSignal
  // takes 0 to mean that only the name is registered.
  if (step.Op == "+" || step.Op == "-" || step.Op == "=") record.op = step.Op[0];
}

}  // namespace

// The lines and the effect of a step that plays through; a step that waits
// or branches keeps what the walk needs of it.
StepRecord RecordStep(Step&& step, std::vector<Line>& lines) {
  // Much of step is moved from below, so within each case the text to show has to be built before
  // the member it reads is moved away.
  StepRecord record;
  record.type = step.Type;
  if (!step.Type) {
    // A step whose type was not recognised still leaves a trace: its type name in brackets, with
    // no URL.
    lines.push_back(Stage(Cat("[", step.TypeName, "]")));
    return record;
  }
  switch (*step.Type) {
    case StepType::kBg: {
      std::string text = Cat("Background: ", step.Name);
      if (!step.Transition.empty()) text += Cat(" (", step.Transition, ")");
      lines.push_back(Stage(std::move(text), std::move(step.URL)));
      return record;
    }
    case StepType::kSfx:
    case StepType::kSfxPlay:
      lines.push_back(Audio(Cat("SFX: ", step.Name), std::move(step.URL)));
      return record;
    case StepType::kMusic:
    case StepType::kMusicPlay:
      lines.push_back(Audio(Cat("Music: ", step.Name), std::move(step.URL)));
      return record;
    case StepType::kMusicStop:
      lines.push_back(Audio("Music stopped"));
      return record;
    case StepType::kBubble:
      lines.push_back(Stage(Cat("Bubble: ", step.Character, kSeparator, step.BubbleType)));
      return record;
    case StepType::kCharShow: {
      std::string text = Cat("Character: ", step.Character);
      if (!step.Look.empty()) text += Cat(kSeparator, step.Look);
      lines.push_back(Stage(std::move(text), std::move(step.URL)));
      return record;
    }
    case StepType::kGiftOffer:
      lines.push_back(Stage(Cat("Gift offer: ", step.Content), std::move(step.URL)));
      return record;
    case StepType::kNarrator:
      lines.push_back(Line{LineKind::kNarrator, std::move(step.Text), "", ""});
      return record;
    case StepType::kDialogue:
      lines.push_back(Line{LineKind::kDialogue,
                           Cat(support::ToUpper(step.Character), ": ", step.Text), "", ""});
      return record;
    case StepType::kInnerThought:
    case StepType::kYou:
      lines.push_back(Line{LineKind::kInnerThought, Cat("INNER_THOUGHT: ", step.Text), "", ""});
      return record;
    case StepType::kPhoneShow:
    case StepType::kTextMessage:
      ShowMessages(step, lines);
      return record;
    case StepType::kAffection:
      record.action = StepAction::kAffection;
      record.key = support::ToLower(step.Character);
      record.number = step.Delta;
      // The line is built at decoding time, before the state is known, so it shows the change and
      // not the new total.
      lines.push_back(State(Cat("Affection ", step.Character, " ", SignedWhole(step.Delta))));
      return record;
    case StepType::kButterfly:
      record.action = StepAction::kButterfly;
      lines.push_back(State(Cat("Butterfly: ", step.Description)));
      // Moved only after the line above has copied the description into its text.
      record.key = std::move(step.Description);
      return record;
    case StepType::kAchievement: {
      std::string text = Cat("Achievement: ", step.Name);
      if (!step.Rarity.empty()) text += Cat(" (", step.Rarity, ")");
      if (!step.Description.empty()) text += Cat(kSeparator, step.Description);
      record.action = StepAction::kAchievement;
      // The key stored as unlocked is the Achievement member, while the line shows the Name, so
      // the two may differ.
      record.key = std::move(step.Achievement);
      lines.push_back(State(std::move(text)));
      return record;
    }
    case StepType::kSignal:
      RecordSignal(step, record, lines);
      return record;
    case StepType::kIf:
      record.action = StepAction::kIf;
      {
        auto branches = std::make_unique<IfBranches>();
        branches->id = std::move(step.ID);
        branches->condition = step.Condition;
        branches->then = step.Then;
        branches->otherwise = step.Else;
        // An else may be an array of steps or one single step. Both become a list here, so a lone
        // step is handled like an array of one; without an else the list stays as it was created.
        if (step.Else) {
          branches->otherwiseSteps =
              step.Else->IsArray() ? RawList::OfArray(*step.Else) : RawList::OfSingle(*step.Else);
        }
        record.branches = std::move(branches);
      }
      return record;
    case StepType::kPause:
    case StepType::kTrick:
    case StepType::kChoice:
    case StepType::kCgShow:
    case StepType::kMinigame:
      record.action = StepAction::kWait;
      // The whole step is moved into the record, so nothing may read step after this. It is shared
      // as const, so every holder of the record sees the same unchanged step.
      record.step = std::make_shared<const Step>(std::move(step));
      return record;
  }
  return record;
}

void Player::take(const StepRecord& record, const StepBlock& block, std::vector<Line>& lines) {
  switch (record.action) {
    case StepAction::kLines:
      break;
    case StepAction::kAffection:
      // A character without an entry starts at 0, so a first delta of 4 gives 4 and a later -1
      // gives 3.
      state_.Affection[record.key] += record.number;
      break;
    case StepAction::kButterfly:
      // Appended without looking for duplicates: a step taken twice is listed twice.
      state_.Butterflies.push_back(record.key);
      break;
    case StepAction::kAchievement:
      state_.Unlocked.insert(record.key);
      break;
    case StepAction::kSignalMark:
      state_.Flags[record.key] = true;
      break;
    case StepAction::kSignalInt:
      applyIntSignal(record);
      break;
    // The walk takes these before they get here.
    case StepAction::kGroup:
    case StepAction::kWait:
    case StepAction::kIf:
      break;
  }
  // Runs after the effect and for every action, so a step that only shows lines passes straight
  // through the switch to here.
  block.AppendLines(record, lines);
}

void Player::applyIntSignal(const StepRecord& record) {
  const std::string& key = record.key;
  // Registered before the early return below, so a later condition on this name reads 0 instead of
  // failing as an unknown account value.
  state_.IntNames.insert(key);
  if (record.op == 0) return;  // an operator that does nothing leaves the variable unset
  // One lookup: a variable never set counts from 0.
  double& value = state_.Ints.try_emplace(key, 0.0).first->second;
  switch (record.op) {
    case '+':
      value += record.number;
      break;
    case '-':
      value -= record.number;
      break;
    default:  // '='
      value = record.number;
      break;
  }
}

}  // namespace player

// Steps that do not wait for the reader: display lines and state changes.
#include <cmath>
#include <cstdio>

#include "player/player.h"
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
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (std::isnan(value)) return "NaN";
  char buffer[400];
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
  const std::string_view arrow = direction == "to" ? "\u2192" : "\u2190";
  return Line{LineKind::kMessage, Cat(arrow, " ", support::ToUpper(character), ": ", text),
              std::move(url), ""};
}

// The messages of a phone; a lone text message carries its own sender and
// text, and showing nothing would silently drop it from the story.
void ShowMessages(const Step& step, std::vector<Line>& lines) {
  if (step.Messages) {
    for (const Message& message : *step.Messages) {
      lines.push_back(MessageLine(message.Direction, message.Character, message.Text, message.URL));
    }
  } else if (step.Type == StepType::kTextMessage) {
    lines.push_back(MessageLine(step.Direction, step.Character, step.Text, step.URL));
  }
}

}  // namespace

void Player::consume(Step&& step, std::vector<Line>& lines) {
  if (!step.Type) {
    lines.push_back(Stage(Cat("[", step.TypeName, "]")));
    return;
  }
  switch (*step.Type) {
    case StepType::kBg: {
      std::string text = Cat("Background: ", step.Name);
      if (!step.Transition.empty()) text += Cat(" (", step.Transition, ")");
      lines.push_back(Stage(std::move(text), std::move(step.URL)));
      return;
    }
    case StepType::kSfx:
    case StepType::kSfxPlay:
      lines.push_back(Audio(Cat("SFX: ", step.Name), std::move(step.URL)));
      return;
    case StepType::kMusic:
    case StepType::kMusicPlay:
      lines.push_back(Audio(Cat("Music: ", step.Name), std::move(step.URL)));
      return;
    case StepType::kMusicStop:
      lines.push_back(Audio("Music stopped"));
      return;
    case StepType::kBubble:
      lines.push_back(Stage(Cat("Bubble: ", step.Character, kSeparator, step.BubbleType)));
      return;
    case StepType::kCharShow: {
      std::string text = Cat("Character: ", step.Character);
      if (!step.Look.empty()) text += Cat(kSeparator, step.Look);
      lines.push_back(Stage(std::move(text), std::move(step.URL)));
      return;
    }
    case StepType::kGiftOffer:
      lines.push_back(Stage(Cat("Gift offer: ", step.Content), std::move(step.URL)));
      return;
    case StepType::kNarrator:
      lines.push_back(Line{LineKind::kNarrator, std::move(step.Text), "", ""});
      return;
    case StepType::kDialogue:
      lines.push_back(Line{LineKind::kDialogue,
                           Cat(support::ToUpper(step.Character), ": ", step.Text), "", ""});
      return;
    case StepType::kInnerThought:
    case StepType::kYou:
      lines.push_back(Line{LineKind::kInnerThought, Cat("INNER_THOUGHT: ", step.Text), "", ""});
      return;
    case StepType::kPhoneShow:
    case StepType::kTextMessage:
      ShowMessages(step, lines);
      return;
    case StepType::kAffection:
      state_.Affection[support::ToLower(step.Character)] += step.Delta;
      lines.push_back(State(Cat("Affection ", step.Character, " ", SignedWhole(step.Delta))));
      return;
    case StepType::kButterfly:
      state_.Butterflies.push_back(step.Description);
      lines.push_back(State(Cat("Butterfly: ", step.Description)));
      return;
    case StepType::kAchievement: {
      std::string text = Cat("Achievement: ", step.Name);
      if (!step.Rarity.empty()) text += Cat(" (", step.Rarity, ")");
      if (!step.Description.empty()) text += Cat(kSeparator, step.Description);
      state_.Unlocked.insert(step.Achievement);
      lines.push_back(State(std::move(text)));
      return;
    }
    case StepType::kSignal:
      applySignal(step, lines);
      return;
    // Advance takes these before they get here; shown by name like an
    // unknown type should one ever arrive.
    case StepType::kPause:
    case StepType::kTrick:
    case StepType::kChoice:
    case StepType::kCgShow:
    case StepType::kMinigame:
    case StepType::kIf:
      lines.push_back(Stage(Cat("[", step.TypeName, "]")));
      return;
  }
}

void Player::applySignal(const Step& step, std::vector<Line>& lines) {
  if (step.Kind == "mark") {
    state_.Flags[Normal(step.Event)] = true;
    return;
  }
  if (step.Kind != "int") {
    lines.push_back(State(Cat("Unknown signal kind ignored: ", step.Kind)));
    return;
  }
  const std::string key = Normal(step.Name);
  state_.IntNames.insert(key);
  const auto found = state_.Ints.find(key);
  const double current = found == state_.Ints.end() ? 0.0 : found->second;
  if (step.Op == "+") {
    state_.Ints[key] = current + step.Value;
  } else if (step.Op == "-") {
    state_.Ints[key] = current - step.Value;
  } else if (step.Op == "=") {
    state_.Ints[key] = step.Value;
  }
}

}  // namespace player

/*
 * Turns one JSON episode object into script source by walking its step tree recursively. write
 * emits the header, hands the step array to writeSteps, then adds a gate block and the closing
 * brace. writeSteps passes objects to writeStep, which leads back to writeSteps for the nested
 * lists of phone, choice and if steps. Text gathers in out_, while asset records and warnings go
 * straight into the caller's RunState. An error stops the walk and drops the text, but records and
 * warnings added before it stay in the RunState.
 */
#include "decompiler/episode_writer.h"

#include <cstdio>

#include "decompiler/conditions.h"
#include "decompiler/gate.h"
#include "decompiler/source_text.h"
#include "decompiler/source_writer.h"
#include "decompiler/values.h"
#include "episode/step_type.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace decompiler {
namespace {

enum class Concurrency { kSequential, kConcurrent };

using episode::StepType;

// Written with "&" when it follows another step in a concurrent group.
bool joinsConcurrently(StepType type) {
  // No default case, so a compiler that checks enum switches can point out a step type added
  // without a decision here. The return after the switch covers values outside the listed cases.
  switch (type) {
    case StepType::kBg:
    case StepType::kCharShow:
    case StepType::kBubble:
    case StepType::kMusic:
    case StepType::kMusicStop:
    case StepType::kSfx:
    case StepType::kPause:
    case StepType::kTrick:
    case StepType::kButterfly:
    case StepType::kAffection:
    case StepType::kAchievement:
    case StepType::kSignal:
      return true;
    case StepType::kNarrator:
    case StepType::kInnerThought:
    case StepType::kYou:
    case StepType::kDialogue:
    case StepType::kCgShow:
    case StepType::kMinigame:
    case StepType::kTextMessage:
    case StepType::kPhoneShow:
    case StepType::kChoice:
    case StepType::kIf:
    case StepType::kMusicPlay:
    case StepType::kSfxPlay:
    case StepType::kGiftOffer:
      return false;
  }
  return false;
}

// "+%d" for zero and positive numbers, the plain number otherwise.
std::string signedNumber(std::int64_t number) {
  // to_string already supplies the minus sign, so just the plus has to be added: 3 gives "+3", 0
  // gives "+0" and -2 gives "-2".
  return number >= 0 ? support::Cat("+", number) : std::to_string(number);
}

// Writes steps recursively; the depth is bounded by the JSON reader's
// nesting limit (json::kMaxDepth), as each level is one nested array.
class EpisodeWriter {
 public:
  explicit EpisodeWriter(RunState& state) : state_(state) {}

  support::Result<std::string> write(const json::Value& episode);

 private:
  support::Status writeSteps(const json::Value& steps, int indent);
  support::Status writeStep(const json::Value& step, int indent, Concurrency concurrency);
  support::Status writeChoice(const json::Value& step, std::string_view prefix, int indent);
  support::Status writeIf(const json::Value& step, std::string_view prefix, int indent);
  void writeSignal(const json::Value& step, std::string_view prefix, int indent);
  void writeAchievement(const json::Value& step, std::string_view prefix, int indent);
  void writeCg(const json::Value& step, std::string_view prefix, int indent);
  support::Status writeUnsupported(std::string_view type_name);

  void record(AssetGroup group, std::string_view character, std::string_view name,
              std::string_view url);
  void warn(std::string message) { state_.warnings.push_back({std::move(message)}); }

  // Held by reference: the RunState must outlive the writer, and it can go on collecting over
  // several episodes.
  RunState& state_;
  // write gives the text away with take(), so a writer serves one episode.
  SourceWriter out_;
};

// "%s:%02d" from "branch_key" and a positive "seq"; empty otherwise.
std::string episodeIDFromParts(const json::Value& episode) {
  const std::string_view branch = stringValue(episode, "branch_key");
  const std::optional<std::int64_t> seq = numberValue(episode, "seq");
  if (branch.empty() || !seq || *seq <= 0) return "";
  // The format pads to two digits but does not cut longer numbers: "main" with 3 gives "main:03",
  // with 123 "main:123". The largest 64-bit number has 19 digits, so 32 bytes are enough.
  char number[32];
  std::snprintf(number, sizeof number, "%02lld", static_cast<long long>(*seq));
  return support::Cat(branch, ":", std::string_view(number));
}

support::Result<std::string> EpisodeWriter::write(const json::Value& episode) {
  std::string id(stringValue(episode, "episode_id"));
  if (id.empty()) id = episodeIDFromParts(episode);
  if (id.empty()) return support::Fail("missing episode_id");
  std::string_view title = stringValue(episode, "title");
  if (title.empty()) title = "Recovered Episode";

  out_.line(0, "@episode ", id, " ", quote(title), " {");
  out_.blank();
  // A missing or non-array "steps" is not an error; the episode then has just its header and a
  // possible gate.
  if (const std::optional<json::Value> steps = episode.Find("steps"); steps && steps->IsArray()) {
    if (auto status = writeSteps(*steps, 1); !status) return support::Fail(status.error());
  }
  // A gate takes precedence: "ending" is looked at when presentValue yields no gate. The gate is
  // flattened before its first line is written, and a failure there fails the whole episode.
  if (const std::optional<json::Value> gate = presentValue(episode, "gate")) {
    support::Result<std::vector<GateRoute>> routes = flattenGate(*gate);
    if (!routes) return support::Fail(routes.error());
    out_.blank();
    writeGate(out_, *routes, 1);
  } else if (const std::optional<json::Value> ending = episode.Find("ending");
             ending && ending->IsObject() && ending->size() > 0) {
    // An ending becomes a gate block with a single @end line, so type "good" gives "@end good".
    // Without a type no block is written.
    const std::string_view type = stringValue(*ending, "type");
    if (!type.empty()) {
      out_.blank();
      out_.line(1, "@gate {");
      out_.line(2, "@end ", type);
      out_.line(1, "}");
    }
  }
  out_.line(0, "}");
  return out_.take();
}

support::Status EpisodeWriter::writeSteps(const json::Value& steps, int indent) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const json::Value item = steps[i];
    if (item.IsObject()) {
      if (auto status = writeStep(item, indent, Concurrency::kSequential); !status) return status;
    } else if (item.IsArray()) {
      // An array item is a concurrent group. All its members are checked before the first is
      // written, so a group with a non-object member leaves no partial output or records, and
      // groups cannot nest directly. An empty group writes nothing.
      for (std::size_t j = 0; j < item.size(); ++j) {
        if (!item[j].IsObject()) {
          return support::Fail("concurrent group contains a non-object step");
        }
      }
      for (std::size_t j = 0; j < item.size(); ++j) {
        // The first member has no partner before it and keeps "@". A group of bg, music and
        // narrator starts its lines with "@bg", "&music" and "NARRATOR:".
        const Concurrency concurrency =
            j == 0 ? Concurrency::kSequential : Concurrency::kConcurrent;
        if (auto status = writeStep(item[j], indent, concurrency); !status) return status;
      }
    } else {
      return support::Fail("steps contains a non-object item");
    }
  }
  return {};
}

support::Status EpisodeWriter::writeStep(const json::Value& step, int indent,
                                         Concurrency concurrency) {
  const std::string_view type_name = stringValue(step, "type");
  const std::optional<StepType> type = episode::FindStepType(type_name);
  // A type name that FindStepType does not know leads to a warning, not a failure, so the
  // remaining steps are still written.
  if (!type) return writeUnsupported(type_name);
  // Being later in a group is not enough: a cg or choice step there still gets "@", because
  // joinsConcurrently rejects its type.
  const std::string_view prefix =
      concurrency == Concurrency::kConcurrent && joinsConcurrently(*type) ? "&" : "@";
  auto text = [&step](std::string_view key) { return stringValue(step, key); };
  // " <transition>" when there is one.
  auto transition = [&text]() {
    const std::string_view value = text("transition");
    return value.empty() ? std::string() : support::Cat(" ", value);
  };

  switch (*type) {
    case StepType::kNarrator:
      out_.line(indent, "NARRATOR: ", text("text"));
      break;
    // Both types come out as the same INNER_THOUGHT line, so the source no longer tells them
    // apart.
    case StepType::kInnerThought:
    case StepType::kYou:
      out_.line(indent, "INNER_THOUGHT: ", text("text"));
      break;
    case StepType::kDialogue:
      out_.line(indent, support::ToUpper(text("character")), ": ", text("text"));
      break;
    case StepType::kBg:
      out_.line(indent, prefix, "bg ", text("name"), transition());
      record(AssetGroup::kBg, "", text("name"), text("url"));
      break;
    case StepType::kCharShow:
      out_.line(indent, prefix, text("character"), " ", text("look"), transition());
      // The look serves as the asset name and the character is passed beside it, so equal look
      // names of two characters stay distinguishable.
      record(AssetGroup::kCharacters, text("character"), text("look"), text("url"));
      break;
    case StepType::kBubble:
      out_.line(indent, prefix, text("character"), " bubble ", text("bubble_type"));
      break;
    case StepType::kMusic:
      out_.line(indent, prefix, "music ", text("name"));
      record(AssetGroup::kMusic, "", text("name"), text("url"));
      break;
    case StepType::kMusicStop:
      out_.line(indent, prefix, "music stop");
      break;
    case StepType::kSfx:
      out_.line(indent, prefix, "sfx ", text("name"));
      record(AssetGroup::kSfx, "", text("name"), text("url"));
      break;
    case StepType::kPause:
      out_.line(indent, prefix, "pause");
      break;
    case StepType::kTrick:
      out_.line(indent, prefix, "trick ", text("trick_type"), " ", quote(text("prompt")));
      break;
    case StepType::kButterfly:
      out_.line(indent, prefix, "butterfly ", quote(text("description")));
      break;
    case StepType::kAffection:
      out_.line(indent, prefix, "affection ", text("character"), " ",
                signedNumber(numberOrZero(step, "delta")));
      break;
    case StepType::kCgShow:
      writeCg(step, prefix, indent);
      break;
    case StepType::kMinigame:
      out_.line(indent, prefix, "minigame ", text("name"), " ", quote(text("description")));
      record(AssetGroup::kMinigames, "", text("name"), text("game_url"));
      break;
    case StepType::kTextMessage:
      out_.line(indent, prefix, "text ", text("direction"), " ",
                support::ToUpper(text("character")), ": ", text("text"));
      break;
    case StepType::kPhoneShow: {
      out_.line(indent, prefix, "phone {");
      // Messages take the normal step path, so they are not limited to text steps. Without a
      // message array the block is written empty.
      if (const std::optional<json::Value> messages = step.Find("messages");
          messages && messages->IsArray()) {
        if (auto status = writeSteps(*messages, indent + 1); !status) return status;
      }
      out_.line(indent, "}");
      break;
    }
    case StepType::kAchievement:
      writeAchievement(step, prefix, indent);
      break;
    case StepType::kSignal:
      writeSignal(step, prefix, indent);
      break;
    case StepType::kChoice:
      return writeChoice(step, prefix, indent);
    case StepType::kIf:
      return writeIf(step, prefix, indent);
    case StepType::kMusicPlay:
    case StepType::kSfxPlay:
    case StepType::kGiftOffer:
      return writeUnsupported(type_name);
  }
  return {};
}

support::Status EpisodeWriter::writeUnsupported(std::string_view type_name) {
  warn(support::Cat("skipped unsupported step type ", support::Quote(type_name)));
  return {};
}

void EpisodeWriter::writeCg(const json::Value& step, std::string_view prefix, int indent) {
  const std::string_view name = stringValue(step, "name");
  std::string content(stringValue(step, "content"));
  // Empty content is replaced and reported, so the line still has a body: a cg named "sunset" gets
  // "Recovered CG content for sunset."
  if (content.empty()) {
    content = support::Cat("Recovered CG content for ", name, ".");
    warn(support::Cat("cg ", support::Quote(name), " missing content; used a placeholder"));
  }
  out_.line(indent, prefix, "cg ", name, " ", quote(content));
  record(AssetGroup::kCg, "", name, stringValue(step, "url"));
}

void EpisodeWriter::writeAchievement(const json::Value& step, std::string_view prefix, int indent) {
  out_.line(indent, prefix, "achievement ", stringValue(step, "achievement_id"), " {");
  out_.line(indent + 1, "name: ", quote(stringValue(step, "name")));
  out_.line(indent + 1, "rarity: ", stringValue(step, "rarity"));
  out_.line(indent + 1, "description: ", quote(stringValue(step, "description")));
  out_.line(indent, "}");
}

void EpisodeWriter::writeSignal(const json::Value& step, std::string_view prefix, int indent) {
  const std::string_view kind = stringValue(step, "kind");
  if (kind == "int") {
    const std::string_view name = stringValue(step, "name");
    const std::string_view op = stringValue(step, "op");
    const std::int64_t value = numberOrZero(step, "value");
    // With name trust and value 3 the three branches end in "trust = 3", "trust -3" and "trust
    // +3". The last one also takes an empty or unknown op.
    if (op == "=") {
      out_.line(indent, prefix, "signal int ", name, " = ", value);
    } else if (op == "-") {
      out_.line(indent, prefix, "signal int ", name, " -", value);
    } else {
      out_.line(indent, prefix, "signal int ", name, " +", value);
    }
  } else if (kind == "mark") {
    const std::string_view event = stringValue(step, "event");
    if (isIdentifier(event)) {
      out_.line(indent, prefix, "signal mark ", event);
    } else {
      out_.line(indent, prefix, "signal mark ", quote(event));
    }
  } else {
    out_.line(indent, prefix, "signal mark ", quote("UNKNOWN_SIGNAL"));
  }
}

support::Status EpisodeWriter::writeChoice(const json::Value& step, std::string_view prefix,
                                           int indent) {
  const std::optional<json::Value> options = step.Find("options");
  if (!options || !options->IsArray() || options->size() == 0) {
    return support::Fail("choice has no options");
  }
  out_.line(indent, prefix, "choice {");
  for (std::size_t i = 0; i < options->size(); ++i) {
    const json::Value option = (*options)[i];
    if (!option.IsObject()) return support::Fail("choice option is not an object");
    std::string_view mode = stringValue(option, "mode");
    // The mode is a bare word between id and text, so an empty one would leave a gap in the line;
    // "safe" fills it.
    if (mode.empty()) mode = "safe";
    out_.line(indent + 1, "@option ", stringValue(option, "id"), " ", mode, " ",
              quote(stringValue(option, "text")), " {");
    if (const std::optional<json::Value> check = option.Find("check"); check && check->IsObject()) {
      out_.line(indent + 2, "check {");
      out_.line(indent + 3, "attr: ", stringValue(*check, "attr"));
      out_.line(indent + 3, "dc: ", numberOrZero(*check, "dc"));
      out_.line(indent + 2, "}");
    }
    if (const std::optional<json::Value> steps = option.Find("steps"); steps && steps->IsArray()) {
      // Option steps sit one level inside the option braces: for a choice at indent 1 the option
      // is at 2 and its steps at 3. The recursion lets an option hold further choices.
      if (auto status = writeSteps(*steps, indent + 2); !status) return status;
    }
    out_.line(indent + 1, "}");
  }
  out_.line(indent, "}");
  return {};
}

support::Status EpisodeWriter::writeIf(const json::Value& step, std::string_view prefix,
                                       int indent) {
  const json::Value missing;  // a null value: "condition is not an object"
  support::Result<std::string> condition =
      conditionSource(step.Find("condition").value_or(missing));
  // The condition is turned into text before the opening line, so a bad one fails with nothing
  // written for this step.
  if (!condition) return support::Fail(condition.error());
  out_.line(indent, prefix, "if (", *condition, ") {");
  // A missing or non-array "then" leaves an empty block, while an "else" of the wrong kind is an
  // error.
  if (const std::optional<json::Value> then = step.Find("then"); then && then->IsArray()) {
    if (auto status = writeSteps(*then, indent + 1); !status) return status;
  }
  out_.line(indent, "}");
  const std::optional<json::Value> otherwise = presentValue(step, "else");
  if (!otherwise) return {};
  if (!otherwise->IsArray() && !otherwise->IsObject()) {
    return support::Fail("if else branch is not a step or step list");
  }
  // The "@" is fixed here and matches the if line, whose type joinsConcurrently excludes from "&".
  out_.line(indent, "@else {");
  if (otherwise->IsArray()) {
    if (auto status = writeSteps(*otherwise, indent + 1); !status) return status;
  } else {
    // An else-if arrives as one if object; it comes back nested.
    if (auto status = writeStep(*otherwise, indent + 1, Concurrency::kSequential); !status) {
      return status;
    }
  }
  out_.line(indent, "}");
  return {};
}

void EpisodeWriter::record(AssetGroup group, std::string_view character, std::string_view name,
                           std::string_view url) {
  // Without a name or a url no record is added, though the step's source line has already been
  // written. Repeated assets are not merged: a bg shown twice gives two records.
  if (name.empty() || url.empty()) return;
  state_.records.push_back({group, std::string(character), std::string(name), std::string(url)});
}

}  // namespace

support::Result<std::string> writeEpisode(const json::Value& episode, RunState& state) {
  return EpisodeWriter(state).write(episode);
}

}  // namespace decompiler

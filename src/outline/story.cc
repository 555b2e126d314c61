/*
 * Turns an EpisodeJSON document into Story values that own their strings. ReadStory parses the
 * text, finds the episode objects and passes each to readEpisode, which reads the routes from the
 * ending or gate and then lets StepWalker collect texts and choices from the steps. A failure in
 * one episode fails the whole read. The start index is computed last, because it depends on the
 * seq of all episodes, and Append computes it again after adding more.
 */
#include "outline/story.h"

#include <algorithm>
#include <utility>

#include "decompiler/conditions.h"
#include "decompiler/values.h"
#include "json/reader.h"

namespace outline {
namespace {

using decompiler::numberOrZero;
using decompiler::presentValue;
using decompiler::stringValue;

// Compounds come back wrapped in one pair of parentheses; a gate condition
// reads better without the outermost pair, as authors write it after "@if".
std::string withoutOuterParentheses(std::string text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return text;
  int depth = 0;
  // The last character is left out of the scan, so a depth of zero reached here means the first
  // parenthesis closes before the end. "(A && B)" loses its pair, while "(A) && (B)" reaches zero
  // after "(A)" and is returned unchanged.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return text;  // the first pair closes early
  }
  return text.substr(1, text.size() - 2);
}

std::string textOf(const json::Value& object, std::string_view key) {
  return std::string(stringValue(object, key));
}

// Walks the steps of an episode in document order with an explicit stack, so
// that the deepest nesting a document may hold costs no native stack. Each
// frame is a list (a step list, a concurrent group or the options of a
// choice) and the position in it.
class StepWalker {
 public:
  // Keeps a reference, so the episode must outlive the walker; texts and choices are appended to
  // it directly.
  explicit StepWalker(Episode& episode) : episode_(episode) {}

  void Walk(const json::Value& steps) {
    push(steps);
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next >= frame.list.size()) {
        frames_.pop_back();
        continue;
      }
      // The item is copied and the position advanced before anything is pushed. A push may
      // reallocate frames_ and leave the frame reference dangling, and when the nested list is
      // done the walk must resume at the following item.
      const json::Value item = frame.list[frame.next++];
      if (item.IsArray()) {
        push(item);  // a concurrent group
      } else if (item.IsObject()) {
        visit(item);
      }
    }
  }

 private:
  struct Frame {
    json::Value list;
    std::size_t next = 0;
  };

  // Values that are not arrays, and empty arrays, are ignored, so callers can pass whatever the
  // document holds.
  void push(const json::Value& list) {
    if (list.IsArray() && list.size() > 0) frames_.push_back({list, 0});
  }

  // Nested lists are pushed last-first so that they are walked in order.
  void pushAll(std::vector<json::Value> lists) {
    // For the lists then and else, else is pushed first and then lands on top. Both are finished
    // before the parent frame moves on to the step after the branch.
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) push(*it);
  }

  // A step with a missing or empty text adds nothing, so it does not count as a line either.
  void addText(Voice voice, const json::Value& step, std::string character = {}) {
    std::string text = textOf(step, "text");
    if (text.empty()) return;
    episode_.texts.push_back({voice, std::move(character), std::move(text)});
  }

  // Step types not named here, such as the bg and music steps, carry no text to collect and are
  // passed over.
  void visit(const json::Value& step) {
    const std::string_view type = stringValue(step, "type");
    if (type == "narrator") {
      addText(Voice::kNarrator, step);
    } else if (type == "inner_thought" || type == "you") {
      addText(Voice::kInnerVoice, step);
    } else if (type == "dialogue") {
      addText(Voice::kCharacter, step, textOf(step, "character"));
    } else if (type == "text_message") {
      // Only the exact value "to" marks an outgoing message; a missing or different direction
      // counts as one from the character.
      const bool to = stringValue(step, "direction") == "to";
      addText(to ? Voice::kPhoneTo : Voice::kPhoneFrom, step, textOf(step, "character"));
    } else if (type == "phone_show") {
      if (auto messages = presentValue(step, "messages")) push(*messages);
    } else if (type == "choice") {
      visitChoice(step);
    } else if (type == "if") {
      visitIf(step);
    }
  }

  // Records the texts of all options first and only then queues their bodies, so a reader's list
  // of options stays together in the output. Entries that are not objects are skipped.
  void visitChoice(const json::Value& step) {
    Choice choice{textOf(step, "id"), {}};
    std::vector<json::Value> bodies;
    const json::Value options = presentValue(step, "options").value_or(json::Value());
    for (std::size_t i = 0; i < options.size(); ++i) {
      const json::Value option = options[i];
      if (!option.IsObject()) continue;
      Option read{textOf(option, "id"), textOf(option, "mode"), textOf(option, "text"), {}};
      if (auto check = presentValue(option, "check"); check && check->IsObject()) {
        read.check = Check{textOf(*check, "attr"), textOf(*check, "dc")};
      }
      // The text is copied, not moved, because the option stored next needs it too. An option with
      // empty text is still kept in the choice, but adds no line.
      if (!read.text.empty()) episode_.texts.push_back({Voice::kOption, {}, read.text});
      choice.options.push_back(std::move(read));
      if (auto body = presentValue(option, "steps")) bodies.push_back(*body);
    }
    // Stored before the bodies are walked, so an enclosing choice precedes the choices nested in
    // it.
    episode_.choices.push_back(std::move(choice));
    pushAll(std::move(bodies));
  }

  // An else-if chain is iterated; each link contributes its then-list.
  void visitIf(const json::Value& step) {
    std::vector<json::Value> lists;
    json::Value link = step;
    while (true) {
      if (auto then = presentValue(link, "then")) lists.push_back(*then);
      // An object under "else" is the next link of the chain; anything else ends it and is treated
      // as the final list. The if step in the test story yields three lists this way, walked as
      // "Then.", "Else if." and "Else."
      const std::optional<json::Value> otherwise = presentValue(link, "else");
      if (!otherwise) break;
      if (!otherwise->IsObject()) {
        lists.push_back(*otherwise);
        break;
      }
      link = *otherwise;
    }
    pushAll(std::move(lists));
  }

  Episode& episode_;
  std::vector<Frame> frames_;
};

support::Result<std::vector<Route>> readRoutes(const json::Value& episode) {
  std::vector<Route> routes;
  // An ending with a type takes precedence: it becomes the only route and the gate is not read. An
  // ending without a type falls through to the gate.
  if (auto ending = presentValue(episode, "ending"); ending && ending->IsObject()) {
    std::string type = textOf(*ending, "type");
    if (!type.empty()) {
      routes.push_back({"", false, "", std::move(type), false});
      return routes;
    }
  }
  std::optional<json::Value> link = presentValue(episode, "gate");
  bool conditionalTail = true;  // no gate at all ends the story as "complete"
  while (link && link->IsObject()) {
    // Every link after the first is reached only when the earlier conditions failed, which is what
    // marks it as otherwise.
    Route route{"", !routes.empty(), textOf(*link, "next"), textOf(*link, "end"), false};
    const std::optional<json::Value> condition = presentValue(*link, "if");
    if (condition) {
      support::Result<std::string> text = decompiler::conditionSource(*condition);
      // A condition that cannot be turned into source shows as "?", so the route stays visible and
      // is not mistaken for an unconditional one.
      route.condition = text ? withoutOuterParentheses(*std::move(text)) : "?";
    }
    if (route.next.empty() && route.endType.empty()) route.endType = "complete";
    routes.push_back(std::move(route));
    conditionalTail = condition.has_value();
    // A link without a condition always applies, so nothing after it could be reached.
    if (!condition) break;
    link = presentValue(*link, "else");
  }
  // Runs when the chain ends on a conditional link or there is no gate. Routes BRAVE and TRUST >=
  // 2 without a final else get a third route to "complete"; an episode with no gate gets it as its
  // only route, with otherwise false.
  if (conditionalTail) routes.push_back({"", !routes.empty(), "", "complete", true});
  return routes;
}

support::Result<Episode> readEpisode(const json::Value& object) {
  if (!object.IsObject()) return support::Fail("episode is not an object");
  Episode episode;
  episode.id = textOf(object, "episode_id");
  episode.title = textOf(object, "title");
  episode.seq = numberOrZero(object, "seq");
  auto routes = readRoutes(object);
  if (!routes) return support::Fail(routes.error());
  episode.routes = *std::move(routes);
  StepWalker(episode).Walk(presentValue(object, "steps").value_or(json::Value()));
  return episode;
}

// The strict comparison keeps the first of episodes with equal seq. An empty list gives 0, which
// is then not a valid index.
std::size_t startOf(const std::vector<Episode>& episodes) {
  std::size_t start = 0;
  for (std::size_t i = 1; i < episodes.size(); ++i) {
    if (episodes[i].seq < episodes[start].seq) start = i;
  }
  return start;
}

}  // namespace

std::string_view VoiceName(Voice voice) {
  switch (voice) {
    case Voice::kNarrator:
      return "narrator";
    case Voice::kInnerVoice:
      return "inner_voice";
    case Voice::kCharacter:
      return "dialogue";
    case Voice::kPhoneFrom:
      return "phone_from";
    case Voice::kPhoneTo:
      return "phone_to";
    case Voice::kOption:
      return "option";
  }
  return "";
}

support::Result<Story> ReadStory(std::string_view document) {
  auto parsed = json::Document::Parse(document, json::Document::Trailing::kIgnore);
  if (!parsed) return support::WrapFailure(parsed, "read story");
  const json::Value root = (*parsed)->Root();
  if (root.IsNull()) return support::Fail("read story: story contains no episodes");
  json::Value list;
  if (root.IsArray()) {
    list = root;
  } else if (root.IsObject() && !root.Find("steps")) {
    list = root.Find("episodes").value_or(json::Value());
    if (!list.IsArray()) return support::Fail("read story: no episodes");
  }
  Story story;
  if (list.IsArray()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto episode = readEpisode(list[i]);
      if (!episode) return support::WrapFailure(episode, "read story");
      story.episodes.push_back(*std::move(episode));
    }
  } else {
    auto episode = readEpisode(root);
    if (!episode) return support::WrapFailure(episode, "read story");
    story.episodes.push_back(*std::move(episode));
  }
  // Catches an empty array, so a story that is returned has at least one episode and a start that
  // can be indexed.
  if (story.episodes.empty()) return support::Fail("read story: story contains no episodes");
  story.start = startOf(story.episodes);
  return story;
}

// Takes the second story by value so that its episodes can be moved out. They go after the
// existing ones, and the start moves only if one of them has a strictly lower seq.
void Append(Story& story, Story more) {
  for (Episode& episode : more.episodes) story.episodes.push_back(std::move(episode));
  story.start = startOf(story.episodes);
}

}  // namespace outline

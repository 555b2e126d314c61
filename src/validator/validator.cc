/*
 * Checks a parsed episode against the language rules and returns the findings as a list, empty
 * when there are none. Validate walks the body, splitting a long one over several threads, and
 * BodyPasses shows each statement and option to five checkers that each fill a list of their own.
 * The gate is checked separately on the calling thread. The lists are then joined pass by pass, so
 * the result does not depend on the number of threads. GateValid and BodyPartValid run the same
 * checks on the gate or on a stretch of the body and report just whether anything was found.
 */
#include "validator/validator.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "support/quote.h"
#include "support/strings.h"
#include "support/thread_team.h"
#include "validator/conditions.h"
#include "validator/rules.h"
#include "validator/walk.h"

namespace validator {
namespace {

using support::Cat;
using support::Quote;

void Add(std::vector<Error>& errors, const ast::Span& at, std::string_view code,
         std::string message) {
  errors.push_back(Error{std::string(code), std::move(message), at});
}

// ---- Pass 1: gate ----

void checkGateCompleteness(const ast::GateBlock& gate, std::vector<Error>& errors) {
  // The early return also protects the call to back() below, which is undefined on an empty
  // vector.
  if (gate.Routes.empty()) {
    Add(errors, gate.At, "INCOMPLETE_GATE",
        "@gate has no routes; must contain a single unconditional @next/@end or an @if/@else "
        "chain ending in an unconditional fallback");
    return;
  }
  // Only the last route must be unconditional; routes after an earlier
  // unconditional one are unreachable but harmless.
  if (gate.Routes.back().Condition) {
    Add(errors, gate.Routes.back().At, "INCOMPLETE_GATE",
        "@gate is missing an unconditional fallback: the final route must be an @else (or a "
        "single unconditional @next/@end)");
  }
}

void checkGateLeaves(const ast::GateBlock& gate, std::vector<Error>& errors) {
  // Routes are numbered from 1 in messages. The count rises before any continue, so a route
  // without a leaf still takes its number.
  int number = 0;
  for (const ast::GateRoute& route : gate.Routes) {
    ++number;
    // Everything after this dereferences the leaf, so a route without one is reported and left.
    if (!route.Leaf) {
      Add(errors, route.At, "INCOMPLETE_GATE",
          Cat("@gate route #", number, " has no terminal leaf (@next or @end)"));
      continue;
    }
    // Each continue inside the switch moves the loop to the next route; the error after the switch
    // is therefore left for a leaf whose kind matches no case.
    switch (route.Leaf->kind) {
      case ast::GateLeafKind::kEnd: {
        const auto& end = static_cast<const ast::EndLeaf&>(*route.Leaf);
        if (!Contains(kValidEndTypes, end.Type)) {
          Add(errors, end.At, "INVALID_END_TYPE",
              Cat("@gate route #", number, ": invalid @end type ", Quote(end.Type), " (must be ",
                  ast::ListAlternatives(kValidEndTypes), ")"));
        }
        continue;
      }
      case ast::GateLeafKind::kNext: {
        const auto& next = static_cast<const ast::NextLeaf&>(*route.Leaf);
        if (next.Target.empty()) {
          Add(errors, next.At, "GATE_NEXT_MISSING_TARGET",
              Cat("@gate route #", number, ": @next is missing its target branch_key"));
        }
        continue;
      }
    }
    Add(errors, route.Leaf->At, "INCOMPLETE_GATE",
        Cat("@gate route #", number, " has unknown leaf type ast::GateLeaf"));
  }
}

void checkGate(const ast::Episode& episode, std::vector<Error>& errors) {
  // A missing gate gives this one finding, placed at the episode because there is no gate position
  // to use. The two checks below take the gate by reference and need it to exist.
  if (!episode.Gate) {
    Add(errors, episode.At, "MISSING_TERMINAL",
        "episode is missing a terminal: add @gate { ... } at the end of the episode");
    return;
  }
  checkGateCompleteness(*episode.Gate, errors);
  checkGateLeaves(*episode.Gate, errors);
}

// Bodies shorter than this are walked on one thread: starting others costs
// more than they would save.
constexpr std::size_t kMinStatementsOnThreads = 4096;
// The walk reads the tree's memory, which limits the pace before this many
// threads share it.
constexpr std::size_t kMaxThreads = 8;

// ---- Pass 2: options ----

// Option ids are unique per choice block. Most blocks hold a handful of
// options, so earlier ids are compared directly; only a block past that
// size gets a hash set, so a huge block is not checked in quadratic time.
constexpr std::size_t kDirectOptionCompareLimit = 16;

// Checks that option ids are unique within their block and that an option's check fits its mode.
// It acts on options alone; statements pass through without effect.
class BraveOptionChecker {
 public:
  explicit BraveOptionChecker(std::vector<Error>& errors) : errors_(errors) {}

  void Statement(const ast::Node&, CheckScope) {}

  void Option(const ast::ChoiceNode& choice, const ast::OptionNode& option) {
    // The finding lands on the later option, and the mode checks still run for it. Three options
    // with the same id give two findings.
    if (isRepeatedID(choice, option)) {
      Add(errors_, option.At, "DUPLICATE_OPTION_ID",
          Cat("duplicate option ID ", Quote(option.ID), " in @choice block"));
    }
    // Modes are compared exactly, so "Brave" ends in the last branch as an invalid mode, and its
    // check is not looked at.
    if (option.Mode == "safe") {
      if (option.Check) {
        Add(errors_, option.At, "SAFE_OPTION_HAS_CHECK",
            Cat("safe option ", Quote(option.ID), " should not have a check block"));
      }
    } else if (option.Mode == "brave") {
      if (!option.Check) {
        Add(errors_, option.At, "BRAVE_NO_CHECK",
            Cat("brave option ", Quote(option.ID), " is missing a @check block"));
      } else {
        // The two fields are tested independently: a check with an empty attribute and a DC of 0
        // yields two findings with the same code.
        if (option.Check->Attr.empty()) {
          Add(errors_, option.At, "CHECK_MISSING_FIELD",
              Cat("brave option ", Quote(option.ID), " check is missing required attr"));
        }
        if (option.Check->DC <= 0) {
          Add(errors_, option.At, "CHECK_MISSING_FIELD",
              Cat("brave option ", Quote(option.ID), " check dc must be greater than zero"));
        }
      }
    } else {
      Add(errors_, option.At, "INVALID_OPTION_MODE",
          Cat("option ", Quote(option.ID), " has invalid mode ", Quote(option.Mode),
              " (must be 'brave' or 'safe')"));
    }
  }

 private:
  // Whether an earlier option of the same block has this option's id. The
  // walk meets a block's options in order, though other blocks' options
  // (nested in their bodies) come in between.
  bool isRepeatedID(const ast::ChoiceNode& choice, const ast::OptionNode& option) {
    // The position is found by pointer subtraction, so option must be an element of choice.Options
    // itself and not a copy. The third option of a block gets index 2.
    const std::size_t index = static_cast<std::size_t>(&option - choice.Options.data());
    const bool last = index + 1 == choice.Options.size();
    // Comparing with the earlier options costs at most 0 + 1 + ... + 15 = 120 comparisons for a
    // block of 16, with no allocation.
    if (choice.Options.size() <= kDirectOptionCompareLimit) {
      for (std::size_t i = 0; i < index; ++i) {
        if (choice.Options[i].ID == option.ID) return true;
      }
      return false;
    }
    // The block's address is the key, so two large blocks, one nested in the other, keep separate
    // sets while both are being walked. The set grows by one id per call, which means each option
    // must be passed here exactly once and in order.
    std::unordered_set<std::string_view>& seen = seen_ids_[&choice];
    // insert reports false in second when the id was already in the set, which is what makes it a
    // repeat.
    const bool repeated = !seen.insert(option.ID).second;
    // The set is dropped once the block's last option has been seen. This must come after the
    // insert, because seen refers to the erased entry.
    if (last) seen_ids_.erase(&choice);
    return repeated;
  }

  std::vector<Error>& errors_;
  std::unordered_map<const ast::ChoiceNode*, std::unordered_set<std::string_view>> seen_ids_;
};

// ---- Pass 3: values ----

class ValueChecker {
 public:
  explicit ValueChecker(std::vector<Error>& errors) : errors_(errors) {}

  void Option(const ast::ChoiceNode&, const ast::OptionNode&) {}

  void Statement(const ast::Node& node, CheckScope) {
    switch (node.kind) {
      case ast::NodeKind::kCharBubble: {
        const auto& bubble = ast::As<ast::CharBubbleNode>(node);
        // Empty and unknown types share one code; the empty case has its own message because there
        // is no value to quote.
        if (bubble.BubbleType.empty()) {
          Add(errors_, node.At, "INVALID_BUBBLE_TYPE",
              Cat("character ", Quote(bubble.Char),
                  " has empty bubble type (valid: ", ast::ListAll(kValidBubbleTypes), ")"));
        } else if (!Contains(kValidBubbleTypes, bubble.BubbleType)) {
          Add(errors_, node.At, "INVALID_BUBBLE_TYPE",
              Cat("character ", Quote(bubble.Char), " has invalid bubble type ",
                  Quote(bubble.BubbleType)));
        }
        return;
      }
      case ast::NodeKind::kPhoneShow: {
        // A null child is skipped without a finding. The error is placed on the offending child,
        // so a phone body with three wrong nodes gives three findings at three positions.
        for (const auto& child : ast::As<ast::PhoneShowNode>(node).Body) {
          if (child && child->kind != ast::NodeKind::kTextMessage) {
            Add(errors_, child->At, "INVALID_PHONE_CONTENT",
                Cat("@phone body contains disallowed node ", ast::NodeKindName(child->kind),
                    " (only @<char> from/to text messages are permitted inside the phone "
                    "overlay)"));
          }
        }
        return;
      }
      case ast::NodeKind::kMinigame: {
        const auto& minigame = ast::As<ast::MinigameNode>(node);
        // Name and description are tested separately, so a minigame that lacks both is reported
        // twice.
        if (minigame.Name.empty()) {
          Add(errors_, node.At, "MINIGAME_MISSING_NAME",
              "@minigame missing required <name> (asset handle)");
        }
        if (minigame.Description.empty()) {
          Add(errors_, node.At, "MINIGAME_MISSING_DESCRIPTION",
              Cat("@minigame ", Quote(minigame.Name),
                  " missing required description (one prose paragraph: scene + simple "
                  "gameplay)"));
        }
        return;
      }
      case ast::NodeKind::kCharShow: {
        const auto& show = ast::As<ast::CharShowNode>(node);
        // An empty transition counts as not given and passes. Any other text must match the table
        // exactly, so "fade" is accepted and "Fade" is not.
        if (!show.Transition.empty() && !Contains(kValidTransitions, show.Transition)) {
          Add(errors_, node.At, "INVALID_TRANSITION",
              Cat("character ", Quote(show.Char), " show has invalid transition ",
                  Quote(show.Transition)));
        }
        if (show.Look == "bubble") {
          Add(errors_, node.At, "RESERVED_KEYWORD",
              Cat("character ", Quote(show.Char), " has reserved pose name ", Quote(show.Look),
                  " (use @<char> bubble <type> for bubble animations)"));
        }
        return;
      }
      case ast::NodeKind::kTrick: {
        const auto& trick = ast::As<ast::TrickNode>(node);
        // A trick has no optional part here: an empty type fails the table lookup unless the table
        // lists it, and an empty prompt is a finding of its own.
        if (!Contains(kValidTrickTypes, trick.Type)) {
          Add(errors_, node.At, "INVALID_TRICK_TYPE",
              Cat("@trick has invalid type ", Quote(trick.Type),
                  " (valid: ", ast::ListAll(kValidTrickTypes), ")"));
        }
        if (trick.Prompt.empty()) {
          Add(errors_, node.At, "TRICK_MISSING_PROMPT",
              Cat("@trick ", trick.Type, " missing required quoted prompt"));
        }
        return;
      }
      case ast::NodeKind::kBgSet: {
        const auto& bg = ast::As<ast::BgSetNode>(node);
        if (!bg.Transition.empty() && !Contains(kValidTransitions, bg.Transition)) {
          Add(errors_, node.At, "INVALID_TRANSITION",
              Cat("bg ", Quote(bg.Name), " has invalid transition ", Quote(bg.Transition)));
        }
        return;
      }
      // These kinds hold nothing for this pass, though other passes look at some of them, such as
      // signals and achievements. As there is no default, a compiler that warns about unhandled
      // enumerators will point here when a kind is added.
      case ast::NodeKind::kPause:
      case ast::NodeKind::kCgShow:
      case ast::NodeKind::kTextMessage:
      case ast::NodeKind::kMusicSet:
      case ast::NodeKind::kMusicStop:
      case ast::NodeKind::kSfx:
      case ast::NodeKind::kChoice:
      case ast::NodeKind::kAffection:
      case ast::NodeKind::kSignal:
      case ast::NodeKind::kAchievement:
      case ast::NodeKind::kButterfly:
      case ast::NodeKind::kIf:
      case ast::NodeKind::kNarrator:
      case ast::NodeKind::kYou:
      case ast::NodeKind::kDialogue:
        return;
    }
  }

 private:
  std::vector<Error>& errors_;
};

// ---- Pass 4: body conditions ----

class BodyConditionChecker {
 public:
  // One ConditionChecker serves the whole walk, so its work stack is reused from one @if to the
  // next. It keeps a reference to the list, which must outlive this object.
  explicit BodyConditionChecker(std::vector<Error>& errors) : conditions_(errors) {}

  void Option(const ast::ChoiceNode&, const ast::OptionNode&) {}

  void Statement(const ast::Node& node, CheckScope scope) {
    // The scope comes from the walk and decides whether check.success and check.fail are allowed
    // at this statement.
    if (node.kind == ast::NodeKind::kIf) {
      conditions_.Check(ast::As<ast::IfNode>(node).Condition.get(), scope);
    }
  }

 private:
  ConditionChecker conditions_;
};

// ---- Pass 5: gate conditions ----

void checkGateConditions(const ast::Episode& episode, std::vector<Error>& errors) {
  // Returns quietly, because checkGate already reports a missing gate and a second finding would
  // repeat it.
  if (!episode.Gate) return;
  ConditionChecker conditions(errors);
  for (const ast::GateRoute& route : episode.Gate->Routes) {
    // A route without a condition passes null, which Check skips. Gate routes lie outside any
    // option body, so check results are rejected in them.
    conditions.Check(route.Condition.get(), CheckScope::kRejected);
  }
}

// ---- Pass 6: signals ----

class SignalChecker {
 public:
  explicit SignalChecker(std::vector<Error>& errors) : errors_(errors) {}

  void Option(const ast::ChoiceNode&, const ast::OptionNode&) {}

  void Statement(const ast::Node& node, CheckScope) {
    if (node.kind != ast::NodeKind::kSignal) return;
    const auto& signal = ast::As<ast::SignalNode>(node);
    // The kind decides whether Name or Event holds the signal's name, so with an unknown kind
    // there is nothing further to test.
    if (!Contains(kValidSignalKinds, signal.Kind)) {
      Add(errors_, node.At, "INVALID_SIGNAL_KIND",
          Cat("@signal has invalid kind ", Quote(signal.Kind),
              " (valid: ", ast::ListAll(kValidSignalKinds), ")"));
      return;
    }
    if (signal.Kind == "int") {
      if (!IsValidAuthorSignalName(signal.Name)) {
        Add(errors_, node.At, "INVALID_SIGNAL_NAME",
            Cat("@signal int ", Quote(signal.Name),
                ": author signal names must use SCREAMING_SNAKE_CASE (for example: "
                "LOVE_POINTS)"));
      }
      // Most reserved words are lower case and so break the naming pattern too: "san" gives both
      // INVALID_SIGNAL_NAME and RESERVED_KEYWORD. "MAX" and "MIN" fit the pattern, and this lookup
      // alone catches them.
      if (Contains(kReservedKeywords, signal.Name)) {
        Add(errors_, node.At, "RESERVED_KEYWORD",
            Cat("@signal int ", Quote(signal.Name),
                ": name is a reserved keyword or collides with an engine-managed value; choose "
                "a different name"));
      }
      return;
    }
    // Any accepted kind other than "int" arrives here; its name is in Event, and the same two
    // rules apply to it.
    if (!IsValidAuthorSignalName(signal.Event)) {
      Add(errors_, node.At, "INVALID_SIGNAL_NAME",
          Cat("@signal mark ", Quote(signal.Event),
              ": author signal names must use SCREAMING_SNAKE_CASE (for example: "
              "FIRST_MEETING)"));
    }
    if (Contains(kReservedKeywords, signal.Event)) {
      Add(errors_, node.At, "RESERVED_KEYWORD",
          Cat("@signal mark ", Quote(signal.Event),
              ": name is a reserved keyword; choose a different name"));
    }
  }

 private:
  std::vector<Error>& errors_;
};

// ---- Pass 7: achievements ----

class AchievementChecker {
 public:
  explicit AchievementChecker(std::vector<Error>& errors) : errors_(errors) {}

  void Option(const ast::ChoiceNode&, const ast::OptionNode&) {}

  void Statement(const ast::Node& node, CheckScope) {
    if (node.kind != ast::NodeKind::kAchievement) return;
    const auto& achievement = ast::As<ast::AchievementNode>(node);
    // The messages below identify the achievement by its id, so an empty one ends the checks after
    // a single finding.
    if (achievement.ID.empty()) {
      Add(errors_, node.At, "ACHIEVEMENT_MISSING_FIELD", "achievement has empty id");
      return;
    }
    // Quoted only for a message: most achievements have none.
    const auto id = [&] { return Quote(achievement.ID); };
    // From here on the tests are independent, and one achievement can collect a finding from each:
    // id pattern, name, description and rarity.
    if (!IsValidAchievementID(achievement.ID)) {
      Add(errors_, node.At, "INVALID_ACHIEVEMENT_ID",
          Cat("achievement id ", id(), " must use SCREAMING_SNAKE_CASE"));
    }
    if (achievement.Name.empty()) {
      Add(errors_, node.At, "ACHIEVEMENT_MISSING_FIELD",
          Cat("achievement ", id(), " missing 'name'"));
    }
    if (achievement.Description.empty()) {
      Add(errors_, node.At, "ACHIEVEMENT_MISSING_FIELD",
          Cat("achievement ", id(), " missing 'description'"));
    }
    if (!Contains(kValidRarities, achievement.Rarity)) {
      Add(errors_, node.At, "INVALID_RARITY",
          Cat("achievement ", id(), " has invalid rarity ", Quote(achievement.Rarity), " (must be ",
              ast::ListAlternatives(kValidRarities), ")"));
    }
  }

 private:
  std::vector<Error>& errors_;
};

// The five body passes in one walk of the tree. Each pass keeps its own
// list, so the findings still come out grouped by pass, in source order
// within each.
class BodyPasses {
 public:
  // The checkers share no state and write to different lists, so the order of these calls does not
  // affect the result.
  void Statement(const ast::Node& node, CheckScope scope) {
    values_.Statement(node, scope);
    conditions_.Statement(node, scope);
    signals_.Statement(node, scope);
    achievements_.Statement(node, scope);
  }

  void Option(const ast::ChoiceNode& choice, const ast::OptionNode& option) {
    options_.Option(choice, option);
  }

  // Whether no pass found an error.
  bool Clean() const {
    return option_errors.empty() && value_errors.empty() && condition_errors.empty() &&
           signal_errors.empty() && achievement_errors.empty();
  }

  // Declared before the checkers because members are initialized in declaration order and each
  // checker binds a reference to one of these lists.
  std::vector<Error> option_errors;
  std::vector<Error> value_errors;
  std::vector<Error> condition_errors;
  std::vector<Error> signal_errors;
  std::vector<Error> achievement_errors;

 private:
  // The checkers refer to lists inside this same object. A copied or moved BodyPasses would have
  // checkers that still write to the old object's lists, so an instance has to stay where it was
  // built.
  BraveOptionChecker options_{option_errors};
  ValueChecker values_{value_errors};
  BodyConditionChecker conditions_{condition_errors};
  SignalChecker signals_{signal_errors};
  AchievementChecker achievements_{achievement_errors};
};

// Moves the findings over in order, which leaves the elements of more in an unspecified state; the
// caller must not read them afterwards.
void append(std::vector<Error>& errors, std::vector<Error>& more) {
  errors.insert(errors.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
}

}  // namespace

// Gives text such as "[INVALID_RARITY] achievement id ..."; the position is not part of it, so a
// caller who wants it must add it.
std::string Error::Text() const { return Cat("[", Code, "] ", Message); }

std::vector<Error> Validate(const ast::Episode& episode, unsigned threads) {
  // The body in consecutive parts, each walked on a thread of its own; no
  // pass carries anything from one top-level statement to the next, so the
  // parts' findings, joined in order, are those of one walk.
  const std::size_t statements = episode.Body.size();
  // A body of 10000 statements with threads = 12 gives 8 parts, and one of 4095 gives 1 whatever
  // threads is. With threads = 0 a long body gives 0, which the next line raises to 1.
  const std::size_t parts =
      statements < kMinStatementsOnThreads ? 1 : std::min<std::size_t>({threads, kMaxThreads});
  // Built at its final size and never resized, so the objects stay in place, as their internal
  // references require. Each part writes to its own element, and the threads therefore need no
  // lock.
  std::vector<BodyPasses> body(std::max<std::size_t>(parts, 1));
  auto walk = [&](std::size_t part) {
    const std::unique_ptr<ast::Node>* first = episode.Body.data();
    // Multiplying before dividing makes one part end exactly where the next begins. With 5000
    // statements in 3 parts the bounds are 0, 1666, 3333 and 5000, so sizes differ by at most one.
    // An empty body gives one part with an empty range.
    WalkStatements(first + statements * part / body.size(),
                   first + statements * (part + 1) / body.size(), CheckScope::kRejected,
                   body[part]);
  };
  // What a part lets out (running out of memory) comes out of either.
  if (!support::RunTogether(body.size(), walk)) {
    // Walks the parts one after another on this thread instead. Walking appends to a part's lists,
    // so this relies on no part having been walked yet; otherwise its findings would appear twice.
    for (std::size_t part = 0; part < body.size(); ++part) walk(part);
  }

  std::vector<Error> errors;
  // From here the order of calls is the order of the result. Each loop runs over the parts for a
  // single pass, which keeps that pass's findings together and in source order; gate conditions
  // come between body conditions and signals.
  checkGate(episode, errors);
  for (BodyPasses& each : body) append(errors, each.option_errors);
  for (BodyPasses& each : body) append(errors, each.value_errors);
  for (BodyPasses& each : body) append(errors, each.condition_errors);
  checkGateConditions(episode, errors);
  for (BodyPasses& each : body) append(errors, each.signal_errors);
  for (BodyPasses& each : body) append(errors, each.achievement_errors);
  return errors;
}

// Runs the two gate checks that Validate runs, so it is true exactly when Validate would report
// nothing about the gate. The body is not looked at.
bool GateValid(const ast::Episode& episode) {
  std::vector<Error> errors;
  checkGate(episode, errors);
  checkGateConditions(episode, errors);
  return errors.empty();
}

// Walks the span on the calling thread and starts with check results rejected, as Validate does,
// so the statements should be top-level ones of a body. An empty span is valid. As no pass carries
// state between top-level statements, a body split into spans is valid when each span is.
bool BodyPartValid(std::span<const std::unique_ptr<ast::Node>> statements) {
  BodyPasses body;
  WalkStatements(statements.data(), statements.data() + statements.size(), CheckScope::kRejected,
                 body);
  return body.Clean();
}

}  // namespace validator

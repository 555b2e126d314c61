/*
 * Checks the validator's findings exactly: code, message text, order and number. Tests build small
 * trees with the builders from tree_builders.h, or parse source text, pass the episode to Validate
 * and compare the returned list with an expected one. Table tests store a builder function per
 * case, which RunCases calls just before validating. The expected order follows the passes, so a
 * case that breaks rules in two passes lists the earlier pass's errors first, wherever the nodes
 * stand in the source. The last tests cover very deep nesting, parsed sources and agreement
 * between thread counts.
 */
#include "validator/validator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "parser/parser.h"
#include "parser/sample_source.h"
#include "tree_builders.h"
#include "validator/rules.h"

namespace validator {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Error and outside the unnamed namespace below. With it, a failed comparison prints "[CODE]
// message" for each element instead of a dump of the struct.
void PrintTo(const Error& error, std::ostream* out) { *out << error.Text(); }

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using namespace test_support::tree;

// A valid episode holding body, closed by an unconditional @end complete.
ast::Episode EpisodeWith(ast::NodeList body) {
  // The key and title are fixed filler that none of the expected findings mention.
  ast::Episode episode;
  episode.BranchKey = "ep1";
  episode.Title = "Title";
  episode.Body = std::move(body);
  // A lone unconditional route with an accepted end type satisfies the gate rules, so whatever
  // Validate reports comes from the body under test. Tests that are about the gate overwrite this
  // field afterwards.
  episode.Gate = Gate(Route(nullptr, End("complete")));
  return episode;
}

// The span stays default-constructed, which matches nodes that were built by hand and never had a
// source position. Error's defaulted equality compares the span as well, so this helper suits
// built trees; the parsed-source test below compares codes alone.
Error E(std::string code, std::string message) {
  return Error{std::move(code), std::move(message), {}};
}

// A case keeps a function that makes the episode, not the episode itself. The tree owns its nodes
// through unique_ptr and can't be copied, while filling the vector from a braced list copies each
// case.
struct Case {
  std::string name;
  std::function<ast::Episode()> build;
  std::vector<Error> want;
};

// An empty want list means that the episode must be valid. The comparison covers the whole list,
// so an extra finding, a missing one or a swapped pair fails the case.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The trace adds the case name to failure output; without it, a failure would point at the
    // shared comparison below and not tell which table row was running.
    SCOPED_TRACE(c.name);
    ast::Episode episode = c.build();
    // EXPECT rather than ASSERT lets the remaining cases run after one fails.
    EXPECT_EQ(Validate(episode), c.want);
  }
}

// ---- Tests ----

TEST(ValidatorTest, ErrorTextIsCodeInBracketsThenMessage) {
  EXPECT_EQ(E("MISSING_TERMINAL", "some message").Text(), "[MISSING_TERMINAL] some message");
}

TEST(ValidatorTest, ValidEpisodeHasNoErrors) {
  // One episode mixes many node kinds so that a rule which is too strict shows up here. The spots
  // that depend on context are deliberate: the check condition sits in a brave option's body, the
  // phone holds nothing but a message, and the last condition nests an aggregate in a comparison
  // in a compound.
  ast::Episode episode = EpisodeWith(List(
      Narrator("hello"), Show("mia", "smile", "fade"), Bg("room", "dissolve"),
      Bubble("mia", "heart"), Trick("swipe", "Swipe!"), Minigame("fishing", "Catch a fish."),
      Phone(List(Message("mia", "hi"))), IntSignal("LOVE_POINTS"), MarkSignal("FIRST_MEETING"),
      Achievement("FIRST_KISS", "First kiss", "rare", "You kissed."),
      Choice(Brave("a", List(If(Check("success"), List(Narrator("yes"))))), Safe("b")),
      If(Compound("&&", Flag("MET_MIA"),
                  Compare(Aggregate("max", {Affection("mia"), Value("LOVE")}), ">=", Literal(3))),
         List(Narrator("x")), List(Narrator("y")))));
  EXPECT_THAT(Validate(episode), IsEmpty());
}

TEST(ValidatorTest, GatePass) {
  // Turns a gate builder into an episode builder. The optional return type lets a case tell an
  // absent gate (nullopt) from a gate that is present but has no routes, which give different
  // codes. The inner lambda captures by value because it is run long after this call has returned.
  auto with_gate = [](std::function<std::optional<ast::GateBlock>()> gate) {
    return [gate] {
      ast::Episode episode = EpisodeWith({});
      episode.Gate = gate();
      return episode;
    };
  };
  // Shared by the cases whose final route has a condition. What decides this finding is the last
  // route, not whether an unconditional route exists somewhere in the chain.
  const std::string fallback =
      "@gate is missing an unconditional fallback: the final route must be an @else (or a "
      "single unconditional @next/@end)";
  // A missing gate and a gate without routes each produce one finding and nothing more. Once there
  // are routes, the fallback finding comes first and the leaf findings follow in route order.
  RunCases({
      {"no gate gives only MISSING_TERMINAL",
       with_gate([] { return std::nullopt; }),
       {E("MISSING_TERMINAL",
          "episode is missing a terminal: add @gate { ... } at the end of the episode")}},
      {"gate without routes",
       with_gate([] { return ast::GateBlock{}; }),
       {E("INCOMPLETE_GATE",
          "@gate has no routes; must contain a single unconditional @next/@end or an @if/@else "
          "chain ending in an unconditional fallback")}},
      {"single unconditional next",
       with_gate([] { return Gate(Route(nullptr, Next("ep2"))); }),
       {}},
      {"two conditional routes",
       with_gate([] { return Gate(Route(Flag("A"), Next("ep2")), Route(Flag("B"), Next("ep3"))); }),
       {E("INCOMPLETE_GATE", fallback)}},
      {"unconditional then conditional: only the last route counts",
       with_gate([] { return Gate(Route(nullptr, Next("ep2")), Route(Flag("B"), Next("ep3"))); }),
       {E("INCOMPLETE_GATE", fallback)}},
      {"early unconditional route before a final unconditional one is fine",
       with_gate([] { return Gate(Route(nullptr, Next("ep2")), Route(nullptr, End("complete"))); }),
       {}},
      {"leaf errors are numbered from 1, after the fallback error",
       with_gate([] {
         // Three different leaf faults on three conditional routes: no leaf, a bad end type and an
         // empty target. The expected list therefore starts with the fallback error, since route 3
         // has a condition, and then names routes #1, #2 and #3.
         return Gate(Route(Flag("A"), nullptr), Route(Flag("B"), End("happy")),
                     Route(Flag("C"), Next("")));
       }),
       {E("INCOMPLETE_GATE", fallback),
        E("INCOMPLETE_GATE", "@gate route #1 has no terminal leaf (@next or @end)"),
        E("INVALID_END_TYPE",
          "@gate route #2: invalid @end type \"happy\" (must be complete, to_be_continued, or "
          "bad_ending)"),
        E("GATE_NEXT_MISSING_TARGET", "@gate route #3: @next is missing its target branch_key")}},
      {"every end type is accepted",
       with_gate([] {
         // The last route is unconditional, so the fallback rule stays quiet and the case depends
         // on the three end types alone.
         return Gate(Route(Flag("A"), End("complete")), Route(Flag("B"), End("to_be_continued")),
                     Route(nullptr, End("bad_ending")));
       }),
       {}},
      {"end type is case-sensitive and quoted with escapes",
       with_gate([] { return Gate(Route(nullptr, End("Complete\n"))); }),
       {E("INVALID_END_TYPE",
          "@gate route #1: invalid @end type \"Complete\\n\" (must be complete, "
          "to_be_continued, or bad_ending)")}},
  });
}

// In the first case the ids a, a, b, a give two errors: the first use of an id is fine and each
// later use is reported once. Ids are compared within one choice block, so a sibling or nested
// block may use them again.
TEST(ValidatorTest, OptionPass) {
  auto body = [](std::function<ast::NodeList()> make) {
    return [make] { return EpisodeWith(make()); };
  };
  RunCases({
      {"one error per repeated id",
       body([] { return List(Choice(Safe("a"), Safe("a"), Safe("b"), Safe("a"))); }),
       {E("DUPLICATE_OPTION_ID", "duplicate option ID \"a\" in @choice block"),
        E("DUPLICATE_OPTION_ID", "duplicate option ID \"a\" in @choice block")}},
      {"same id in two choice blocks is fine",
       body([] { return List(Choice(Safe("a"), Safe("b")), Choice(Safe("a"), Safe("b"))); }),
       {}},
      {"same id in a nested choice block is fine",
       body([] { return List(Choice(Safe("a", List(Choice(Safe("a"), Safe("b")))), Safe("b"))); }),
       {}},
      {"safe option with a check",
       body([] {
         // The check itself is well formed, with an attribute and a positive dc, so the sole
         // finding is that a safe option has one at all.
         return List(Choice(Option("a", "safe", ast::CheckBlock{"str", 10}), Safe("b")));
       }),
       {E("SAFE_OPTION_HAS_CHECK", "safe option \"a\" should not have a check block")}},
      {"brave option without a check",
       body([] { return List(Choice(Option("a", "brave", std::nullopt), Safe("b"))); }),
       {E("BRAVE_NO_CHECK", "brave option \"a\" is missing a @check block")}},
      {"brave check without attr and dc: attr first",
       body([] {
         // Both fields are bad in a check block that does exist, so the result is two
         // missing-field errors and not BRAVE_NO_CHECK. The order is fixed: attr, then dc.
         return List(Choice(Option("a", "brave", ast::CheckBlock{"", 0}), Safe("b")));
       }),
       {E("CHECK_MISSING_FIELD", "brave option \"a\" check is missing required attr"),
        E("CHECK_MISSING_FIELD", "brave option \"a\" check dc must be greater than zero")}},
      {"negative dc",
       body([] {
         // Zero and negative values fall under the same rule, so -3 gives the message that the
         // previous case gives for 0.
         return List(Choice(Option("a", "brave", ast::CheckBlock{"dex", -3}), Safe("b")));
       }),
       {E("CHECK_MISSING_FIELD", "brave option \"a\" check dc must be greater than zero")}},
      {"invalid mode, case-sensitive",
       body([] { return List(Choice(Option("a", "Brave", std::nullopt), Safe("b"))); }),
       {E("INVALID_OPTION_MODE",
          "option \"a\" has invalid mode \"Brave\" (must be 'brave' or 'safe')")}},
      {"duplicate before mode error of the same option",
       body([] { return List(Choice(Safe("a"), Option("a", "risky", std::nullopt))); }),
       {E("DUPLICATE_OPTION_ID", "duplicate option ID \"a\" in @choice block"),
        E("INVALID_OPTION_MODE",
          "option \"a\" has invalid mode \"risky\" (must be 'brave' or 'safe')")}},
      {"an option's errors come before those nested in its body and before the next option",
       body([] {
         // Pins a depth-first walk. Option a is reported, then the option inside its body, then
         // its sibling b. A walk that finished the outer block before descending would report b
         // before inner.
         return List(Choice(Option("a", "brave", std::nullopt,
                                   List(Choice(Option("inner", "x", std::nullopt), Safe("b")))),
                            Option("b", "y", std::nullopt)));
       }),
       {E("BRAVE_NO_CHECK", "brave option \"a\" is missing a @check block"),
        E("INVALID_OPTION_MODE",
          "option \"inner\" has invalid mode \"x\" (must be 'brave' or 'safe')"),
        E("INVALID_OPTION_MODE",
          "option \"b\" has invalid mode \"y\" (must be 'brave' or 'safe')")}},
      {"choices inside if branches and phone bodies are checked",
       body([] {
         // The phone finding comes last although the phone's choice is also checked for repeated
         // ids: phone content belongs to the values pass, which runs after the options pass has
         // been through the whole body.
         return List(
             If(Flag("A"), List(Choice(Safe("t"), Safe("t"))), List(Choice(Safe("e"), Safe("e")))),
             Phone(List(Choice(Safe("p"), Safe("p")))));
       }),
       {E("DUPLICATE_OPTION_ID", "duplicate option ID \"t\" in @choice block"),
        E("DUPLICATE_OPTION_ID", "duplicate option ID \"e\" in @choice block"),
        E("DUPLICATE_OPTION_ID", "duplicate option ID \"p\" in @choice block"),
        E("INVALID_PHONE_CONTENT",
          "@phone body contains disallowed node ast::ChoiceNode (only @<char> from/to text "
          "messages are permitted inside the phone overlay)")}},
  });
}

// The helper builds a choice of any size, because the variadic builder used elsewhere needs its
// options spelled out in the code.
TEST(ValidatorTest, LargeChoiceBlocksFindEveryRepeat) {
  // Past a handful of options the ids are tracked in a set; the findings
  // must not change with the block's size.
  auto options = [](std::size_t count, std::size_t nested_at) {
    auto choice = std::make_unique<ast::ChoiceNode>();
    for (std::size_t i = 0; i < count; ++i) {
      // Ids o0..o9 repeat every ten options.
      std::string id = "o" + std::to_string(i % 10);
      ast::NodeList body;
      // An index at or past count is never reached, so such a block gets no nested choice. Options
      // o0 and o1 have already been seen when the nested block is entered at index 5 or 20, so an
      // id set shared between levels would add two false repeats.
      if (i == nested_at) {
        // The same ids in a nested block are no repeats of the outer ones.
        body = List(Choice(Safe("o0"), Safe("o1")));
      }
      choice->Options.push_back(Safe(std::move(id), std::move(body)));
    }
    return choice;
  };
  for (const std::size_t count : {12u, 16u, 17u, 40u}) {
    SCOPED_TRACE(count);
    // Two blocks side by side also show that ids are forgotten between siblings; if they were
    // kept, the first ten options of the second block would be reported too. The second block's
    // nested choice at index 20 exists only for the count of 40.
    ast::Episode episode = EpisodeWith(List(options(count, 5), options(count, 20)));
    std::vector<Error> want;
    for (int block = 0; block < 2; ++block) {
      // The first ten options introduce o0 to o9 and each later one repeats an id. With 12 options
      // that is o0 and o1, so 2 errors per block and 4 in all; with 40 it is 30 per block and 60
      // in all.
      for (std::size_t i = 10; i < count; ++i) {
        want.push_back(E("DUPLICATE_OPTION_ID", "duplicate option ID \"o" + std::to_string(i % 10) +
                                                    "\" in @choice block"));
      }
    }
    EXPECT_EQ(Validate(episode), want);
  }
}

TEST(ValidatorTest, ScreamingSnakeCaseNames) {
  struct NameCase {
    std::string name;
    bool valid;
  };
  // A name starts with an upper-case ASCII letter and goes on with upper-case letters, digits or
  // underscores; a trailing underscore is allowed. The newline and non-ASCII rows guard against a
  // match that stops early or depends on the locale. The row with a zero byte passes its length
  // explicitly, since a plain literal would end at the zero and become the valid name "A".
  const std::vector<NameCase> cases = {
      {"A", true},
      {"LOVE_POINTS", true},
      {"B_2_", true},
      {"X9", true},
      {"", false},
      {"_A", false},
      {"1ST", false},
      {"Love", false},
      {"LOVe", false},
      {"A-B", false},
      {"A B", false},
      {"A\n", false},
      {"\nA", false},
      {std::string("A\0B", 3), false},
      {"\xc3\x89T\xc3\x89", false},
      {"A\xc3\x89", false},
      {"A\xff", false},
      {"[A]", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Signal names and achievement ids are checked by separate functions that must agree on each
    // name in the table, so changing the pattern of one alone fails here.
    EXPECT_EQ(IsValidAuthorSignalName(c.name), c.valid);
    EXPECT_EQ(IsValidAchievementID(c.name), c.valid);
  }
}

TEST(ValidatorTest, ValuePass) {
  auto body = [](std::function<ast::NodeList()> make) {
    return [make] { return EpisodeWith(make()); };
  };
  RunCases({
      {"empty bubble type",
       body([] { return List(Bubble("mia", "")); }),
       {E("INVALID_BUBBLE_TYPE",
          "character \"mia\" has empty bubble type (valid: anger, sweat, heart, question, "
          "exclaim, idea, music, doom, ellipsis)")}},
      {"invalid bubble type",
       body([] { return List(Bubble("mia", "love")); }),
       {E("INVALID_BUBBLE_TYPE", "character \"mia\" has invalid bubble type \"love\"")}},
      {"every bubble type is accepted",
       body([] {
         // Loops over the validator's own table, so a newly added bubble type is covered without
         // editing this case. The list of names in the empty-type message above is spelled out by
         // hand and has to be updated separately.
         ast::NodeList list;
         for (std::string_view type : kValidBubbleTypes) {
           list.push_back(Bubble("mia", std::string(type)));
         }
         return list;
       }),
       {}},
      {"phone content: every non-message child, then the children themselves",
       body([] {
         // Pins two steps for a phone: first its direct children are tested for being messages,
         // which gives one error each for the narrator and the bubble, and then the children are
         // checked by their own rules, which reports bubble type "x". A disallowed child is thus
         // still validated.
         return List(Phone(List(Message("mia", "hi"), Narrator("no"), Bubble("mia", "x"))));
       }),
       {E("INVALID_PHONE_CONTENT",
          "@phone body contains disallowed node ast::NarratorNode (only @<char> from/to text "
          "messages are permitted inside the phone overlay)"),
        E("INVALID_PHONE_CONTENT",
          "@phone body contains disallowed node ast::CharBubbleNode (only @<char> from/to text "
          "messages are permitted inside the phone overlay)"),
        E("INVALID_BUBBLE_TYPE", "character \"mia\" has invalid bubble type \"x\"")}},
      {"minigame without name and description",
       body([] { return List(Minigame("", "")); }),
       {E("MINIGAME_MISSING_NAME", "@minigame missing required <name> (asset handle)"),
        E("MINIGAME_MISSING_DESCRIPTION",
          "@minigame \"\" missing required description (one prose paragraph: scene + simple "
          "gameplay)")}},
      {"minigame without description",
       body([] { return List(Minigame("fishing", "")); }),
       {E("MINIGAME_MISSING_DESCRIPTION",
          "@minigame \"fishing\" missing required description (one prose paragraph: scene + "
          "simple gameplay)")}},
      {"character show with bad transition and the bubble pose",
       body([] { return List(Show("mia", "bubble", "wipe")); }),
       {E("INVALID_TRANSITION", "character \"mia\" show has invalid transition \"wipe\""),
        E("RESERVED_KEYWORD",
          "character \"mia\" has reserved pose name \"bubble\" (use @<char> bubble <type> for "
          "bubble animations)")}},
      {"trick with bad type and no prompt",
       body([] { return List(Trick("poke", "")); }),
       {E("INVALID_TRICK_TYPE",
          "@trick has invalid type \"poke\" (valid: tap, hold, swipe, shake, swing, tilt)"),
        E("TRICK_MISSING_PROMPT", "@trick poke missing required quoted prompt")}},
      {"trick without prompt names the type unquoted",
       body([] { return List(Trick("tap", "")); }),
       {E("TRICK_MISSING_PROMPT", "@trick tap missing required quoted prompt")}},
      {"background with bad transition",
       body([] { return List(Bg("room", "Fade")); }),
       {E("INVALID_TRANSITION", "bg \"room\" has invalid transition \"Fade\"")}},
      {"values in if branches and option bodies are checked in source order",
       body([] {
         // Each background is named after its place, so the messages themselves show the order:
         // then branch, else branch, option body.
         return List(If(Flag("A"), List(Bg("then", "x")), List(Bg("else", "x"))),
                     Choice(Safe("a", List(Bg("option", "x"))), Safe("b")));
       }),
       {E("INVALID_TRANSITION", "bg \"then\" has invalid transition \"x\""),
        E("INVALID_TRANSITION", "bg \"else\" has invalid transition \"x\""),
        E("INVALID_TRANSITION", "bg \"option\" has invalid transition \"x\"")}},
  });
}

// A check condition reads the result of the enclosing brave option's check. These cases fix what
// opens that scope, what keeps it and what closes it.
TEST(ValidatorTest, BodyConditionScope) {
  const Error brave_only =
      E("INVALID_CONDITION", "check.success/check.fail is only valid inside a brave option body");
  auto body = [](std::function<ast::NodeList()> make) {
    return [make] { return EpisodeWith(make()); };
  };
  RunCases({
      {"check inside a brave option body",
       body([] {
         // The second check sits in the else branch of the first, so the scope has to pass through
         // both an if and its else list.
         return List(
             Choice(Brave("a", List(If(Check("success"), List(), List(If(Check("fail"), {}))))),
                    Safe("b")));
       }),
       {}},
      {"check inside a phone inside a brave option keeps the scope",
       body([] {
         // An if is not allowed in a phone, so the values pass still reports it. What this case
         // tests is the absence of an INVALID_CONDITION: the phone neither opens nor closes the
         // brave scope.
         return List(Choice(Brave("a", List(Phone(List(If(Check("fail"), {}))))), Safe("b")));
       }),
       {E("INVALID_PHONE_CONTENT",
          "@phone body contains disallowed node ast::IfNode (only @<char> from/to text messages "
          "are permitted inside the phone overlay)")}},
      {"check at episode level", body([] { return List(If(Check("success"), {})); }), {brave_only}},
      {"check in a safe option nested in a brave option",
       body([] {
         // The nearest option decides. Entering safe option x ends the scope opened by brave
         // option a, even though the check still lies somewhere inside a's body.
         return List(
             Choice(Brave("a", List(Choice(Safe("x", List(If(Check("success"), {}))), Safe("y")))),
                    Safe("b")));
       }),
       {brave_only}},
      {"check with an invalid result at episode level: brave-only first",
       body([] { return List(If(Check("maybe"), {})); }),
       {brave_only, E("INVALID_CONDITION",
                      "check condition result \"maybe\" is invalid (must be success or fail)")}},
      {"check deep inside a compound inside a brave option",
       body([] {
         // The scope has to reach the leaves of a compound condition, not just a check that stands
         // directly in the if.
         return List(Choice(Brave("a", List(If(Compound("||", Flag("A"), Check("success")), {}))),
                            Safe("b")));
       }),
       {}},
  });
}

// A gate route is never inside an option, so a check there is out of scope. The second route is
// unconditional to keep the fallback rule out of the result.
TEST(ValidatorTest, CheckConditionInGateRouteIsBraveOnly) {
  ast::Episode episode = EpisodeWith({});
  episode.Gate = Gate(Route(Check("success"), Next("ep2")), Route(nullptr, Next("ep3")));
  EXPECT_THAT(Validate(episode),
              ElementsAre(E("INVALID_CONDITION",
                            "check.success/check.fail is only valid inside a brave option body")));
}

TEST(ValidatorTest, ConditionKinds) {
  // Places the condition under test in an if with an empty body at episode level, so no other node
  // can add a finding. Check conditions would be out of scope here and have their own test above.
  auto condition = [](std::function<std::unique_ptr<ast::Condition>()> make) {
    return [make] { return EpisodeWith(List(If(make(), {}))); };
  };
  RunCases({
      {"flag name not screaming snake case",
       condition([] { return Flag("met_mia"); }),
       {E("INVALID_SIGNAL_NAME",
          "@if flag \"met_mia\": author signal readers must use SCREAMING_SNAKE_CASE")}},
      {"flag name with leading digit",
       condition([] { return Flag("1ST"); }),
       {E("INVALID_SIGNAL_NAME",
          "@if flag \"1ST\": author signal readers must use SCREAMING_SNAKE_CASE")}},
      {"flag name with trailing newline",
       condition([] { return Flag("MET\n"); }),
       {E("INVALID_SIGNAL_NAME",
          "@if flag \"MET\\n\": author signal readers must use SCREAMING_SNAKE_CASE")}},
      {"flag names that match",
       condition([] { return Compound("&&", Flag("A"), Flag("B_2_")); }),
       {}},
      {"choice results",
       condition([] {
         // Covers the three accepted choice results in one tree. Unlike check conditions, choice
         // conditions are accepted outside a brave option.
         return Compound("&&", Chose("a", "any"),
                         Compound("||", Chose("b", "success"), Chose("c", "fail")));
       }),
       {}},
      {"choice result invalid, named unquoted",
       condition([] { return Chose("opt", "won"); }),
       {E("INVALID_CONDITION",
          "choice condition opt.won has invalid result (must be success, fail, or any)")}},
      {"comparison operator",
       condition([] { return Compare(Literal(1), "=", Literal(2)); }),
       {E("INVALID_CONDITION", "comparison has invalid operator \"=\"")}},
      {"compound operator and both sides in order",
       condition([] { return Compound("and", Flag("a"), Flag("b")); }),
       {E("INVALID_CONDITION", "compound condition has invalid operator \"and\""),
        E("INVALID_SIGNAL_NAME",
          "@if flag \"a\": author signal readers must use SCREAMING_SNAKE_CASE"),
        E("INVALID_SIGNAL_NAME",
          "@if flag \"b\": author signal readers must use SCREAMING_SNAKE_CASE")}},
      {"compound with a missing side is skipped silently",
       condition([] { return Compound("||", nullptr, Flag("a")); }),
       {E("INVALID_SIGNAL_NAME",
          "@if flag \"a\": author signal readers must use SCREAMING_SNAKE_CASE")}},
      {"operand kinds, left then right",
       condition([] { return Compare(OperandOfKind("flag"), "==", OperandOfKind("LITERAL")); }),
       {E("INVALID_CONDITION",
          "left operand has unknown kind \"flag\" (valid: literal, affection, value, max, min)"),
        E("INVALID_CONDITION",
          "right operand has unknown kind \"LITERAL\" (valid: literal, affection, value, max, "
          "min)")}},
      {"empty value and affection operands",
       condition([] { return Compare(Value(""), "<", Affection("")); }),
       {E("INVALID_CONDITION", "left value operand has empty name"),
        E("INVALID_CONDITION", "right affection operand has empty character name")}},
      {"MAX with one argument reports the count, then checks the argument",
       condition([] { return Compare(Aggregate("max", {Value("")}), ">", Literal(1)); }),
       {E("AGGREGATE_TOO_FEW_ARGS", "left MAX aggregate requires at least 2 args, got 1"),
        E("INVALID_CONDITION", "arg value operand has empty name")}},
      {"MIN without arguments on the right",
       condition([] { return Compare(Literal(1), "<=", Aggregate("min", {})); }),
       {E("AGGREGATE_TOO_FEW_ARGS", "right MIN aggregate requires at least 2 args, got 0")}},
      {"nested aggregates are checked depth first, in argument order",
       condition([] {
         // The order shows the depth-first walk: the empty affection inside the inner min is
         // reported before the empty value that follows it as the outer max's second argument.
         // Nested operands are called "arg" in messages, whereas the top operands are called left
         // or right.
         return Compare(
             Aggregate("max", {Aggregate("min", {Affection(""), Literal(1)}), Value("")}),
             "!=", Literal(0));
       }),
       {E("INVALID_CONDITION", "arg affection operand has empty character name"),
        E("INVALID_CONDITION", "arg value operand has empty name")}},
      {"an unknown operand kind stops that operand's checks",
       condition([] { return Compare(Aggregate("sum", {}), "==", Literal(0)); }),
       {E("INVALID_CONDITION",
          "left operand has unknown kind \"sum\" (valid: literal, affection, value, max, min)")}},
      {"an if without a condition is skipped", condition([] { return nullptr; }), {}},
  });
}

// An unknown kind ends the checks for that signal, so its bad name "x" isn't reported. For a known
// kind the naming pattern and the reserved list are tested independently, which is why "str"
// breaks both while "MAX" breaks one.
TEST(ValidatorTest, SignalPass) {
  auto body = [](std::function<ast::NodeList()> make) {
    return [make] { return EpisodeWith(make()); };
  };
  const auto int_name = [](std::string name) {
    return E("INVALID_SIGNAL_NAME",
             "@signal int \"" + name +
                 "\": author signal names must use SCREAMING_SNAKE_CASE (for example: "
                 "LOVE_POINTS)");
  };
  // The wording differs from the mark version, which mentions only reserved keywords, because an
  // int name can also collide with a value that the engine manages.
  const auto int_reserved = [](std::string name) {
    return E("RESERVED_KEYWORD",
             "@signal int \"" + name +
                 "\": name is a reserved keyword or collides with an engine-managed value; "
                 "choose a different name");
  };
  RunCases({
      {"invalid kind and nothing else",
       body([] { return List(SignalOfKind("flag", "x")); }),
       {E("INVALID_SIGNAL_KIND", "@signal has invalid kind \"flag\" (valid: mark, int)")}},
      {"lower-case reserved int name gives both, pattern first",
       body([] { return List(IntSignal("str")); }),
       {int_name("str"), int_reserved("str")}},
      {"MAX passes the pattern but is reserved",
       body([] { return List(IntSignal("MAX")); }),
       {int_reserved("MAX")}},
      {"upper-case SAN is not reserved", body([] { return List(IntSignal("SAN")); }), {}},
      {"lower-case int name", body([] { return List(IntSignal("love")); }), {int_name("love")}},
      {"mark event lower case",
       body([] { return List(MarkSignal("met")); }),
       {E("INVALID_SIGNAL_NAME",
          "@signal mark \"met\": author signal names must use SCREAMING_SNAKE_CASE (for "
          "example: FIRST_MEETING)")}},
      {"reserved mark event",
       body([] { return List(MarkSignal("MIN")); }),
       {E("RESERVED_KEYWORD",
          "@signal mark \"MIN\": name is a reserved keyword; choose a different name")}},
      {"signals in option bodies, if branches and phone bodies",
       body([] {
         // Signals are found in any nested body, in source order a1, b1, c1, d1. The phone finding
         // precedes them since it comes from the values pass.
         return List(Choice(Safe("a", List(IntSignal("a1"))), Safe("b")),
                     If(Flag("A"), List(IntSignal("b1")), List(IntSignal("c1"))),
                     Phone(List(IntSignal("d1"))));
       }),
       {E("INVALID_PHONE_CONTENT",
          "@phone body contains disallowed node ast::SignalNode (only @<char> from/to text "
          "messages are permitted inside the phone overlay)"),
        int_name("a1"), int_name("b1"), int_name("c1"), int_name("d1")}},
  });
}

// An empty id is the one fault that hides the others: that achievement also has a bad rarity and
// no name or description, but the later messages quote the id. With a non-empty id, each fault is
// reported on its own.
TEST(ValidatorTest, AchievementPass) {
  auto body = [](std::function<ast::NodeList()> make) {
    return [make] { return EpisodeWith(make()); };
  };
  RunCases({
      {"empty id and nothing else",
       body([] { return List(Achievement("", "", "bad", "")); }),
       {E("ACHIEVEMENT_MISSING_FIELD", "achievement has empty id")}},
      {"every other problem, in order",
       body([] { return List(Achievement("first_kiss", "", "common", "")); }),
       {E("INVALID_ACHIEVEMENT_ID", "achievement id \"first_kiss\" must use SCREAMING_SNAKE_CASE"),
        E("ACHIEVEMENT_MISSING_FIELD", "achievement \"first_kiss\" missing 'name'"),
        E("ACHIEVEMENT_MISSING_FIELD", "achievement \"first_kiss\" missing 'description'"),
        E("INVALID_RARITY",
          "achievement \"first_kiss\" has invalid rarity \"common\" (must be uncommon, rare, "
          "epic, or legendary)")}},
      {"every rarity is accepted",
       body([] {
         return List(Achievement("A", "n", "uncommon", "d"), Achievement("B", "n", "rare", "d"),
                     Achievement("C", "n", "epic", "d"), Achievement("D", "n", "legendary", "d"));
       }),
       {}},
      {"achievements nested in a choice inside an if",
       body([] {
         // The name is the single fault here, so the one expected error proves that the walk
         // reached the achievement through the if, the choice and the option body.
         return List(If(Flag("A"), List(Choice(Safe("a", List(Achievement("X", "", "rare", "d"))),
                                               Safe("b")))));
       }),
       {E("ACHIEVEMENT_MISSING_FIELD", "achievement \"X\" missing 'name'")}},
  });
}

TEST(ValidatorTest, ErrorsAreGroupedByPassWhateverTheSourceOrder) {
  // Each node sits before the one whose pass runs earlier.
  ast::Episode episode = EpisodeWith(List(Achievement("A", "n", "rare", ""), IntSignal("bad"),
                                          If(Check("success"), {}), Bg("room", "wipe"),
                                          Choice(Option("a", "brave", std::nullopt), Safe("b"))));
  // One route serves two passes. Being conditional and last, it breaks the fallback rule, which is
  // reported first of all; its lower-case flag is reported only after the body's conditions. With
  // the five body nodes this gives one finding for each of the seven passes.
  episode.Gate = Gate(Route(Flag("lower"), Next("ep2")));
  EXPECT_THAT(
      Validate(episode),
      ElementsAre(
          E("INCOMPLETE_GATE",
            "@gate is missing an unconditional fallback: the final route must be an @else (or a "
            "single unconditional @next/@end)"),
          E("BRAVE_NO_CHECK", "brave option \"a\" is missing a @check block"),
          E("INVALID_TRANSITION", "bg \"room\" has invalid transition \"wipe\""),
          E("INVALID_CONDITION",
            "check.success/check.fail is only valid inside a brave option body"),
          E("INVALID_SIGNAL_NAME",
            "@if flag \"lower\": author signal readers must use SCREAMING_SNAKE_CASE"),
          E("INVALID_SIGNAL_NAME",
            "@signal int \"bad\": author signal names must use SCREAMING_SNAKE_CASE (for "
            "example: LOVE_POINTS)"),
          E("ACHIEVEMENT_MISSING_FIELD", "achievement \"A\" missing 'description'")));
}

TEST(ValidatorTest, ValidateLeavesTheTreeUntouched) {
  ast::Episode episode = EpisodeWith(List(Bg("room", "wipe")));
  episode.Gate = Gate(Route(nullptr, End("complete")));
  // The tree must contain a finding, so that the pass which reports it has really visited the
  // node. A second run with the same count shows that the first left nothing behind.
  ASSERT_EQ(Validate(episode).size(), 1u);
  EXPECT_EQ(Validate(episode).size(), 1u);
  ASSERT_TRUE(episode.Gate.has_value());
  EXPECT_EQ(episode.Gate->Routes.size(), 1u);
  EXPECT_FALSE(episode.Ending.has_value());
  // The invalid transition must still read "wipe": a bad value is reported, not replaced by a
  // default.
  EXPECT_EQ(ast::As<ast::BgSetNode>(*episode.Body[0]).Transition, "wipe");
}

// Nesting far deeper than any call stack could hold if the passes recursed.
constexpr int kDeepNesting = 200000;

TEST(ValidatorTest, DeeplyNestedBlocksAndConditions) {
  ast::Episode episode = EpisodeWith({});
  // if -> option body -> if -> ... with a bad value at the bottom.
  ast::NodeList innermost = List(Bg("deep", "x"));
  // Each round moves the current list into the then branch of a new if, so the bad background ends
  // up 200,000 levels down and is the only fault in the body.
  for (int i = 0; i < kDeepNesting; ++i) {
    innermost = List(If(Flag("A"), std::move(innermost)));
  }
  episode.Body = std::move(innermost);
  std::unique_ptr<ast::Condition> chain = Flag("bottom");
  // The chain grows on its left side: the first round gives bottom && B, the next (bottom && B) &&
  // B. The one lower-case flag is therefore the deepest leaf, and reporting it requires walking
  // the whole chain.
  for (int i = 0; i < kDeepNesting; ++i) chain = Compound("&&", std::move(chain), Flag("B"));
  episode.Gate = Gate(Route(std::move(chain), Next("ep2")), Route(nullptr, Next("ep3")));

  // This must stay an EXPECT. A failing ASSERT would return at once, skip the dismantling below
  // and leave the deep tree to its recursive destructors, hiding the real failure behind a stack
  // overflow.
  EXPECT_THAT(
      Validate(episode),
      ElementsAre(E("INVALID_TRANSITION", "bg \"deep\" has invalid transition \"x\""),
                  E("INVALID_SIGNAL_NAME",
                    "@if flag \"bottom\": author signal readers must use SCREAMING_SNAKE_CASE")));

  // The tree's own destructors recurse; take it apart level by level.
  ast::NodeList level = std::move(episode.Body);
  // Stops at the innermost list, whose front is the background node; that one is shallow and can
  // be destroyed normally.
  while (!level.empty() && level.front()->kind == ast::NodeKind::kIf) {
    // The inner list is taken out before level is overwritten. The assignment then destroys an if
    // whose then branch is already empty, so each destructor call goes down just one level.
    ast::NodeList next = std::move(ast::As<ast::IfNode>(*level.front()).Then);
    level = std::move(next);
  }
  std::unique_ptr<ast::Condition> condition = std::move(episode.Gate->Routes.front().Condition);
  while (condition && condition->kind == ast::ConditionKind::kCompound) {
    // The cast is valid because the loop condition has just tested the kind.
    auto& compound = static_cast<ast::CompoundCondition&>(*condition);
    // With Left moved out, replacing condition frees a compound that owns nothing but its
    // right-hand flag, so the chain is released one link at a time.
    std::unique_ptr<ast::Condition> left = std::move(compound.Left);
    condition = std::move(left);
  }
}

// The same rules over trees built by the parser from source text.
TEST(ValidatorTest, ParsedSources) {
  // Codes alone are compared, since errors from parsed trees carry real source positions that the
  // table would otherwise have to spell out.
  struct SourceCase {
    std::string name;
    std::string body;  // the statements of an episode closed by a valid gate
    std::vector<std::string> want_codes;
  };
  // Dialogue text runs to the end of its line, so blocks close on later lines.
  const std::vector<SourceCase> cases = {
      {"check in an if inside a brave option",
       R"(@choice {
            @option a brave "A" {
              check { attr: str dc: 10 }
              @if (check.success) {
                NARRATOR: y
              }
            }
            @option b safe "B" { @pause }
          })",
       {}},
      {"check in a safe option nested in a brave option",
       R"(@choice {
            @option a brave "A" {
              check { attr: str dc: 10 }
              @choice {
                @option c safe "C" { @if (check.fail) { @pause } }
                @option d safe "D" { @pause }
              }
            }
            @option b safe "B" { @pause }
          })",
       {"INVALID_CONDITION"}},
      {"brave check without attr or dc",
       R"(@choice {
            @option a brave "A" { check { } @pause }
            @option b safe "B" { @pause }
          })",
       {"CHECK_MISSING_FIELD", "CHECK_MISSING_FIELD"}},
      {"repeated option ids in one block, not across blocks",
       R"(@choice { @option a safe "A" { } @option a safe "A2" { } @option a safe "A3" { } }
          @choice { @option a safe "A" { } @option b safe "B" { } })",
       {"DUPLICATE_OPTION_ID", "DUPLICATE_OPTION_ID"}},
      {"signal names",
       "@signal int str +1\n@signal int MAX = 2\n@signal int SAN -3\n@signal mark \"met\"",
       {"INVALID_SIGNAL_NAME", "RESERVED_KEYWORD", "RESERVED_KEYWORD", "INVALID_SIGNAL_NAME"}},
      {"option mode and transitions",
       R"(@choice { @option a Brave "A" { } @option b safe "B" { } }
          @alice smile wipe
          @bg rooftop slow)",
       {"INVALID_OPTION_MODE", "INVALID_TRANSITION"}},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The newline after the body matters: a body ending in dialogue would otherwise swallow the
    // gate as part of its text.
    const std::string source =
        "@episode main:01 \"T\" {\n" + c.body + "\n@gate { @end complete }\n}\n";
    auto episode = parser::ParseSource(source);
    // A source that doesn't parse has no tree to validate, so the test stops here with the
    // parser's message instead of dereferencing a missing value.
    ASSERT_TRUE(episode.has_value()) << episode.error().message();
    std::vector<std::string> codes;
    for (const Error& error : Validate(**episode)) codes.push_back(error.Code);
    EXPECT_EQ(codes, c.want_codes);
  }
}

// Every pass finds something all through a long body: the findings on
// threads are those of one walk, in the same order.
TEST(ValidatorTest, FindingsOnThreadsAreThoseOfOneWalk) {
  // The sample must come out long enough for the 4,096-statement check below; if the generator's
  // output changes, this size may have to grow.
  std::string source = parser::GenerateSampleSource(400'000);
  const std::vector<std::pair<std::string_view, std::string_view>> breaks = {
      {"@signal int COURAGE = 5", "@signal int courage = 5"},  // signals
      {"@achievement BRAVE_", "@achievement brave_"},          // achievements
      {"@option wait_", "@option climb_"},                     // options
      {"\"Pick the rusty lock\"", "\"\""},                     // values
      {"(MAX(", "(check.success && MAX("},                     // conditions
  };
  // Replaces each occurrence, so that the faults are spread over the whole body and fall into the
  // share of each thread. A pattern that is absent from the sample is skipped without notice here;
  // the count of codes further down catches that.
  for (const auto& [from, to] : breaks) {
    for (std::size_t at = source.find(from); at != std::string::npos;
         at = source.find(from, at + to.size())) {
      source.replace(at, from.size(), to);
    }
  }
  // The gate: no route left for when no condition holds.
  source.replace(source.find("@else: @end bad_ending"), 6, "@else @if (x):");
  // The edits break language rules but not the grammar, so parsing still has to succeed.
  auto episode = parser::ParseSource(source);
  ASSERT_TRUE(episode) << episode.error().message();
  // Long enough to be split: the threads are used from 4,096 statements on.
  ASSERT_GE((*episode)->Body.size(), 4096u);
  // The default of one thread gives the reference list that the threaded runs are held to.
  const std::vector<Error> alone = Validate(**episode);
  std::set<std::string> codes;
  for (const Error& error : alone) codes.insert(error.Code);
  // Five replacements and the gate edit have to leave six distinct codes. If the sample changes
  // and a pattern no longer matches, its code drops out and the failure message lists the ones
  // that remain.
  EXPECT_EQ(codes.size(), 6u) << ::testing::PrintToString(codes);
  // The counts include an odd one, so the body isn't always split into halves of halves.
  for (const unsigned threads : {2u, 3u, 8u}) {
    // Equality covers code, message, span and order, so parts joined in the wrong sequence fail
    // even if the same errors were found. Comparing inside EXPECT_TRUE keeps a failure short,
    // where EXPECT_EQ would try to print both long lists.
    EXPECT_TRUE(Validate(**episode, threads) == alone) << threads << " threads";
  }
}

}  // namespace
}  // namespace validator

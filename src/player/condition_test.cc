/*
 * Checks evaluation by running small JSON texts against one prepared StoryState. The fixture
 * parses each text, evaluates its root and turns the outcome, whether a value or an error, into a
 * string, so tables can set input beside expected text. Later tests change the state between
 * evaluations or generate nesting around the depth limit. Evaluation goes through the overloads
 * without a cache, so records and links are not exercised here.
 */
#include "player/condition.h"

#include <gtest/gtest.h>

#include "player/player_testing.h"
#include "support/strings.h"

namespace player {
namespace {

class ConditionTest : public ::testing::Test {
 protected:
  // Keys are stored in the form the decoder produces, upper case for flags, choices, variables and
  // attributes and lower case for affection, because lookups compare them exactly. COURAGE is
  // listed as a name without a value, to cover the variable that reads as 0.
  ConditionTest() : state_(LiveAccount(Config{}, {})) {
    state_.Flags["MET_ANN"] = true;
    state_.Choices["A"] = "selected";
    state_.Choices["B"] = "fail";
    state_.Affection["mia"] = 4;
    state_.Ints["TRUST"] = 3;
    state_.IntNames = {"TRUST", "COURAGE"};
    state_.Account.Attributes.Set("CHARM", 15);
  }

  // "true", "false" or the error text.
  std::string Evaluate(std::string_view condition) {
    auto document = json::Document::Parse(condition);
    if (!document) return "parse: " + document.error().message();
    // The fixture holds the document until the test ends, since decoded records keep views into
    // its text.
    documents_.push_back(*document);
    auto result = EvaluateCondition((*document)->Root(), state_);
    // Two different questions: whether evaluation succeeded, and only then what the condition
    // answered. A condition that is false is still a successful result.
    if (!result) return result.error().message();
    return *result ? "true" : "false";
  }

  std::string Operand(std::string_view operand) {
    auto document = json::Document::Parse(operand);
    if (!document) return "parse: " + document.error().message();
    documents_.push_back(*document);
    auto result = EvaluateOperand((*document)->Root(), state_);
    if (!result) return result.error().message();
    // std::to_string prints six decimals, so an affection of 4 is expected as "4.000000".
    return std::to_string(*result);
  }

  StoryState state_;
  std::vector<json::DocumentPtr> documents_;
};

TEST_F(ConditionTest, Conditions) {
  struct Case {
    std::string condition;
    std::string want;
  };
  // The compound rows come in pairs around short-circuiting: a malformed right side goes unseen
  // when the left decides, and gives a decoding error when it does not. The "xor" and "~" rows fix
  // the order of errors, with a bad side reported before a bad operator.
  const Case cases[] = {
      {R"({"type":"flag","name":"  met_ann "})", "true"},
      {R"({"TYPE":"flag","NAME":"other"})", "false"},
      {R"({"type":"check","result":"success"})", "false"},  // no check branch playing
      {R"({"type":"check","result":""})", "false"},
      {R"({"type":"choice","option":"a","result":"any"})", "true"},
      {R"({"type":"choice","option":"a","result":"success"})", "false"},  // chosen as safe
      {R"({"type":"choice","option":"a","result":"selected"})", "true"},
      {R"({"type":"choice","option":"b","result":"fail"})", "true"},
      {R"({"type":"choice","option":"c","result":"any"})", "false"},
      {R"({"type":"compound","op":"&&","left":{"type":"flag","name":"nope"},"right":17})", "false"},
      {R"({"type":"compound","op":"||","left":{"type":"flag","name":"met_ann"},"right":"x"})",
       "true"},
      {R"({"type":"compound","op":"&&","left":{"type":"flag","name":"met_ann"},"right":7})",
       "decode condition: expected object, got number"},
      {R"({"type":"compound","op":"xor","left":{"type":"flag","name":"met_ann"}})",
       "unknown compound operator \"xor\""},
      {R"({"type":"compound","op":"xor","left":3})",
       "decode condition: expected object, got number"},
      {R"({"type":"compound","op":"&&"})", "decode condition: no value"},
      {R"({"type":"comparison","op":"~","left":"bad","right":{"kind":"literal","value":1}})",
       "decode operand: expected object, got string"},
      {R"({"type":"comparison","op":"~","left":{"kind":"literal","value":1},"right":{"kind":"literal","value":1}})",
       "unknown comparison operator \"~\""},
      {R"({"type":"comparison","op":">=","left":{"kind":"value","name":"trust"},"right":{"kind":"literal","value":3}})",
       "true"},
      {R"({"type":"comparison","op":"<","left":{"kind":"literal","value":2.5},"right":{"kind":"literal","value":3}})",
       "true"},
      {R"({"type":"comparison","op":"==","left":null,"right":{"kind":"literal","value":3}})",
       "unknown operand kind \"\""},
      {R"({"type":"comparison","op":"=="})", "decode operand: no value"},
      {R"({"type":"unknown"})", "unknown condition type \"unknown\""},
      {"null", "unknown condition type \"\""},
      {R"({"type":"flag","name":5})", "decode condition: name: expected string, got number"},
      {"[1]", "decode condition: expected object, got array"},
  };
  // The input is streamed into the failure message because all rows share this one line.
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.condition), c.want) << c.condition;
}

TEST_F(ConditionTest, Operands) {
  struct Case {
    std::string operand;
    std::string want;
  };
  // The values expected for san, level, xp and bold come from LiveAccount with a default Config,
  // not from the fixture's own assignments, so a change to those defaults shows up here.
  const Case cases[] = {
      {R"({"kind":"literal","value":-2})", "-2.000000"},
      {R"({"kind":"literal"})", "0.000000"},
      {R"({"kind":"literal","value":"2"})", "decode operand: value: expected number, got string"},
      {R"({"kind":"affection","char":"Mia"})", "4.000000"},
      {R"({"kind":"affection","char":" Mia"})", "0.000000"},  // not trimmed
      {R"({"kind":"value","name":"SAN"})", "100.000000"},
      {R"({"kind":"value","name":"San"})", "100.000000"},
      {R"({"kind":"value","name":"level"})", "1.000000"},
      {R"({"kind":"value","name":"xp"})", "0.000000"},
      {R"({"kind":"value","name":"bold"})", "10.000000"},
      {R"({"kind":"value","name":" charm "})", "15.000000"},
      {R"({"kind":"value","name":"trust"})", "3.000000"},
      {R"({"kind":"value","name":"courage"})", "0.000000"},
      {R"({"kind":"value","name":"luck"})",
       "unknown account value \"luck\"; provide --attr LUCK=N"},
      {R"({"kind":"max","args":[{"kind":"literal","value":3},{"kind":"literal","value":7},{"kind":"literal","value":5}]})",
       "7.000000"},
      {R"({"kind":"min","args":[{"kind":"literal","value":3},{"kind":"literal","value":7},{"kind":"literal","value":5}]})",
       "3.000000"},
      {R"({"kind":"max","args":[]})", "max operand has no args"},
      {R"({"kind":"min"})", "min operand has no args"},
      {R"({"kind":"max","args":[null]})", "unknown operand kind \"\""},
      {R"({"kind":"max","args":{}})", "decode operand: args: expected array, got object"},
      {R"({"kind":"sum"})", "unknown operand kind \"sum\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Operand(c.operand), c.want) << c.operand;
}

// The fixture leaves LastCheck empty, so the table above covers only the case without a check.
// Setting it here covers a match and a mismatch.
TEST_F(ConditionTest, CheckConditionReadsLastCheck) {
  state_.LastCheck = "fail";
  EXPECT_EQ(Evaluate(R"({"type":"check","result":"fail"})"), "true");
  EXPECT_EQ(Evaluate(R"({"type":"check","result":"success"})"), "false");
}

TEST_F(ConditionTest, EvaluationAccountIsReadForValuesWhileSet) {
  // The snapshot has to be taken before the live account changes: it keeps 100 and 10 while the
  // account moves to 40 and 20, so each expected number tells which source was read.
  state_.EvalAccount = state_.Account.snapshot();
  state_.Account.SAN = 40;
  state_.Account.Attributes.Set("BOLD", 20);
  EXPECT_EQ(Operand(R"({"kind":"value","name":"san"})"), "100.000000");
  EXPECT_EQ(Operand(R"({"kind":"value","name":"bold"})"), "10.000000");
  state_.EvalAccount.reset();
  EXPECT_EQ(Operand(R"({"kind":"value","name":"san"})"), "40.000000");
  EXPECT_EQ(Operand(R"({"kind":"value","name":"bold"})"), "20.000000");
}

TEST_F(ConditionTest, DeepNestingEndsInAnErrorNotACrash) {
  // depth counts the compounds wrapped around one flag or, for any other kind, the max operands
  // wrapped around one literal inside a single comparison.
  const auto nested = [](int depth, std::string_view kind) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
      // The compounds have no right side. The innermost flag is true, so each || answers from its
      // left and the absent right is not decoded.
      text +=
          kind == "compound"
              ? R"({"type":"compound","op":"||","left":)"
              : R"({"type":"comparison","op":"==","right":{"kind":"literal","value":1},"left":)";
    }
    text += kind == "compound" ? R"({"type":"flag","name":"met_ann"})" : "";
    if (kind != "compound") {
      // The innermost comparison's left side: max of max of ... of a literal.
      text.clear();
      text = R"({"type":"comparison","op":"==","right":{"kind":"literal","value":1},"left":)";
      for (int i = 0; i < depth; ++i) text += R"({"kind":"max","args":[)";
      text += R"({"kind":"literal","value":1})";
      for (int i = 0; i < depth; ++i) text += "]}";
      text += "}";
      return text;
    }
    for (int i = 0; i < depth; ++i) text += "}";
    return text;
  };
  // One less than the limit, because the flag inside takes a level of its own: this reaches the
  // limit exactly and must still pass.
  EXPECT_EQ(Evaluate(nested(kMaxConditionDepth - 1, "compound")), "true");
  EXPECT_EQ(Evaluate(nested(kMaxConditionDepth + 5, "compound")),
            support::Cat("condition nests deeper than ", kMaxConditionDepth, " levels"));
  // Two less than the limit: the comparison takes the first level and the literal the last, with
  // the max operands between them. Both sides come to 1, so the answer is true.
  EXPECT_EQ(Evaluate(nested(kMaxConditionDepth - 2, "operand")), "true");
  // The operand path must give the same text as the compound path, with no decoding prefix, since
  // both functions return the same error and callers pass it on unchanged.
  EXPECT_EQ(Evaluate(nested(kMaxConditionDepth + 5, "operand")),
            support::Cat("condition nests deeper than ", kMaxConditionDepth, " levels"));
}

}  // namespace
}  // namespace player

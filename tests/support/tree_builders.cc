/*
 * Builds syntax tree nodes, conditions, operands and gate parts for tests from plain arguments.
 * The builders take their arguments by value and move them into a new object, so a nested call
 * hands its subtree straight to its parent, which then owns it. Strings are stored as given, with
 * no check that a kind, operator or mode is a known one. Fields a builder does not set keep the
 * defaults of their type.
 */
#include "tree_builders.h"

#include <gtest/gtest.h>

namespace test_support::tree {

std::unique_ptr<ast::Node> Concurrent(std::unique_ptr<ast::Node> node) {
  // ConcurrentOf gives a null pointer for a node that has no such flag. That records a test
  // failure without stopping the test, and the node comes back unchanged, so the tree around it
  // can still be built.
  if (ast::HasConcurrent* flag = ast::ConcurrentOf(*node)) {
    flag->SetConcurrent(true);
  } else {
    ADD_FAILURE() << ast::NodeKindName(node->kind) << " cannot run concurrently";
  }
  return node;
}

std::unique_ptr<ast::Node> Narrator(std::string text) {
  // The variable keeps the concrete node type so that its own fields can be set; the return
  // converts it to a pointer to the base. The other node builders work the same way.
  auto node = std::make_unique<ast::NarratorNode>();
  node->Text = std::move(text);
  return node;
}

std::unique_ptr<ast::Node> Bubble(std::string character, std::string type) {
  auto node = std::make_unique<ast::CharBubbleNode>();
  node->Char = std::move(character);
  node->BubbleType = std::move(type);
  return node;
}

std::unique_ptr<ast::Node> Show(std::string character, std::string look, std::string transition) {
  auto node = std::make_unique<ast::CharShowNode>();
  node->Char = std::move(character);
  node->Look = std::move(look);
  node->Transition = std::move(transition);
  return node;
}

std::unique_ptr<ast::Node> Bg(std::string name, std::string transition) {
  auto node = std::make_unique<ast::BgSetNode>();
  node->Name = std::move(name);
  node->Transition = std::move(transition);
  return node;
}

std::unique_ptr<ast::Node> Music(std::string name) {
  auto node = std::make_unique<ast::MusicSetNode>();
  node->Name = std::move(name);
  return node;
}

std::unique_ptr<ast::Node> Sfx(std::string name) {
  auto node = std::make_unique<ast::SfxNode>();
  node->Name = std::move(name);
  return node;
}

std::unique_ptr<ast::Node> Pause() { return std::make_unique<ast::PauseNode>(); }

// Shares its name with the operand builder further down, and the argument count picks between
// them: two strings make a statement, one makes an operand for Compare.
std::unique_ptr<ast::Node> Affection(std::string character, std::string delta) {
  auto node = std::make_unique<ast::AffectionNode>();
  node->Char = std::move(character);
  node->Delta = std::move(delta);
  return node;
}

std::unique_ptr<ast::Node> Trick(std::string type, std::string prompt) {
  auto node = std::make_unique<ast::TrickNode>();
  node->Type = std::move(type);
  node->Prompt = std::move(prompt);
  return node;
}

std::unique_ptr<ast::Node> Minigame(std::string name, std::string description) {
  auto node = std::make_unique<ast::MinigameNode>();
  node->Name = std::move(name);
  node->Description = std::move(description);
  return node;
}

std::unique_ptr<ast::Node> Message(std::string character, std::string content) {
  auto node = std::make_unique<ast::TextMessageNode>();
  // The direction is fixed, so a test that needs another one has to set the field on a node it
  // builds itself.
  node->Direction = "from";
  node->Char = std::move(character);
  node->Content = std::move(content);
  return node;
}

std::unique_ptr<ast::Node> Phone(ast::NodeList body) {
  auto node = std::make_unique<ast::PhoneShowNode>();
  node->Body = std::move(body);
  return node;
}

std::unique_ptr<ast::Node> SignalOfKind(std::string kind, std::string name) {
  auto node = std::make_unique<ast::SignalNode>();
  node->Kind = std::move(kind);
  // The test reads node->Kind because kind has already been moved from and no longer has a known
  // value. The name goes into Event for a mark and into Name otherwise, so only one of the two is
  // filled: IntSignal("x") gives Name "x", Op "+" and Value 1, while MarkSignal("x") gives Event
  // "x" and leaves Op and Value alone.
  if (node->Kind == "mark") {
    node->Event = std::move(name);
  } else {
    node->Name = std::move(name);
    node->Op = "+";
    node->Value = 1;
  }
  return node;
}

std::unique_ptr<ast::Node> IntSignal(std::string name) {
  return SignalOfKind("int", std::move(name));
}

std::unique_ptr<ast::Node> MarkSignal(std::string event) {
  return SignalOfKind("mark", std::move(event));
}

std::unique_ptr<ast::Node> Achievement(std::string id, std::string name, std::string rarity,
                                       std::string description) {
  auto node = std::make_unique<ast::AchievementNode>();
  node->ID = std::move(id);
  node->Name = std::move(name);
  node->Rarity = std::move(rarity);
  node->Description = std::move(description);
  return node;
}

// Returns the concrete IfNode, unlike the other statement builders, so a caller can still reach
// its fields without a cast. It converts to a plain node pointer when put in a list.
std::unique_ptr<ast::IfNode> If(std::unique_ptr<ast::Condition> condition, ast::NodeList then_body,
                                ast::NodeList else_body) {
  auto node = std::make_unique<ast::IfNode>();
  node->Condition = std::move(condition);
  node->Then = std::move(then_body);
  node->Else = std::move(else_body);
  return node;
}

ast::OptionNode Option(std::string id, std::string mode, std::optional<ast::CheckBlock> check,
                       ast::NodeList body) {
  ast::OptionNode option;
  option.ID = std::move(id);
  option.Mode = std::move(mode);
  // The text is the same for every option built here, so tests must tell options apart by their
  // ID.
  option.Text = "text";
  option.Check = std::move(check);
  option.Body = std::move(body);
  return option;
}

ast::OptionNode Safe(std::string id, ast::NodeList body) {
  // Passes no check at all, rather than an empty one, so Check holds no value.
  return Option(std::move(id), "safe", std::nullopt, std::move(body));
}

ast::OptionNode Brave(std::string id, ast::NodeList body) {
  return Option(std::move(id), "brave", ast::CheckBlock{"str", 12}, std::move(body));
}

std::unique_ptr<ast::Condition> Flag(std::string name) {
  auto condition = std::make_unique<ast::FlagCondition>();
  condition->Name = std::move(name);
  return condition;
}

std::unique_ptr<ast::Condition> Check(std::string result) {
  auto condition = std::make_unique<ast::CheckCondition>();
  condition->Result = std::move(result);
  return condition;
}

std::unique_ptr<ast::Condition> Chose(std::string option, std::string result) {
  auto condition = std::make_unique<ast::ChoiceCondition>();
  condition->Option = std::move(option);
  condition->Result = std::move(result);
  return condition;
}

// Takes ownership of both sides, so calls can nest to any depth, as in Compound("&&", Flag("a"),
// Compound("||", Flag("b"), Flag("c"))).
std::unique_ptr<ast::Condition> Compound(std::string op, std::unique_ptr<ast::Condition> left,
                                         std::unique_ptr<ast::Condition> right) {
  auto condition = std::make_unique<ast::CompoundCondition>();
  condition->Op = std::move(op);
  condition->Left = std::move(left);
  condition->Right = std::move(right);
  return condition;
}

// The base of the operand builders: it sets only Kind, and each caller then fills the one field it
// needs. Used directly, it gives an operand with nothing but a kind.
ast::ComparisonOperand OperandOfKind(std::string kind) {
  ast::ComparisonOperand operand;
  operand.Kind = std::move(kind);
  return operand;
}

ast::ComparisonOperand Literal(std::int64_t value) {
  ast::ComparisonOperand operand = OperandOfKind("literal");
  operand.Value = value;
  return operand;
}

ast::ComparisonOperand Affection(std::string character) {
  ast::ComparisonOperand operand = OperandOfKind("affection");
  operand.Char = std::move(character);
  return operand;
}

ast::ComparisonOperand Value(std::string name) {
  ast::ComparisonOperand operand = OperandOfKind("value");
  operand.Name = std::move(name);
  return operand;
}

// The caller picks the kind here, and the arguments are operands themselves, so aggregates can
// hold other aggregates.
ast::ComparisonOperand Aggregate(std::string kind, std::vector<ast::ComparisonOperand> args) {
  ast::ComparisonOperand operand = OperandOfKind(std::move(kind));
  operand.Args = std::move(args);
  return operand;
}

// Compare(Affection("a"), ">=", Literal(3)) gives a left operand of kind "affection" with Char
// "a", the operator ">=", and a right operand of kind "literal" with Value 3.
std::unique_ptr<ast::Condition> Compare(ast::ComparisonOperand left, std::string op,
                                        ast::ComparisonOperand right) {
  auto condition = std::make_unique<ast::ComparisonCondition>();
  condition->Left = std::move(left);
  condition->Op = std::move(op);
  condition->Right = std::move(right);
  return condition;
}

std::unique_ptr<ast::GateLeaf> Next(std::string target) {
  auto leaf = std::make_unique<ast::NextLeaf>();
  leaf->Target = std::move(target);
  return leaf;
}

std::unique_ptr<ast::GateLeaf> End(std::string type) {
  auto leaf = std::make_unique<ast::EndLeaf>();
  leaf->Type = std::move(type);
  return leaf;
}

ast::GateRoute Route(std::unique_ptr<ast::Condition> condition,
                     std::unique_ptr<ast::GateLeaf> leaf) {
  // Aggregate initialization goes by position, so the order must match the members of GateRoute;
  // the empty braces give the third its default value.
  return ast::GateRoute{std::move(condition), std::move(leaf), {}};
}

ast::Episode MakeEpisode(ast::NodeList body, std::string id) {
  ast::Episode episode;
  // The id parameter ends up in BranchKey, which is the field to compare in a test that looks for
  // it.
  episode.BranchKey = std::move(id);
  episode.Title = "T";
  episode.Body = std::move(body);
  return episode;
}

}  // namespace test_support::tree

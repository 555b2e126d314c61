// Short builders for syntax trees in tests, so that a test shows the tree
// it feeds a pass rather than the steps of building it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/ast.h"

namespace test_support::tree {

template <class... Nodes>
ast::NodeList List(Nodes&&... nodes) {
  ast::NodeList list;
  (list.push_back(std::forward<Nodes>(nodes)), ...);
  return list;
}

// Marks node to run together with the step before it.
std::unique_ptr<ast::Node> Concurrent(std::unique_ptr<ast::Node> node);

// ---- Statements ----

std::unique_ptr<ast::Node> Narrator(std::string text);
std::unique_ptr<ast::Node> Bubble(std::string character, std::string type);
std::unique_ptr<ast::Node> Show(std::string character, std::string look,
                                std::string transition = "");
std::unique_ptr<ast::Node> Bg(std::string name, std::string transition = "");
std::unique_ptr<ast::Node> Music(std::string name);
std::unique_ptr<ast::Node> Sfx(std::string name);
std::unique_ptr<ast::Node> Pause();
// An affection change: delta is the signed text, such as "+2".
std::unique_ptr<ast::Node> Affection(std::string character, std::string delta);
std::unique_ptr<ast::Node> Trick(std::string type, std::string prompt);
std::unique_ptr<ast::Node> Minigame(std::string name, std::string description);
// A message from character.
std::unique_ptr<ast::Node> Message(std::string character, std::string content);
std::unique_ptr<ast::Node> Phone(ast::NodeList body);
// A signal of kind: "mark" names an event, every other kind adds 1 to name.
std::unique_ptr<ast::Node> SignalOfKind(std::string kind, std::string name);
std::unique_ptr<ast::Node> IntSignal(std::string name);
std::unique_ptr<ast::Node> MarkSignal(std::string event);
std::unique_ptr<ast::Node> Achievement(std::string id, std::string name, std::string rarity,
                                       std::string description);
std::unique_ptr<ast::IfNode> If(std::unique_ptr<ast::Condition> condition, ast::NodeList then_body,
                                ast::NodeList else_body = {});

// ---- Choices ----

ast::OptionNode Option(std::string id, std::string mode, std::optional<ast::CheckBlock> check,
                       ast::NodeList body = {});
ast::OptionNode Safe(std::string id, ast::NodeList body = {});
// A brave option checked against str at DC 12.
ast::OptionNode Brave(std::string id, ast::NodeList body = {});

template <class... Options>
std::unique_ptr<ast::Node> Choice(Options&&... options) {
  auto node = std::make_unique<ast::ChoiceNode>();
  (node->Options.push_back(std::forward<Options>(options)), ...);
  return node;
}

// ---- Conditions ----

std::unique_ptr<ast::Condition> Flag(std::string name);
std::unique_ptr<ast::Condition> Check(std::string result);
std::unique_ptr<ast::Condition> Chose(std::string option, std::string result);
std::unique_ptr<ast::Condition> Compound(std::string op, std::unique_ptr<ast::Condition> left,
                                         std::unique_ptr<ast::Condition> right);

ast::ComparisonOperand OperandOfKind(std::string kind);
ast::ComparisonOperand Literal(std::int64_t value);
// The affection of character, as an operand.
ast::ComparisonOperand Affection(std::string character);
ast::ComparisonOperand Value(std::string name);
ast::ComparisonOperand Aggregate(std::string kind, std::vector<ast::ComparisonOperand> args);
std::unique_ptr<ast::Condition> Compare(ast::ComparisonOperand left, std::string op,
                                        ast::ComparisonOperand right);

// ---- Gates and episodes ----

std::unique_ptr<ast::GateLeaf> Next(std::string target);
std::unique_ptr<ast::GateLeaf> End(std::string type);
ast::GateRoute Route(std::unique_ptr<ast::Condition> condition,
                     std::unique_ptr<ast::GateLeaf> leaf);

template <class... Routes>
ast::GateBlock Gate(Routes&&... routes) {
  ast::GateBlock gate;
  (gate.Routes.push_back(std::forward<Routes>(routes)), ...);
  return gate;
}

// An episode holding body, titled "T", without a gate.
ast::Episode MakeEpisode(ast::NodeList body, std::string id = "main:01");

}  // namespace test_support::tree

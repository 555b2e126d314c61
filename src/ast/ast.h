// The syntax tree of one parsed episode.
//
// Plain records: every node has exactly one owner (its parent's field or
// list). Kinds are told apart by a kind tag; passes switch on it and
// static_cast to the record (see As<T>). The parser builds the tree, the
// validator reads it, and the emitter is the one stage that changes it
// (folding a lone unconditional @end route into the ending).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ast/node_pool.h"

namespace ast {

// Where a part of the tree was written: 1-based lines and columns counted
// in code points, as the lexer counts them. The end is the position just
// after the last code point. A tree built by other means than the parser
// keeps Line 0 (unknown).
struct Span {
  std::int64_t Line = 0;
  std::int64_t Col = 0;
  std::int64_t EndLine = 0;
  std::int64_t EndCol = 0;

  bool Known() const { return Line > 0; }
  bool operator==(const Span&) const = default;
};

// Statement kinds, in the order of the language reference.
enum class NodeKind {
  kPause,
  kBgSet,
  kCgShow,
  kPhoneShow,
  kTextMessage,
  kMusicSet,
  kMusicStop,
  kSfx,
  kMinigame,
  kTrick,
  kChoice,
  kAffection,
  kSignal,
  kAchievement,
  kButterfly,
  kIf,
  kCharShow,
  kCharBubble,
  kNarrator,
  kYou,
  kDialogue,
};

// The node kind's name, for messages that name a kind ("%T").
const char* NodeKindName(NodeKind kind);

struct ConcurrentFlag {
  bool Concurrent = false;
};

// Base of every statement.
struct Node : PoolAllocated {
  explicit Node(NodeKind node_kind) : kind(node_kind) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const NodeKind kind;
  Span At;  // from the "@", "&" or speaker to the end of the statement
};

using NodeList = std::vector<std::unique_ptr<Node>>;

// Mixed into the seventeen kinds that may start together with the step
// before them (the "&" prefix).
struct HasConcurrent {
  ConcurrentFlag flag;
  bool GetConcurrent() const { return flag.Concurrent; }
  void SetConcurrent(bool value) { flag.Concurrent = value; }
};

// The concurrency flag of a node, or nullptr for kinds that cannot run
// concurrently (text messages, narration, thoughts, dialogue).
HasConcurrent* ConcurrentOf(Node& node);
const HasConcurrent* ConcurrentOf(const Node& node);

template <class T>
T& As(Node& node) {
  return static_cast<T&>(node);
}
template <class T>
const T& As(const Node& node) {
  return static_cast<const T&>(node);
}

// ---- Conditions and operands ----

enum class ConditionKind { kFlag, kCheck, kChoice, kComparison, kCompound };

struct Condition : PoolAllocated {
  explicit Condition(ConditionKind condition_kind) : kind(condition_kind) {}
  virtual ~Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  const ConditionKind kind;
  Span At;
};

template <class T>
const T& As(const Condition& condition) {
  return static_cast<const T&>(condition);
}

struct FlagCondition final : Condition {
  FlagCondition() : Condition(ConditionKind::kFlag) {}
  std::string Name;
};

struct CheckCondition final : Condition {
  CheckCondition() : Condition(ConditionKind::kCheck) {}
  std::string Result;  // "success" or "fail"
};

struct ChoiceCondition final : Condition {
  ChoiceCondition() : Condition(ConditionKind::kChoice) {}
  std::string Option;  // an option id
  std::string Result;  // "success", "fail" or "any"
};

// Kind is "literal" (Value), "affection" (Char), "value" (Name), "max" or
// "min" (Args, two or more).
struct ComparisonOperand {
  std::string Kind;
  std::int64_t Value = 0;
  std::string Char;
  std::string Name;
  std::vector<ComparisonOperand> Args;
};

struct ComparisonCondition final : Condition {
  ComparisonCondition() : Condition(ConditionKind::kComparison) {}
  ComparisonOperand Left;
  std::string Op;  // "==", "!=", ">", ">=", "<", "<="
  ComparisonOperand Right;
};

struct CompoundCondition final : Condition {
  CompoundCondition() : Condition(ConditionKind::kCompound) {}
  std::string Op;  // "&&" or "||"
  std::unique_ptr<Condition> Left;
  std::unique_ptr<Condition> Right;
};

// ---- Statements ----

struct PauseNode final : Node, HasConcurrent {
  PauseNode() : Node(NodeKind::kPause) {}
};

struct BgSetNode final : Node, HasConcurrent {
  BgSetNode() : Node(NodeKind::kBgSet) {}
  std::string Name;
  std::string Transition;  // empty when absent
};

struct CgShowNode final : Node, HasConcurrent {
  CgShowNode() : Node(NodeKind::kCgShow) {}
  std::string Name;
  std::string Content;
};

struct PhoneShowNode final : Node, HasConcurrent {
  PhoneShowNode() : Node(NodeKind::kPhoneShow) {}
  NodeList Body;  // only TextMessageNode
};

struct TextMessageNode final : Node {
  TextMessageNode() : Node(NodeKind::kTextMessage) {}
  std::string Direction;  // "from" or "to"
  std::string Char;
  std::string Content;
};

struct MusicSetNode final : Node, HasConcurrent {
  MusicSetNode() : Node(NodeKind::kMusicSet) {}
  std::string Name;
};

struct MusicStopNode final : Node, HasConcurrent {
  MusicStopNode() : Node(NodeKind::kMusicStop) {}
};

struct SfxNode final : Node, HasConcurrent {
  SfxNode() : Node(NodeKind::kSfx) {}
  std::string Name;
};

struct MinigameNode final : Node, HasConcurrent {
  MinigameNode() : Node(NodeKind::kMinigame) {}
  std::string Name;
  std::string Description;
};

struct TrickNode final : Node, HasConcurrent {
  TrickNode() : Node(NodeKind::kTrick) {}
  std::string Type;
  std::string Prompt;
};

struct CheckBlock {
  std::string Attr;  // empty when not given
  std::int64_t DC = 0;
};

struct OptionNode {
  Span At;  // the heading, from "@option" to the option's text
  std::string ID;
  std::string Mode;  // "brave" selects the brave body rules
  std::string Text;
  std::optional<CheckBlock> Check;
  NodeList Body;
};

struct ChoiceNode final : Node, HasConcurrent {
  ChoiceNode() : Node(NodeKind::kChoice) {}
  std::vector<OptionNode> Options;  // at least two
};

struct AffectionNode final : Node, HasConcurrent {
  AffectionNode() : Node(NodeKind::kAffection) {}
  std::string Char;
  std::string Delta;  // the signed number as written: "+2", "-1"
};

struct SignalNode final : Node, HasConcurrent {
  SignalNode() : Node(NodeKind::kSignal) {}
  std::string Kind;        // "mark" or "int"
  std::string Event;       // mark only
  std::string Name;        // int only
  std::string Op;          // int only: "=", "+" or "-"
  std::int64_t Value = 0;  // int only; the magnitude under "+" and "-"
};

struct AchievementNode final : Node, HasConcurrent {
  AchievementNode() : Node(NodeKind::kAchievement) {}
  std::string ID;
  std::string Name;
  std::string Rarity;
  std::string Description;
};

struct ButterflyNode final : Node, HasConcurrent {
  ButterflyNode() : Node(NodeKind::kButterfly) {}
  std::string Description;
};

struct IfNode final : Node, HasConcurrent {
  IfNode() : Node(NodeKind::kIf) {}
  std::unique_ptr<ast::Condition> Condition;
  NodeList Then;
  NodeList Else;  // empty without an else branch; one IfNode for "@else @if"
};

struct CharShowNode final : Node, HasConcurrent {
  CharShowNode() : Node(NodeKind::kCharShow) {}
  std::string Char;
  std::string Look;
  std::string Transition;  // empty when absent
};

struct CharBubbleNode final : Node, HasConcurrent {
  CharBubbleNode() : Node(NodeKind::kCharBubble) {}
  std::string Char;
  std::string BubbleType;
};

struct NarratorNode final : Node {
  NarratorNode() : Node(NodeKind::kNarrator) {}
  std::string Text;
};

struct YouNode final : Node {
  YouNode() : Node(NodeKind::kYou) {}
  std::string Text;
};

struct DialogueNode final : Node {
  DialogueNode() : Node(NodeKind::kDialogue) {}
  std::string Character;  // the name as written
  std::string Text;
};

// ---- Gate and ending ----

enum class GateLeafKind { kNext, kEnd };

struct GateLeaf : PoolAllocated {
  explicit GateLeaf(GateLeafKind leaf_kind) : kind(leaf_kind) {}
  virtual ~GateLeaf() = default;
  const GateLeafKind kind;
  Span At;  // "@next target" or "@end type"
};

struct NextLeaf final : GateLeaf {
  NextLeaf() : GateLeaf(GateLeafKind::kNext) {}
  std::string Target;  // the branch key to continue with
};

struct EndLeaf final : GateLeaf {
  EndLeaf() : GateLeaf(GateLeafKind::kEnd) {}
  std::string Type;  // "complete", "to_be_continued" or "bad_ending"
};

struct GateRoute {
  std::unique_ptr<ast::Condition> Condition;  // absent for an unconditional route
  std::unique_ptr<GateLeaf> Leaf;
  Span At;  // from its "@if", "@else" or leaf to the end of the leaf
};

struct GateBlock {
  std::vector<GateRoute> Routes;  // at least one
  Span At;                        // the heading "@gate"
};

struct EndingNode {
  std::string Type;
};

struct Episode {
  std::string BranchKey;  // the identifier after "@episode"
  std::string Title;
  Span At;  // the heading, from "@episode" to the title
  NodeList Body;
  std::optional<GateBlock> Gate;
  std::optional<EndingNode> Ending;  // set only by the emitter
};

}  // namespace ast

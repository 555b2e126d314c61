/*
 * Turns a syntax tree into text by walking it depth first. An episode's body goes to DumpNodes,
 * where dumpNode adds the concurrent mark to each statement and dumpFields prints the rest, coming
 * back to DumpNodes for nested bodies. Conditions take a path of their own through DumpCondition
 * and dumpOperand, from if statements and gate routes alike. No state is kept between calls, so
 * equal trees give equal text.
 */
#include "parser/tree_dump.h"

#include "support/quote.h"
#include "support/strings.h"

namespace parser {

using support::Cat;
using support::Quote;

namespace {

// Three leaf kinds print one field under a short tag. Any other Kind is printed as a function name
// around its Args, dumped by recursion: f over an affection and a literal reads f(aff(x), lit(3)),
// and without arguments it is f().
std::string dumpOperand(const ast::ComparisonOperand& operand) {
  if (operand.Kind == "literal") return Cat("lit(", operand.Value, ")");
  if (operand.Kind == "affection") return Cat("aff(", operand.Char, ")");
  if (operand.Kind == "value") return Cat("val(", operand.Name, ")");
  std::string out = operand.Kind + "(";
  for (std::size_t i = 0; i < operand.Args.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    out += dumpOperand(operand.Args[i]);
  }
  return out + ")";
}

std::string dumpNode(const ast::Node& node);

// An option without a check prints - in its place, so that the parts after it keep their position.
std::string dumpOption(const ast::OptionNode& option) {
  std::string check = "-";
  if (option.Check) {
    check = Cat("check(", Quote(option.Check->Attr), " ", option.Check->DC, ")");
  }
  return Cat("Option(", Quote(option.ID), " ", Quote(option.Mode), " ", Quote(option.Text), " ",
             check, " ", DumpNodes(option.Body), ")");
}

// Quoting keeps a space or bracket inside a text from reading as a separator: a background prints
// as Bg("park" "fade"). Each case must cast to the type its kind stands for, and a kind without a
// case prints as the ? after the switch.
std::string dumpFields(const ast::Node& node) {
  switch (node.kind) {
    case ast::NodeKind::kPause:
      return "Pause";
    case ast::NodeKind::kBgSet: {
      const auto& n = ast::As<ast::BgSetNode>(node);
      return Cat("Bg(", Quote(n.Name), " ", Quote(n.Transition), ")");
    }
    case ast::NodeKind::kCgShow: {
      const auto& n = ast::As<ast::CgShowNode>(node);
      return Cat("Cg(", Quote(n.Name), " ", Quote(n.Content), ")");
    }
    case ast::NodeKind::kPhoneShow:
      return Cat("Phone", DumpNodes(ast::As<ast::PhoneShowNode>(node).Body));
    case ast::NodeKind::kTextMessage: {
      const auto& n = ast::As<ast::TextMessageNode>(node);
      return Cat("Text(", Quote(n.Direction), " ", Quote(n.Char), " ", Quote(n.Content), ")");
    }
    case ast::NodeKind::kMusicSet:
      return Cat("Music(", Quote(ast::As<ast::MusicSetNode>(node).Name), ")");
    case ast::NodeKind::kMusicStop:
      return "MusicStop";
    case ast::NodeKind::kSfx:
      return Cat("Sfx(", Quote(ast::As<ast::SfxNode>(node).Name), ")");
    case ast::NodeKind::kMinigame: {
      const auto& n = ast::As<ast::MinigameNode>(node);
      return Cat("Minigame(", Quote(n.Name), " ", Quote(n.Description), ")");
    }
    case ast::NodeKind::kTrick: {
      const auto& n = ast::As<ast::TrickNode>(node);
      return Cat("Trick(", Quote(n.Type), " ", Quote(n.Prompt), ")");
    }
    case ast::NodeKind::kChoice: {
      std::string out = "Choice[";
      const auto& n = ast::As<ast::ChoiceNode>(node);
      for (std::size_t i = 0; i < n.Options.size(); ++i) {
        if (i > 0) {
          out += "; ";
        }
        out += dumpOption(n.Options[i]);
      }
      return out + "]";
    }
    case ast::NodeKind::kAffection: {
      const auto& n = ast::As<ast::AffectionNode>(node);
      return Cat("Affection(", Quote(n.Char), " ", Quote(n.Delta), ")");
    }
    case ast::NodeKind::kSignal: {
      const auto& n = ast::As<ast::SignalNode>(node);
      // Any Kind other than mark is printed in the int form, with its name, operator and value.
      if (n.Kind == "mark") return Cat("Signal(mark ", Quote(n.Event), ")");
      return Cat("Signal(int ", Quote(n.Name), " ", n.Op, " ", n.Value, ")");
    }
    case ast::NodeKind::kAchievement: {
      const auto& n = ast::As<ast::AchievementNode>(node);
      return Cat("Achievement(", Quote(n.ID), " ", Quote(n.Name), " ", Quote(n.Rarity), " ",
                 Quote(n.Description), ")");
    }
    case ast::NodeKind::kButterfly:
      return Cat("Butterfly(", Quote(ast::As<ast::ButterflyNode>(node).Description), ")");
    case ast::NodeKind::kIf: {
      const auto& n = ast::As<ast::IfNode>(node);
      std::string out = Cat("If(", DumpCondition(*n.Condition), " ", DumpNodes(n.Then));
      // An empty else list prints nothing, so an if without an else and one whose else is empty
      // give the same text.
      if (!n.Else.empty()) out += Cat(" else ", DumpNodes(n.Else));
      return out + ")";
    }
    case ast::NodeKind::kCharShow: {
      const auto& n = ast::As<ast::CharShowNode>(node);
      return Cat("Show(", Quote(n.Char), " ", Quote(n.Look), " ", Quote(n.Transition), ")");
    }
    case ast::NodeKind::kCharBubble: {
      const auto& n = ast::As<ast::CharBubbleNode>(node);
      return Cat("Bubble(", Quote(n.Char), " ", Quote(n.BubbleType), ")");
    }
    case ast::NodeKind::kNarrator:
      return Cat("Narrator(", Quote(ast::As<ast::NarratorNode>(node).Text), ")");
    case ast::NodeKind::kYou:
      return Cat("You(", Quote(ast::As<ast::YouNode>(node).Text), ")");
    case ast::NodeKind::kDialogue: {
      const auto& n = ast::As<ast::DialogueNode>(node);
      return Cat("Dialogue(", Quote(n.Character), " ", Quote(n.Text), ")");
    }
  }
  return "?";
}

std::string dumpNode(const ast::Node& node) {
  const ast::HasConcurrent* flag = ast::ConcurrentOf(node);
  std::string out;
  if (flag != nullptr && flag->GetConcurrent()) {
    out += '&';
  }
  out += dumpFields(node);
  return out;
}

// The static_cast is unchecked: the kind must match the leaf's real type, or reading Target or
// Type is undefined.
std::string dumpLeaf(const ast::GateLeaf& leaf) {
  switch (leaf.kind) {
    case ast::GateLeafKind::kNext:
      return Cat("next ", static_cast<const ast::NextLeaf&>(leaf).Target);
    case ast::GateLeafKind::kEnd:
      return Cat("end ", static_cast<const ast::EndLeaf&>(leaf).Type);
  }
  return "?";
}

}  // namespace

// Separators go before each item but the first, so an empty list is [] and two pauses are [Pause;
// Pause]. Entries are dereferenced untested and must not be null.
std::string DumpNodes(const ast::NodeList& nodes) {
  std::string out = "[";
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) {
      out += "; ";
    }
    out += dumpNode(*nodes[i]);
  }
  return out + "]";
}

// Braces show how a compound groups: {{a op b} op c} and {a op {b op c}} are different trees that
// would read alike without them. Both sides are dereferenced untested and must be present.
std::string DumpCondition(const ast::Condition& condition) {
  switch (condition.kind) {
    case ast::ConditionKind::kFlag:
      return Cat("flag(", ast::As<ast::FlagCondition>(condition).Name, ")");
    case ast::ConditionKind::kCheck:
      return Cat("check.", ast::As<ast::CheckCondition>(condition).Result);
    case ast::ConditionKind::kChoice: {
      const auto& c = ast::As<ast::ChoiceCondition>(condition);
      return Cat("choice(", c.Option, ".", c.Result, ")");
    }
    case ast::ConditionKind::kComparison: {
      const auto& c = ast::As<ast::ComparisonCondition>(condition);
      return Cat(dumpOperand(c.Left), " ", c.Op, " ", dumpOperand(c.Right));
    }
    case ast::ConditionKind::kCompound: {
      const auto& c = ast::As<ast::CompoundCondition>(condition);
      return Cat("{", DumpCondition(*c.Left), " ", c.Op, " ", DumpCondition(*c.Right), "}");
    }
  }
  return "?";
}

// Routes keep their order, and one without a condition prints only its leaf, with no colon:
// gate[flag(x): next a; end b]. Every route needs a leaf.
std::string DumpGate(const ast::GateBlock& gate) {
  std::string out = "gate[";
  for (std::size_t i = 0; i < gate.Routes.size(); ++i) {
    const ast::GateRoute& route = gate.Routes[i];
    out += i == 0 ? "" : "; ";
    if (route.Condition) out += DumpCondition(*route.Condition) + ": ";
    out += dumpLeaf(*route.Leaf);
  }
  return out + "]";
}

// Gate and ending appear only when present; their lead words tell them apart, so no placeholder is
// needed for a missing one.
std::string DumpEpisode(const ast::Episode& episode) {
  std::string out = Cat("Episode(", Quote(episode.BranchKey), " ", Quote(episode.Title), " ",
                        DumpNodes(episode.Body));
  if (episode.Gate) out += Cat(" ", DumpGate(*episode.Gate));
  if (episode.Ending) out += Cat(" ending ", episode.Ending->Type);
  return out + ")";
}

}  // namespace parser

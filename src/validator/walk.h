// The statement walk shared by the body passes.
//
// Visits every statement of a body in source order, each node before the
// blocks nested in it, descending into both branches of every @if (then
// before else), every option body of a choice and every phone body. The
// walk keeps its own stack rather than recursing, so a deeply nested
// source cannot exhaust the call stack.
#pragma once

#include <vector>

#include "ast/ast.h"

namespace validator {

// Whether check.success / check.fail may appear: only inside the body of a
// brave option, and only until a nested non-brave option turns it off again.
enum class CheckScope { kRejected, kAllowed };

// Visitor must offer
//   void Statement(const ast::Node& node, CheckScope scope);
//   void Option(const ast::ChoiceNode& choice, const ast::OptionNode& option);
// Option is called for each option of a choice, in order, right before that
// option's body is walked, so an option's findings precede those of the
// blocks nested in it.
template <class Visitor>
void WalkBody(const ast::NodeList& body, CheckScope scope, Visitor& visitor) {
  struct Item {
    const ast::Node* node = nullptr;
    const ast::ChoiceNode* choice = nullptr;  // with option: the option's block
    const ast::OptionNode* option = nullptr;
    CheckScope scope = CheckScope::kRejected;
  };
  std::vector<Item> stack;
  auto push_list = [&stack](const ast::NodeList& list, CheckScope list_scope) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (*it) stack.push_back(Item{.node = it->get(), .scope = list_scope});
    }
  };
  push_list(body, scope);
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (item.option != nullptr) {
      visitor.Option(*item.choice, *item.option);
      push_list(item.option->Body,
                item.option->Mode == "brave" ? CheckScope::kAllowed : CheckScope::kRejected);
      continue;
    }
    const ast::Node& node = *item.node;
    visitor.Statement(node, item.scope);
    switch (node.kind) {
      case ast::NodeKind::kIf: {
        const auto& branch = ast::As<ast::IfNode>(node);
        push_list(branch.Else, item.scope);
        push_list(branch.Then, item.scope);
        break;
      }
      case ast::NodeKind::kPhoneShow:
        push_list(ast::As<ast::PhoneShowNode>(node).Body, item.scope);
        break;
      case ast::NodeKind::kChoice: {
        const auto& choice = ast::As<ast::ChoiceNode>(node);
        for (auto it = choice.Options.rbegin(); it != choice.Options.rend(); ++it) {
          stack.push_back(Item{.choice = &choice, .option = &*it, .scope = item.scope});
        }
        break;
      }
      // Leaves: nothing nested to visit.
      case ast::NodeKind::kPause:
      case ast::NodeKind::kBgSet:
      case ast::NodeKind::kCgShow:
      case ast::NodeKind::kTextMessage:
      case ast::NodeKind::kMusicSet:
      case ast::NodeKind::kMusicStop:
      case ast::NodeKind::kSfx:
      case ast::NodeKind::kMinigame:
      case ast::NodeKind::kTrick:
      case ast::NodeKind::kAffection:
      case ast::NodeKind::kSignal:
      case ast::NodeKind::kAchievement:
      case ast::NodeKind::kButterfly:
      case ast::NodeKind::kCharShow:
      case ast::NodeKind::kCharBubble:
      case ast::NodeKind::kNarrator:
      case ast::NodeKind::kYou:
      case ast::NodeKind::kDialogue:
        break;
    }
  }
}

}  // namespace validator

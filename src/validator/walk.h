// The statement walk shared by the body passes.
//
// Visits every statement of a body in source order, each node before the
// blocks nested in it, descending into both branches of every @if (then
// before else), every option body of a choice and every phone body. The
// walk keeps its own stack rather than recursing, so a deeply nested
// source cannot exhaust the call stack.
#pragma once

#include <cstddef>
#include <memory>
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
// The walk of the statements [first, last) of a body and what they hold.
template <class Visitor>
void WalkStatements(const std::unique_ptr<ast::Node>* first, const std::unique_ptr<ast::Node>* last,
                    CheckScope scope, Visitor& visitor) {
  // One frame per open list (or per choice whose options are being walked),
  // so the stack grows with the nesting depth, not with the body's length.
  struct Frame {
    const std::unique_ptr<ast::Node>* next = nullptr;  // statement lists
    const std::unique_ptr<ast::Node>* end = nullptr;
    const ast::ChoiceNode* choice = nullptr;  // set for the options of a choice
    std::size_t option = 0;                   // the next option of choice
    CheckScope scope = CheckScope::kRejected;
  };
  auto list_frame = [](const ast::NodeList& list, CheckScope list_scope) {
    return Frame{.next = list.data(), .end = list.data() + list.size(), .scope = list_scope};
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{.next = first, .end = last, .scope = scope});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.choice != nullptr) {
      if (top.option == top.choice->Options.size()) {
        stack.pop_back();
        continue;
      }
      const ast::OptionNode& option = top.choice->Options[top.option++];
      visitor.Option(*top.choice, option);
      stack.push_back(list_frame(
          option.Body, option.Mode == "brave" ? CheckScope::kAllowed : CheckScope::kRejected));
      continue;
    }
    if (top.next == top.end) {
      stack.pop_back();
      continue;
    }
    const ast::Node* current = (top.next++)->get();
    if (current == nullptr) continue;
    const CheckScope current_scope = top.scope;  // top is invalid after a push
    const ast::Node& node = *current;
    visitor.Statement(node, current_scope);
    switch (node.kind) {
      case ast::NodeKind::kIf: {
        // Pushed in reverse: the then branch is walked first.
        const auto& branch = ast::As<ast::IfNode>(node);
        if (!branch.Else.empty()) stack.push_back(list_frame(branch.Else, current_scope));
        if (!branch.Then.empty()) stack.push_back(list_frame(branch.Then, current_scope));
        break;
      }
      case ast::NodeKind::kPhoneShow: {
        const auto& phone = ast::As<ast::PhoneShowNode>(node);
        if (!phone.Body.empty()) stack.push_back(list_frame(phone.Body, current_scope));
        break;
      }
      case ast::NodeKind::kChoice: {
        const auto& choice = ast::As<ast::ChoiceNode>(node);
        if (!choice.Options.empty()) {
          stack.push_back(Frame{.choice = &choice, .scope = current_scope});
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

template <class Visitor>
void WalkBody(const ast::NodeList& body, CheckScope scope, Visitor& visitor) {
  WalkStatements(body.data(), body.data() + body.size(), scope, visitor);
}

}  // namespace validator

/*
 * Turns a node's kind tag into the two things that depend on its concrete type: a printable name
 * and a pointer to its concurrency flag. Both switches go by the tag alone, with no run-time type
 * check, so a tag must match the record it sits in. Neither switch has a default, which lets a
 * compiler warn when a new kind is left out.
 */
#include "ast/ast.h"

namespace ast {

// The result points to a string literal, so callers may keep it and must not free it.
const char* NodeKindName(NodeKind kind) {
  switch (kind) {
    case NodeKind::kPause:
      return "ast::PauseNode";
    case NodeKind::kBgSet:
      return "ast::BgSetNode";
    case NodeKind::kCgShow:
      return "ast::CgShowNode";
    case NodeKind::kPhoneShow:
      return "ast::PhoneShowNode";
    case NodeKind::kTextMessage:
      return "ast::TextMessageNode";
    case NodeKind::kMusicSet:
      return "ast::MusicSetNode";
    case NodeKind::kMusicStop:
      return "ast::MusicStopNode";
    case NodeKind::kSfx:
      return "ast::SfxNode";
    case NodeKind::kMinigame:
      return "ast::MinigameNode";
    case NodeKind::kTrick:
      return "ast::TrickNode";
    case NodeKind::kChoice:
      return "ast::ChoiceNode";
    case NodeKind::kAffection:
      return "ast::AffectionNode";
    case NodeKind::kSignal:
      return "ast::SignalNode";
    case NodeKind::kAchievement:
      return "ast::AchievementNode";
    case NodeKind::kButterfly:
      return "ast::ButterflyNode";
    case NodeKind::kIf:
      return "ast::IfNode";
    case NodeKind::kCharShow:
      return "ast::CharShowNode";
    case NodeKind::kCharBubble:
      return "ast::CharBubbleNode";
    case NodeKind::kNarrator:
      return "ast::NarratorNode";
    case NodeKind::kYou:
      return "ast::YouNode";
    case NodeKind::kDialogue:
      return "ast::DialogueNode";
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return "ast::Node";
}

// HasConcurrent is a second base, unrelated to Node, so the cast goes down to the concrete record
// first; taking that record's address as a HasConcurrent* then shifts the pointer to the flag's
// subobject.
const HasConcurrent* ConcurrentOf(const Node& node) {
  switch (node.kind) {
    case NodeKind::kPause:
      return &As<PauseNode>(node);
    case NodeKind::kBgSet:
      return &As<BgSetNode>(node);
    case NodeKind::kCgShow:
      return &As<CgShowNode>(node);
    case NodeKind::kPhoneShow:
      return &As<PhoneShowNode>(node);
    case NodeKind::kMusicSet:
      return &As<MusicSetNode>(node);
    case NodeKind::kMusicStop:
      return &As<MusicStopNode>(node);
    case NodeKind::kSfx:
      return &As<SfxNode>(node);
    case NodeKind::kMinigame:
      return &As<MinigameNode>(node);
    case NodeKind::kTrick:
      return &As<TrickNode>(node);
    case NodeKind::kChoice:
      return &As<ChoiceNode>(node);
    case NodeKind::kAffection:
      return &As<AffectionNode>(node);
    case NodeKind::kSignal:
      return &As<SignalNode>(node);
    case NodeKind::kAchievement:
      return &As<AchievementNode>(node);
    case NodeKind::kButterfly:
      return &As<ButterflyNode>(node);
    case NodeKind::kIf:
      return &As<IfNode>(node);
    case NodeKind::kCharShow:
      return &As<CharShowNode>(node);
    case NodeKind::kCharBubble:
      return &As<CharBubbleNode>(node);
    // These records derive from Node alone and hold no flag, so callers must test for null.
    case NodeKind::kTextMessage:
    case NodeKind::kNarrator:
    case NodeKind::kYou:
    case NodeKind::kDialogue:
      return nullptr;
  }
  return nullptr;
}

// The cast to const selects the overload above; without it this function would call itself
// forever. Dropping const afterwards is sound because the node arrived as non-const.
HasConcurrent* ConcurrentOf(Node& node) {
  return const_cast<HasConcurrent*>(ConcurrentOf(static_cast<const Node&>(node)));
}

}  // namespace ast

// Turns one parsed episode into its EpisodeJSON text.
//
// The emitter never fails on content: whatever it cannot translate becomes a
// warning and is left out or replaced by a neutral value. Steps are written
// straight into the output text, each object's keys in ascending byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ast/ast.h"
#include "emitter/asset_resolver.h"
#include "emitter/output.h"
#include "support/result.h"

namespace emitter {

struct Warning {
  std::string Message;
};

class Emitter {
 public:
  // The resolver must outlive the emitter.
  explicit Emitter(const AssetResolver& resolver) : resolver_(resolver) {}

  // Returns the episode as one JSON object (two-space indentation, no
  // trailing newline). Folds a lone unconditional @end route into the
  // episode's ending, so the tree keeps that change afterwards. Fails only
  // when the episode nests deeper than a JSON reader accepts.
  [[nodiscard]] support::Result<std::string> Emit(ast::Episode& episode);

  // Every warning of every Emit call, in the order raised; never cleared.
  std::vector<Warning> Warnings;

 private:
  enum class Container { kObject, kArray };

  bool open(Container container);
  void close(Container container);
  void warn(std::string message);

  void emitNodes(const ast::NodeList& nodes);
  void emitStep(const ast::Node& node);
  void emitChoice(const ast::ChoiceNode& node);
  void emitIfMembers(const ast::IfNode& node, std::int64_t number);
  void emitNestedIf(const ast::IfNode& node);
  void emitElse(const ast::NodeList& branch);
  void emitGateRoute(const std::vector<ast::GateRoute>& routes, std::size_t index);
  void emitCondition(const ast::Condition* condition);
  void emitOperand(const ast::ComparisonOperand& operand);

  void writeId(std::int64_t number, std::string_view tag);
  void writeString(std::string_view key, std::string_view value);
  void writeType(std::string_view type);

  const AssetResolver& resolver_;
  Output writer_;
  std::int64_t seq_ = 0;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  // Where warnings go right now: Warnings, or a holding list for a part that
  // is written before the parts whose warnings must come first.
  std::vector<Warning>* sink_ = &Warnings;
};

}  // namespace emitter

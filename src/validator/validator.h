// The validator: the language rules that the parser does not enforce.
//
// Validate reads a parsed episode and returns every violation it finds as a
// coded error, grouped by pass (gate, options, values, body conditions, gate
// conditions, signals, achievements) and in source order within each pass.
// It never changes the tree and never stops early; every finding is an
// error, there are no warnings.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ast/ast.h"

namespace validator {

struct Error {
  std::string Code;     // the rule, such as "MISSING_TERMINAL"
  std::string Message;  // a sentence naming the offending value
  ast::Span At;         // the part of the tree that caused it (unknown in built trees)

  // "[CODE] message", the form in which findings are printed.
  [[nodiscard]] std::string Text() const;

  bool operator==(const Error&) const = default;
};

// An empty list means the episode is valid. A long body is checked on up
// to threads threads, with the same findings on any number.
[[nodiscard]] std::vector<Error> Validate(const ast::Episode& episode, unsigned threads = 1);

// For a body checked part by part as it is parsed: whether the gate passes
// find nothing in the episode's gate (a missing gate is a finding), and
// whether the body passes find nothing in a run of top-level statements.
// No pass carries anything from one top-level statement to the next, so an
// episode is valid exactly when its gate and every part of its body are.
[[nodiscard]] bool GateValid(const ast::Episode& episode);
[[nodiscard]] bool BodyPartValid(std::span<const std::unique_ptr<ast::Node>> statements);

}  // namespace validator

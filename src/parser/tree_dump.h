// A compact text form of a syntax tree, for tests: every field in order,
// texts quoted, "&" before a concurrent statement.
#pragma once

#include <string>

#include "ast/ast.h"

namespace parser {

std::string DumpNodes(const ast::NodeList& nodes);
std::string DumpCondition(const ast::Condition& condition);
std::string DumpGate(const ast::GateBlock& gate);
std::string DumpEpisode(const ast::Episode& episode);

}  // namespace parser

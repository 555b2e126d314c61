/*
 * Unrolls a nested chain of route objects into a flat list and prints that list as an @gate block.
 * flattenGate goes from the head through the "else" members and leaves the condition empty for a
 * route without "if"; writeGate relies on that marker and on a route's position to choose its
 * keyword.
 */
#include "decompiler/gate.h"

#include "decompiler/conditions.h"
#include "decompiler/values.h"

namespace decompiler {
namespace {

void writeLeaf(SourceWriter& out, const GateRoute& route, int indent) {
  // An end type wins over a next target when a route has both.
  if (!route.endType.empty()) {
    out.line(indent, "@end ", route.endType);
  } else {
    out.line(indent, "@next ", route.nextTarget);
  }
}

}  // namespace

support::Result<std::vector<GateRoute>> flattenGate(const json::Value& gate) {
  if (!gate.IsObject()) return support::Fail("gate is not an object");
  std::vector<GateRoute> routes;
  // The chain is iterated, not recursed; its length is bounded by the
  // document's nesting limit.
  json::Value route = gate;
  for (;;) {
    GateRoute flat{"", std::string(stringValue(route, "next")),
                   std::string(stringValue(route, "end"))};
    // A null "if" counts as a missing one, since presentValue drops nulls.
    const std::optional<json::Value> condition = presentValue(route, "if");
    if (!condition) {
      routes.push_back(std::move(flat));
      break;
    }
    support::Result<std::string> text = conditionSource(*condition);
    if (!text) return support::Fail(text.error());
    flat.condition = std::move(*text);
    routes.push_back(std::move(flat));
    const std::optional<json::Value> next = presentValue(route, "else");
    // A chain may stop after a conditional route; the block then has no "@else:".
    if (!next) break;
    if (!next->IsObject()) return support::Fail("gate else branch is not an object");
    route = *next;
  }
  return routes;
}

void writeGate(SourceWriter& out, const std::vector<GateRoute>& routes, int indent) {
  out.line(indent, "@gate {");
  for (std::size_t i = 0; i < routes.size(); ++i) {
    const GateRoute& route = routes[i];
    const bool conditional = !route.condition.empty();
    // A lone unconditional route needs no branch line, so its leaf sits one level deep instead of
    // two.
    if (i == 0 && !conditional) {
      writeLeaf(out, route, indent + 1);
      continue;
    }
    if (i == 0) {
      out.line(indent + 1, "@if (", route.condition, "):");
    } else if (conditional) {
      out.line(indent + 1, "@else @if (", route.condition, "):");
    } else {
      out.line(indent + 1, "@else:");
    }
    writeLeaf(out, route, indent + 2);
  }
  out.line(indent, "}");
}

}  // namespace decompiler

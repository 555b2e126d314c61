// The DOT, Mermaid and JSON forms of a story graph. Every label is escaped
// for its format, so titles with quotes, "<", "&", line breaks or any
// script render as written.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "json/writer.h"
#include "outline/graph.h"
#include "support/strings.h"
#include "support/utf8.h"

namespace outline {
namespace {

using support::Cat;

// A control character other than a line break would end a Graphviz or
// Mermaid label early or be refused, so it shows as a space.
bool isOtherControl(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }

// DOT quoted string: quote and backslash escaped, line breaks as "\n" (a
// centred line), and "&" as an entity because Graphviz reads entities in
// labels.
std::string dotQuoted(std::string_view raw) {
  // Escaping goes byte by byte over the sanitized text. Bytes of multi-byte UTF-8 characters are
  // 0x80 or above, match none of the ASCII cases and pass through unchanged.
  const std::string text = support::SanitizeUtf8(raw);
  std::string out = "\"";
  for (const char c : text) {
    // Without the escaped backslash, a title holding a backslash and the letter n would show as a
    // line break.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '&') {
      // A title that contains "&lt;" is written as "&amp;lt;" and so shows as it was typed.
      out += "&amp;";
    } else if (isOtherControl(c)) {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// Mermaid quoted label: Mermaid's entity codes for the characters its
// parser or its HTML labels would read, "<br/>" for line breaks.
std::string mermaidQuoted(std::string_view raw) {
  const std::string text = support::SanitizeUtf8(raw);
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "#quot;";
        break;
      // Mermaid's codes start with "#", so a plain one must be coded too. Each input character is
      // handled once, which leaves the "#" of inserted codes alone.
      case '#':
        out += "#35;";
        break;
      case '<':
        // A title that contains "<br/>" stays visible text; only a real line break produces the
        // tag.
        out += "#lt;";
        break;
      case '>':
        out += "#gt;";
        break;
      case '&':
        out += "#amp;";
        break;
      case '\n':
        out += "<br/>";
        break;
      default:
        out += isOtherControl(c) ? ' ' : c;
    }
  }
  out += '"';
  return out;
}

// The top of the colour scale. It covers every node's visits, so no node's share exceeds 100
// percent; edge counts can raise it as well. Without counts it is 0.
std::int64_t maxVisits(const Graph& graph) {
  std::int64_t most = 0;
  for (const Node& node : graph.nodes) most = std::max(most, node.visits.value_or(0));
  for (const Edge& edge : graph.edges) most = std::max(most, edge.count.value_or(0));
  return most;
}

// From white (rarely reached) to green (reached most often).
std::string shade(std::int64_t count, std::int64_t most) {
  // Guards the division when nothing was counted or reached.
  const int share = most > 0 ? static_cast<int>(count * 100 / most) : 0;
  // Red and blue fade together while green stays full: share 0 gives 255 and "#ffffff", share 50
  // gives 255 - 67 = 188 and "#bcffbc", share 100 gives 120 and "#78ff78".
  const int fade = 255 - share * 135 / 100;
  // Holds "#", six hex digits and the terminating NUL; fade stays within 120 to 255, so each part
  // takes two digits.
  char color[8];
  std::snprintf(color, sizeof color, "#%02x%02x%02x", fade, 255, fade);
  return color;
}

std::string coverageSuffix(const Node& node) {
  // Tested before the count, so a node with zero visits reads "(never reached)" and not "(0
  // times)".
  if (node.neverReached) return "\n(never reached)";
  if (!node.visits) return "";
  return Cat("\n(", *node.visits, *node.visits == 1 ? " time)" : " times)");
}

// These words are the "kind" values of the JSON form, so changing one changes the output that
// readers of it see.
std::string_view nodeKindName(NodeKind kind) {
  switch (kind) {
    case NodeKind::kEpisode:
      return "episode";
    case NodeKind::kEnding:
      return "ending";
    case NodeKind::kMissing:
      return "missing";
    case NodeKind::kChoice:
      return "choice";
    case NodeKind::kOption:
      return "option";
  }
  return "";
}

std::string_view edgeKindName(EdgeKind kind) {
  switch (kind) {
    case EdgeKind::kRoute:
      return "route";
    case EdgeKind::kOtherwise:
      return "else";
    case EdgeKind::kImplicit:
      return "implicit";
    case EdgeKind::kContains:
      return "contains";
  }
  return "";
}

// The shape follows from the kind and the fill from coverage. Nodes without coverage data keep the
// default look of their kind.
std::string dotNodeAttributes(const Node& node, std::int64_t most) {
  std::string attributes = Cat("label=", dotQuoted(node.label + coverageSuffix(node)));
  switch (node.kind) {
    case NodeKind::kEpisode:
      if (node.start) attributes += ", peripheries=2, xlabel=\"start\"";
      break;
    case NodeKind::kEnding:
      attributes += ", shape=oval";
      break;
    case NodeKind::kMissing:
      attributes += ", style=dashed, color=red, fontcolor=red";
      break;
    case NodeKind::kChoice:
      attributes += ", shape=diamond";
      break;
    case NodeKind::kOption:
      attributes += ", shape=note";
      break;
  }
  // Missing nodes already have a style and a colour, which a second style attribute would replace.
  if (node.kind != NodeKind::kMissing) {
    // A counted node that was never reached also has visits, so this test comes first; otherwise
    // it would be shaded plain white.
    if (node.neverReached) {
      attributes += ", style=\"dashed,filled\", color=gray50, fillcolor=\"#f4cccc\"";
    } else if (node.visits) {
      attributes += Cat(", style=filled, fillcolor=\"", shade(*node.visits, most), "\"");
    }
  }
  return attributes;
}

std::string dotEdgeAttributes(const Edge& edge) {
  std::vector<std::string> parts;
  std::string label = edge.label;
  // The count joins an existing label or stands alone: "else" with 3 becomes "else (3)", an empty
  // label becomes "3".
  if (edge.count) label += label.empty() ? Cat(*edge.count) : Cat(" (", *edge.count, ")");
  if (!label.empty()) parts.push_back(Cat("label=", dotQuoted(label)));
  switch (edge.kind) {
    case EdgeKind::kRoute:
    case EdgeKind::kOtherwise:
      break;
    case EdgeKind::kImplicit:
      parts.push_back("style=dotted");
      break;
    case EdgeKind::kContains:
      parts.push_back("color=gray50, arrowhead=none");
      break;
  }
  // A count of zero means the edge was never taken; an edge without a count keeps its normal look.
  if (edge.count && *edge.count == 0) parts.push_back("color=gray60, style=dashed");
  std::string out;
  for (const std::string& part : parts) out += out.empty() ? part : Cat(", ", part);
  // With no attributes the brackets are left out altogether.
  return out.empty() ? "" : Cat(" [", out, "]");
}

// Choices and options sit with their episode: an episode's node is followed
// by the nodes that belong to it.
bool belongsToEpisode(const Node& node) {
  return node.kind == NodeKind::kChoice || node.kind == NodeKind::kOption;
}

// False for a graph built at the episode level and for a story without choices; both are then
// drawn flat, with no boxes around episodes.
bool hasChoiceLevel(const Graph& graph) {
  return std::any_of(graph.nodes.begin(), graph.nodes.end(), belongsToEpisode);
}

}  // namespace

// Writes nodes in one pass, opening a box at each episode and closing it when the next node
// belongs elsewhere. This depends on choices and options directly following their episode in the
// node list.
std::string GraphDot(const Graph& graph) {
  const std::int64_t most = maxVisits(graph);
  const bool clusters = hasChoiceLevel(graph);
  std::string out = "digraph story {\n  node [shape=box];\n";
  std::size_t cluster = 0;
  bool inCluster = false;
  for (const Node& node : graph.nodes) {
    // The first ending or missing node closes the last episode's box; clearing the flag keeps
    // later ones from closing it again.
    if (clusters && node.kind != NodeKind::kEpisode && !belongsToEpisode(node) && inCluster) {
      out += "  }\n";
      inCluster = false;
    }
    if (clusters && node.kind == NodeKind::kEpisode) {
      if (inCluster) out += "  }\n";
      // Graphviz draws a box only for subgraphs whose name starts with "cluster". A running number
      // makes the name unique, and the episode id appears just as the label.
      out += Cat("  subgraph \"cluster_", cluster++, "\" {\n    label=", dotQuoted(node.episodeId),
                 ";\n");
      inCluster = true;
    }
    out += Cat(inCluster ? "    " : "  ", dotQuoted(node.id), " [", dotNodeAttributes(node, most),
               "];\n");
  }
  // Needed when no ending or missing node came after the last episode.
  if (inCluster) out += "  }\n";
  // Edges come after all boxes are closed, because in DOT a node named inside a subgraph becomes a
  // member of it.
  for (const Edge& edge : graph.edges) {
    out +=
        Cat("  ", dotQuoted(edge.from), " -> ", dotQuoted(edge.to), dotEdgeAttributes(edge), ";\n");
  }
  out += "}\n";
  return out;
}

std::string GraphMermaid(const Graph& graph) {
  // Mermaid ids must be plain words, so nodes are numbered in order.
  std::map<std::string, std::string> ids;
  // The name is built before the insertion, so the first node gets "n0" and the next "n1".
  for (const Node& node : graph.nodes) ids.emplace(node.id, Cat("n", ids.size()));
  const bool subgraphs = hasChoiceLevel(graph);
  std::string out = "flowchart TD\n";
  std::size_t subgraph = 0;
  bool inSubgraph = false;
  std::vector<std::string> startNodes, missingNodes, unreachedNodes;
  for (const Node& node : graph.nodes) {
    const bool member = node.kind == NodeKind::kEpisode || belongsToEpisode(node);
    // An episode ends the box of the one before it, and an ending or missing node ends the last
    // one. Choices and options leave it open.
    if (inSubgraph && (node.kind == NodeKind::kEpisode || !member)) {
      out += "  end\n";
      inSubgraph = false;
    }
    if (subgraphs && node.kind == NodeKind::kEpisode) {
      out += Cat("  subgraph s", subgraph++, " [", mermaidQuoted(node.episodeId), "]\n");
      inSubgraph = true;
    }
    // Each node id was entered above, so this lookup finds it and adds nothing.
    const std::string& id = ids[node.id];
    const std::string label = mermaidQuoted(node.label + coverageSuffix(node));
    out += inSubgraph ? "    " : "  ";
    // The brackets around the quoted label select the shape: a rectangle, a rounded pill, a
    // rhombus for choices and a slanted box for options.
    switch (node.kind) {
      case NodeKind::kEpisode:
      case NodeKind::kMissing:
        out += Cat(id, "[", label, "]\n");
        break;
      case NodeKind::kEnding:
        out += Cat(id, "([", label, "])\n");
        break;
      case NodeKind::kChoice:
        out += Cat(id, "{", label, "}\n");
        break;
      case NodeKind::kOption:
        out += Cat(id, "[/", label, "/]\n");
        break;
    }
    if (node.start) startNodes.push_back(id);
    if (node.kind == NodeKind::kMissing) missingNodes.push_back(id);
    // Missing nodes have a class of their own and stay out of this one.
    if (node.neverReached && node.kind != NodeKind::kMissing) {
      unreachedNodes.push_back(id);
    }
  }
  if (inSubgraph) out += "  end\n";
  for (const Edge& edge : graph.edges) {
    std::string label = edge.label;
    if (edge.count) label += label.empty() ? Cat(*edge.count) : Cat(" (", *edge.count, ")");
    const char* arrow = edge.kind == EdgeKind::kImplicit   ? "-.->"
                        : edge.kind == EdgeKind::kContains ? "---"
                                                           : "-->";
    // Both ends must be ids of nodes in the graph; an unknown id would be inserted here with an
    // empty name and leave the line without an end.
    out += Cat("  ", ids[edge.from], " ", arrow);
    if (!label.empty()) out += Cat("|", mermaidQuoted(label), "|");
    out += Cat(" ", ids[edge.to], "\n");
  }
  // Writes a class definition and the statement that assigns it, such as "class n0,n2 unreached".
  // An empty list writes neither, since a class statement needs at least one node.
  auto classLine = [&](std::string_view name, std::string_view style,
                       const std::vector<std::string>& members) {
    if (members.empty()) return;
    out += Cat("  classDef ", name, " ", style, "\n  class ");
    for (std::size_t i = 0; i < members.size(); ++i) out += Cat(i ? "," : "", members[i]);
    out += Cat(" ", name, "\n");
  };
  // A start node can also be unreached and then has both classes; this one sets only the border
  // width, so the other's fill still shows.
  classLine("start", "stroke-width:4px", startNodes);
  classLine("missing", "stroke:#d00,stroke-dasharray:5 5,color:#d00", missingNodes);
  classLine("unreached", "fill:#f4cccc,stroke-dasharray:3 3", unreachedNodes);
  return out;
}

// Uses the graph's own string ids, so edges can be matched to nodes directly. Labels go out
// without the coverage suffix, as coverage has its own keys, and values that do not apply are left
// out rather than written as null.
std::string GraphJson(const Graph& graph) {
  json::Writer out;
  out.BeginObject();
  out.Key("nodes");
  out.BeginArray();
  for (const Node& node : graph.nodes) {
    out.BeginObject();
    out.Key("id");
    out.String(node.id);
    out.Key("kind");
    out.String(nodeKindName(node.kind));
    out.Key("label");
    out.String(node.label);
    if (!node.episodeId.empty()) {
      out.Key("episode_id");
      out.String(node.episodeId);
    }
    // Written for each episode, even with an empty title or a false start flag.
    if (node.kind == NodeKind::kEpisode) {
      out.Key("title");
      out.String(node.title);
      out.Key("start");
      out.Bool(node.start);
    }
    if (!node.endType.empty()) {
      out.Key("end_type");
      out.String(node.endType);
    }
    if (!node.stepId.empty()) {
      out.Key("step_id");
      out.String(node.stepId);
    }
    // Reads through the pointer into the story, which must still be alive here.
    if (node.option) {
      out.Key("option_id");
      out.String(node.option->id);
      out.Key("mode");
      out.String(node.option->mode);
      out.Key("text");
      out.String(node.option->text);
      if (node.option->check) {
        out.Key("attr");
        out.String(node.option->check->attribute);
        out.Key("dc");
        // The difficulty is written as a JSON string, not as a number.
        out.String(node.option->check->dc);
      }
    }
    if (node.visits) {
      out.Key("visits");
      out.Int(*node.visits);
    }
    // Depends on the graph and not on the node, so with coverage a false value is written out too,
    // while "visits" appears only where a count exists.
    if (graph.withCoverage) {
      out.Key("never_reached");
      out.Bool(node.neverReached);
    }
    out.EndObject();
  }
  out.EndArray();
  out.Key("edges");
  out.BeginArray();
  for (const Edge& edge : graph.edges) {
    out.BeginObject();
    out.Key("from");
    out.String(edge.from);
    out.Key("to");
    out.String(edge.to);
    out.Key("kind");
    out.String(edgeKindName(edge.kind));
    out.Key("label");
    out.String(edge.label);
    // Absent without coverage and on the edge from an episode to its choice, which has no count; a
    // present 0 means never taken.
    if (edge.count) {
      out.Key("count");
      out.Int(*edge.count);
    }
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
  std::string text = out.Take();
  text += '\n';
  return text;
}

}  // namespace outline

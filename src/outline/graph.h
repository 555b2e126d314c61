// `dsc graph`: the shape of a story as nodes and edges, and its DOT,
// Mermaid and JSON forms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "outline/story.h"

namespace outline {

enum class Level { kEpisodes, kChoices };

enum class NodeKind { kEpisode, kEnding, kMissing, kChoice, kOption };

enum class EdgeKind {
  kRoute,      // a gate route with a condition, or the only route
  kOtherwise,  // the route taken when the conditions before it failed
  kImplicit,   // no route applied: the story ends as "complete"
  kContains,   // an episode holds a choice, a choice an option
};

struct Node {
  std::string id;  // unique: "episode:ID", "end:TYPE", "missing:ID", ...
  NodeKind kind = NodeKind::kEpisode;
  std::string label;
  std::string episodeId;           // the episode it is or belongs to; the target for kMissing
  std::string title;               // episodes
  std::string endType;             // endings
  std::string stepId;              // choices and options
  const Option* option = nullptr;  // options; points into the story
  bool start = false;
  std::optional<std::int64_t> visits;  // with counted coverage
  bool neverReached = false;           // with coverage
};

struct Edge {
  std::string from;
  std::string to;
  EdgeKind kind = EdgeKind::kRoute;
  std::string label;                  // the condition, "else", or empty
  std::optional<std::int64_t> count;  // with coverage
};

// What an explorer saw of the story. A random-mode report counts how often
// runs reached each part (a part it does not list was never reached); an
// exhaustive report only says which parts no path reaches.
struct Coverage {
  bool counted = false;
  std::map<std::string, std::int64_t> episodeVisits;
  std::map<std::pair<std::string, std::string>, std::int64_t> transitions;  // from, to
  std::map<std::pair<std::string, std::string>, std::int64_t> endings;      // episode, end type
  std::map<std::pair<std::string, std::string>, std::int64_t> options;      // episode, option id
  // Uncounted reports: what no path reached.
  std::set<std::string> unreachedEpisodes;
  std::set<std::pair<std::string, std::string>> unreachedOptions;  // episode, option id
};

struct Graph {
  std::vector<Node> nodes;  // episodes in story order, each followed by its choices
  std::vector<Edge> edges;
  bool withCoverage = false;
};

// The story must outlive the graph (option nodes point into it).
Graph BuildGraph(const Story& story, Level level, const Coverage* coverage);

std::string GraphDot(const Graph& graph);
std::string GraphMermaid(const Graph& graph);
std::string GraphJson(const Graph& graph);

}  // namespace outline

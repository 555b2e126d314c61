/*
 * Builds the node and edge lists of a story graph in two passes over the episodes. The first adds
 * each episode and, at the choice level, its choices and options right behind it; the second adds
 * the route edges and creates ending and missing nodes as routes first lead to them. Nodes and
 * edges are tied together by prefixed string ids, so both passes must form an id the same way.
 * Coverage is optional, and its counted flag selects between visit numbers and plain unreached
 * marks.
 */
#include "outline/graph.h"

#include <set>
#include <string_view>
#include <unordered_set>

#include "support/strings.h"

namespace outline {
namespace {

using support::Cat;

std::string episodeNode(std::string_view id) { return Cat("episode:", id); }

// The maps are read through find, so a pair the report does not list yields 0 and adds no entry.
std::int64_t countOf(const std::map<std::pair<std::string, std::string>, std::int64_t>& counts,
                     const std::string& first, const std::string& second) {
  auto found = counts.find({first, second});
  return found == counts.end() ? 0 : found->second;
}

Node makeNode(std::string id, NodeKind kind, std::string label) {
  Node node;
  node.id = std::move(id);
  node.kind = kind;
  node.label = std::move(label);
  return node;
}

class GraphBuilder {
 public:
  GraphBuilder(const Story& story, const Coverage* coverage) : story_(story), coverage_(coverage) {
    graph_.withCoverage = coverage != nullptr;
    // The set holds views into the story's strings, so the story must stay alive and unchanged
    // while the builder runs.
    for (const Episode& episode : story.episodes) ids_.insert(episode.id);
  }

  // Build may run once per builder, since it moves the graph out at the end.
  Graph Build(Level level) {
    for (std::size_t i = 0; i < story_.episodes.size(); ++i) {
      addEpisode(story_.episodes[i], i == story_.start, level);
    }
    // Endings and missing targets follow the episodes, in the order first met.
    for (const Episode& episode : story_.episodes) addRoutes(episode);
    return std::move(graph_);
  }

 private:
  void addEpisode(const Episode& episode, bool start, Level level) {
    Node node =
        makeNode(episodeNode(episode.id), NodeKind::kEpisode, Cat(episode.id, "\n", episode.title));
    node.episodeId = episode.id;
    node.title = episode.title;
    node.start = start;
    if (coverage_ && coverage_->counted) {
      auto found = coverage_->episodeVisits.find(episode.id);
      node.visits = found == coverage_->episodeVisits.end() ? 0 : found->second;
      // With counts, never reached means exactly zero visits; without them, visits stays unset and
      // only the mark is given.
      node.neverReached = *node.visits == 0;
    } else if (coverage_) {
      node.neverReached = coverage_->unreachedEpisodes.contains(episode.id);
    }
    graph_.nodes.push_back(std::move(node));
    if (level == Level::kChoices) addChoices(episode);
  }

  void addChoices(const Episode& episode) {
    for (const Choice& choice : episode.choices) {
      // The episode id is part of the key because step ids may repeat: step "s1" in episodes "a"
      // and "b" gives "choice:a:s1" and "choice:b:s1".
      const std::string choiceId = Cat("choice:", episode.id, ":", choice.stepId);
      Node node = makeNode(choiceId, NodeKind::kChoice, Cat("choice ", choice.stepId));
      node.episodeId = episode.id;
      node.stepId = choice.stepId;
      graph_.nodes.push_back(std::move(node));
      graph_.edges.push_back({episodeNode(episode.id), choiceId, EdgeKind::kContains, "", {}});
      for (const Option& option : choice.options) {
        const std::string optionId = Cat("option:", episode.id, ":", choice.stepId, ":", option.id);
        std::string label = Cat(option.id, ": ", option.text);
        if (option.check) {
          // An option with a check gets a second label line, its mode followed by the attribute
          // and "DC" with the difficulty text.
          label += Cat("\n", option.mode, " ", option.check->attribute, " DC ", option.check->dc);
        }
        Node optionNode = makeNode(optionId, NodeKind::kOption, std::move(label));
        optionNode.episodeId = episode.id;
        optionNode.stepId = choice.stepId;
        optionNode.option = &option;
        // Stays empty without counted coverage, so neither the option node nor its edge shows a
        // number then.
        std::optional<std::int64_t> taken;
        if (coverage_ && coverage_->counted) {
          taken = countOf(coverage_->options, episode.id, option.id);
          optionNode.neverReached = *taken == 0;
        } else if (coverage_) {
          optionNode.neverReached = coverage_->unreachedOptions.contains({episode.id, option.id});
        }
        optionNode.visits = taken;
        graph_.nodes.push_back(std::move(optionNode));
        // An option hangs from a single choice, so the edge into it carries the option's own
        // count.
        graph_.edges.push_back({choiceId, optionId, EdgeKind::kContains, "", taken});
      }
    }
  }

  void addRoutes(const Episode& episode) {
    for (const Route& route : episode.routes) {
      std::string target;
      std::optional<std::int64_t> count;
      if (!route.next.empty()) {
        target = episodeNode(route.next);
        // A route to an id the story lacks is redirected to a placeholder node, which keeps the
        // edge from pointing at nothing.
        if (!ids_.contains(route.next)) target = addMissing(route.next);
        if (coverage_ && coverage_->counted) {
          count = countOf(coverage_->transitions, episode.id, route.next);
        }
      } else {
        target = addEnding(route.endType);
        if (coverage_) count = countOf(coverage_->endings, episode.id, route.endType);
      }
      EdgeKind kind = EdgeKind::kRoute;
      std::string label = route.condition;
      // Implicit routes are sorted out first and their condition is not shown. Among the others,
      // "else" needs an empty condition: an otherwise route that has the condition "x > 1" stays
      // an ordinary route labelled "x > 1".
      if (route.implicit) {
        kind = EdgeKind::kImplicit;
        label = route.otherwise ? "else" : "";
      } else if (route.otherwise && route.condition.empty()) {
        kind = EdgeKind::kOtherwise;
        label = "else";
      }
      graph_.edges.push_back({episodeNode(episode.id), target, kind, std::move(label), count});
    }
  }

  std::string addMissing(const std::string& id) {
    std::string node = Cat("missing:", id);
    // The insert succeeds only the first time, so several routes to one target share a node.
    // Endings use the same set; the prefixes keep "missing:complete" and "end:complete" apart.
    if (seen_.insert(node).second) {
      Node missing = makeNode(node, NodeKind::kMissing, Cat(id, "\n(missing)"));
      missing.episodeId = id;
      graph_.nodes.push_back(std::move(missing));
    }
    return node;
  }

  std::string addEnding(const std::string& type) {
    std::string node = Cat("end:", type);
    if (seen_.insert(node).second) {
      Node ending = makeNode(node, NodeKind::kEnding, type);
      ending.endType = type;
      if (coverage_) {
        std::int64_t total = 0;
        // The map is ordered by episode first, so one end type is scattered over it and the whole
        // map is scanned. Counts of 2 from one episode and 3 from another give the shared ending 5
        // visits.
        for (const auto& [key, count] : coverage_->endings) {
          if (key.second == type) total += count;
        }
        ending.visits = total;
        ending.neverReached = total == 0;
      }
      graph_.nodes.push_back(std::move(ending));
    }
    return node;
  }

  const Story& story_;
  const Coverage* coverage_;
  Graph graph_;
  std::set<std::string> seen_;
  std::unordered_set<std::string_view> ids_;  // the story's episode ids
};

}  // namespace

Graph BuildGraph(const Story& story, Level level, const Coverage* coverage) {
  return GraphBuilder(story, coverage).Build(level);
}

}  // namespace outline

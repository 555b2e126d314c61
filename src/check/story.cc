/*
 * Checks how the episodes of a story fit together: repeated ids, gates to unknown episodes,
 * episodes that no gate reaches, loops that never wait, and conditions on options that other
 * episodes own. The EpisodeChecker constructor collects the documents that define an episode and
 * indexes them by id and option; the five checks in Run then read these indexes and append to the
 * list of the document concerned. Gates name ids, and an id leads to its first definition, a rule
 * that the graph checks share through first_.
 */
#include "check/story.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "check/similar.h"
#include "support/quote.h"
#include "support/strings.h"

namespace check {
namespace {

using support::Cat;
using support::Quote;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// "a", "b" and "c"
std::string quotedList(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += Quote(names[i]);
  }
  return out;
}

// facts points into the results passed to the constructor, so those must stay in place while the
// checker lives.
struct Episode {
  std::size_t document;
  const EpisodeFacts* facts;
};

class EpisodeChecker {
 public:
  EpisodeChecker(std::span<const Document> documents, std::span<const DocumentResult> results,
                 std::vector<std::vector<Diagnostic>>& found)
      : documents_(documents), found_(found) {
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i].Facts.Episode) episodes_.push_back(Episode{i, &*results[i].Facts.Episode});
    }
    for (std::size_t e = 0; e < episodes_.size(); ++e) {
      // try_emplace leaves an existing entry alone, so the first definition keeps the id and ids_
      // gets it once.
      auto [place, added] = first_.try_emplace(episodes_[e].facts->Id, e);
      if (added) ids_.push_back(episodes_[e].facts->Id);
      for (const std::string& option : episodes_[e].facts->OptionIds) {
        std::vector<std::string>& owners = optionOwners_[option];
        // Keeps an option that occurs twice in one episode from listing its owner twice.
        if (owners.empty() || owners.back() != episodes_[e].facts->Id) {
          owners.push_back(episodes_[e].facts->Id);
        }
      }
    }
  }

  void Run() {
    duplicates();
    targets();
    // With one episode there is nothing to reach but the start, and with none the start index
    // would point past the list.
    if (episodes_.size() > 1) unreachable();
    silentLoops();
    otherEpisodeChoices();
  }

 private:
  void add(std::size_t document, ast::Span at, Severity severity, std::string code,
           std::string message, std::optional<std::string> suggestion = std::nullopt) {
    found_[document].push_back(Diagnostic{documents_[document].Name, at, severity, std::move(code),
                                          std::move(message), std::move(suggestion)});
  }

  std::string placeOf(const Episode& episode) const {
    return Cat(documents_[episode.document].Name, ":", episode.facts->At.Line, ":",
               episode.facts->At.Col);
  }

  // The episode index a gate target leads to, or kNone.
  std::size_t targetOf(const std::string& id) const {
    const auto found = first_.find(id);
    return found == first_.end() ? kNone : found->second;
  }

  void duplicates() {
    std::map<std::string, std::vector<std::size_t>> places;
    for (std::size_t e = 0; e < episodes_.size(); ++e) places[episodes_[e].facts->Id].push_back(e);
    for (std::size_t e = 0; e < episodes_.size(); ++e) {
      const std::vector<std::size_t>& same = places[episodes_[e].facts->Id];
      if (same.size() < 2) continue;
      // The first other place, and how many more: naming every place in
      // every finding would grow with the square of the copies.
      const std::size_t other = same.front() == e ? same[1] : same.front();
      std::string others = placeOf(episodes_[other]);
      // Of four copies, the first names the second and the other three name the first, each
      // followed by " and 2 more places".
      if (same.size() > 2) others += Cat(" and ", same.size() - 2, " more places");
      add(episodes_[e].document, episodes_[e].facts->At, Severity::kError, "DUPLICATE_EPISODE",
          Cat("episode ", Quote(episodes_[e].facts->Id), " is also defined at ", others));
    }
  }

  void targets() {
    for (const Episode& episode : episodes_) {
      for (const GateTarget& target : episode.facts->Targets) {
        // Targets are checked whether or not the gate can take them; only successors looks at
        // Taken.
        if (targetOf(target.Target) != kNone) continue;
        // A gate back to its own episode is seldom what a slip meant.
        std::vector<std::string> others;
        for (const std::string& id : ids_) {
          if (id != episode.facts->Id) others.push_back(id);
        }
        const std::optional<std::string> meant = ClosestName(target.Target, others);
        std::string message = Cat("@next ", Quote(target.Target), " names no episode of the story");
        if (meant) message += Cat("; did you mean ", Quote(*meant), "?");
        add(episode.document, target.At, Severity::kWarning, "MISSING_TARGET", std::move(message),
            meant ? std::optional<std::string>(Cat("@next ", *meant)) : std::nullopt);
      }
    }
  }

  // Every target a gate can take, with every condition taken as true.
  std::vector<std::size_t> successors(std::size_t e) const {
    std::vector<std::size_t> next;
    for (const GateTarget& target : episodes_[e].facts->Targets) {
      if (!target.Taken) continue;
      if (const std::size_t to = targetOf(target.Target); to != kNone) next.push_back(to);
    }
    return next;
  }

  void unreachable() {
    // The player starts at the lowest seq; the first such episode wins a tie.
    std::size_t start = 0;
    // Seqs 3, 1, 1 give start = 1: the strict comparison keeps the earlier of equals.
    for (std::size_t e = 1; e < episodes_.size(); ++e) {
      if (episodes_[e].facts->Seq < episodes_[start].facts->Seq) start = e;
    }
    std::vector<bool> reached(episodes_.size(), false);
    std::vector<std::size_t> work{start};
    reached[start] = true;
    while (!work.empty()) {
      const std::size_t e = work.back();
      work.pop_back();
      for (const std::size_t to : successors(e)) {
        // An episode is marked when it is pushed, so it enters work at most once and the walk ends
        // even where gates form a loop.
        if (!reached[to]) {
          reached[to] = true;
          work.push_back(to);
        }
      }
    }
    for (std::size_t e = 0; e < episodes_.size(); ++e) {
      // A repeated id is reached wherever its first definition is.
      if (reached[targetOf(episodes_[e].facts->Id)]) continue;
      add(episodes_[e].document, episodes_[e].facts->At, Severity::kWarning, "UNREACHABLE_EPISODE",
          Cat("episode ", Quote(episodes_[e].facts->Id), " is not reached from the start episode ",
              Quote(episodes_[start].facts->Id), ": no gate leads to it"));
    }
  }

  // Strongly connected components of the gates between episodes that never
  // wait (Tarjan's algorithm with its own stack, as a story may hold many
  // episodes).
  void silentLoops() {
    const std::size_t count = episodes_.size();
    // Gates lead to first definitions, so a repeated copy can never be part of a loop and is left
    // out. Dropping the episodes that wait cuts every loop that passes through one.
    auto silent = [&](std::size_t e) {
      return !episodes_[e].facts->Waits && first_.at(episodes_[e].facts->Id) == e;
    };
    std::vector<std::vector<std::size_t>> edges(count);
    for (std::size_t e = 0; e < count; ++e) {
      if (!silent(e)) continue;
      for (const std::size_t to : successors(e)) {
        if (silent(to)) edges[e].push_back(to);
      }
    }
    // index is the order of discovery, with kNone for not yet visited; low is the smallest index
    // known to be reachable within the nodes still on the stack.
    std::vector<std::size_t> index(count, kNone), low(count, 0);
    std::vector<bool> on_stack(count, false);
    std::vector<std::size_t> stack;
    std::size_t next_index = 0;
    // Stands for one level of recursion: the node and the next of its edges to follow.
    struct Frame {
      std::size_t node;
      std::size_t edge;
    };
    for (std::size_t root = 0; root < count; ++root) {
      if (!silent(root) || index[root] != kNone) continue;
      std::vector<Frame> calls{{root, 0}};
      index[root] = low[root] = next_index++;
      stack.push_back(root);
      on_stack[root] = true;
      while (!calls.empty()) {
        Frame& frame = calls.back();
        // node is copied out because the push_back and pop_back on calls below can leave the
        // reference frame dangling. The edge counter is advanced before the push for the same
        // reason.
        const std::size_t node = frame.node;
        if (frame.edge < edges[node].size()) {
          const std::size_t to = edges[node][frame.edge++];
          if (index[to] == kNone) {
            index[to] = low[to] = next_index++;
            stack.push_back(to);
            on_stack[to] = true;
            calls.push_back(Frame{to, 0});
          } else if (on_stack[to]) {
            // An edge into a component that is already closed must not lower low, or this node
            // would miss being the root of its own component.
            low[node] = std::min(low[node], index[to]);
          }
          continue;
        }
        calls.pop_back();
        // Does what a return from recursion would do: hands the child's low to its parent.
        if (!calls.empty()) low[calls.back().node] = std::min(low[calls.back().node], low[node]);
        // Not the root of its component, so it stays on the stack for an ancestor to collect. With
        // gates from A to B and from B to A, B has index 1 and low 0 and waits; A has 0 and 0 and
        // takes both off.
        if (low[node] != index[node]) continue;
        std::vector<std::size_t> component;
        while (true) {
          const std::size_t member = stack.back();
          stack.pop_back();
          on_stack[member] = false;
          component.push_back(member);
          if (member == node) break;
        }
        // A component of one node is a loop only if the episode has a gate to itself.
        const bool loops = component.size() > 1 || std::find(edges[node].begin(), edges[node].end(),
                                                             node) != edges[node].end();
        if (loops) reportLoop(std::move(component));
      }
    }
  }

  void reportLoop(std::vector<std::size_t> component) {
    // The stack yields members in reverse order of discovery; sorting the indexes restores story
    // order for the names and the findings.
    std::sort(component.begin(), component.end());
    std::vector<std::string> names;
    for (const std::size_t e : component) names.push_back(episodes_[e].facts->Id);
    for (const std::size_t e : component) {
      add(episodes_[e].document, episodes_[e].facts->At, Severity::kWarning, "SILENT_LOOP",
          Cat("episode ", Quote(episodes_[e].facts->Id), " is on a loop of gates through ",
              quotedList(names),
              " with no step that waits for the reader (pause, choice, trick, cg or minigame); "
              "the player can stop it only by its walk bound"));
    }
  }

  void otherEpisodeChoices() {
    for (const Episode& episode : episodes_) {
      const std::vector<std::string>& own = episode.facts->OptionIds;
      for (const ChoiceRead& read : episode.facts->ChoiceReads) {
        // binary_search needs OptionIds in ascending order, which the facts must provide.
        if (std::binary_search(own.begin(), own.end(), read.Option)) continue;
        const auto owners = optionOwners_.find(read.Option);
        // An option that no episode has is passed over: this finding is only about options that
        // exist elsewhere.
        if (owners == optionOwners_.end()) continue;
        add(episode.document, read.At, Severity::kWarning, "OTHER_EPISODE_CHOICE",
            Cat("condition reads option ", Quote(read.Option), ", which exists only in episode",
                owners->second.size() > 1 ? "s " : " ", quotedList(owners->second),
                "; choice results are cleared whenever an episode begins, so it is never true "
                "here"));
      }
    }
  }

  std::span<const Document> documents_;
  std::vector<std::vector<Diagnostic>>& found_;
  std::vector<Episode> episodes_;                                 // in story order
  std::map<std::string, std::size_t> first_;                      // id to its first episode
  std::vector<std::string> ids_;                                  // distinct ids in story order
  std::map<std::string, std::vector<std::string>> optionOwners_;  // option id to episode ids
};

}  // namespace

// found needs one list for each document before the call. Findings are appended check by check, so
// a list need not be in order of position.
void CheckEpisodes(std::span<const Document> documents, std::span<const DocumentResult> results,
                   std::vector<std::vector<Diagnostic>>& found) {
  EpisodeChecker(documents, results, found).Run();
}

}  // namespace check

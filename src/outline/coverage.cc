/*
 * Turns an explorer's JSON report into the Coverage that a graph is annotated with. The root's
 * keys choose between two readings: with "visits" the counters are summed, without it the sets of
 * unreached episodes and options are filled. A report that does not parse, or whose root is not an
 * object, gives an error.
 */
#include "outline/coverage.h"

#include "decompiler/values.h"
#include "json/reader.h"

namespace outline {
namespace {

using decompiler::numberOrZero;
using decompiler::stringValue;

// Calls add for each object element of the array under key.
template <class Add>
void eachEntry(const json::Value& object, std::string_view key, Add add) {
  const json::Value list = object.Find(key).value_or(json::Value());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].IsObject()) add(list[i]);
  }
}

std::string text(const json::Value& object, std::string_view key) {
  return std::string(stringValue(object, key));
}

void readCounts(const json::Value& root, Coverage& coverage) {
  coverage.counted = true;
  eachEntry(root, "visits", [&](const json::Value& entry) {
    // Entries with the same key add up: counts 2 and 3 for one episode give 5. The same holds for
    // transitions, options and endings.
    coverage.episodeVisits[text(entry, "episode_id")] += numberOrZero(entry, "count");
  });
  eachEntry(root, "transitions", [&](const json::Value& entry) {
    coverage.transitions[{text(entry, "from"), text(entry, "to")}] += numberOrZero(entry, "count");
  });
  eachEntry(root, "choices", [&](const json::Value& entry) {
    coverage.options[{text(entry, "episode_id"), text(entry, "option_id")}] +=
        numberOrZero(entry, "count");
  });
}

void readUnreached(const json::Value& root, Coverage& coverage) {
  const std::optional<json::Value> exhausted = root.Find("exhausted");
  // Only an explicit false stops here; a missing or non-boolean "exhausted" is read on.
  if (exhausted && exhausted->IsBool() && !exhausted->AsBool()) return;
  eachEntry(root, "unreached", [&](const json::Value& entry) {
    if (stringValue(entry, "kind") == "option") {
      coverage.unreachedOptions.insert({text(entry, "episode_id"), text(entry, "option_id")});
    }
  });
  const json::Value counts = root.Find("coverage").value_or(json::Value());
  eachEntry(counts, "episodes", [&](const json::Value& entry) {
    // An episode without steps also has zero steps reached, so the total is tested first to keep
    // it out of the unreached set.
    if (numberOrZero(entry, "steps_total") > 0 && numberOrZero(entry, "steps_reached") == 0) {
      coverage.unreachedEpisodes.insert(text(entry, "episode_id"));
    }
  });
}

}  // namespace

support::Result<Coverage> ReadCoverage(std::string_view report) {
  auto parsed = json::Document::Parse(report);
  if (!parsed) return support::Fail(parsed.error());
  const json::Value root = (*parsed)->Root();
  if (!root.IsObject()) return support::Fail("report is not a JSON object");
  Coverage coverage;
  // The key's presence decides, not its content: an empty "visits" array still makes a counted
  // report, in which each episode has zero visits.
  if (root.Find("visits")) {
    readCounts(root, coverage);
  } else {
    readUnreached(root, coverage);
  }
  eachEntry(root, "endings", [&](const json::Value& entry) {
    coverage.endings[{text(entry, "episode_id"), text(entry, "end_type")}] +=
        numberOrZero(entry, "count");
  });
  return coverage;
}

}  // namespace outline

// The report as JSON and as a short text summary.
#include <cstdio>

#include "explore/explore.h"
#include "json/writer.h"
#include "support/strings.h"

namespace explore {
namespace {

using support::Cat;

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a Mode is added. A value that matches no case falls through to "random".
std::string_view ModeName(Mode mode) {
  switch (mode) {
    case Mode::kRandom:
      return "random";
    case Mode::kExhaustive:
      return "exhaustive";
  }
  return "random";
}

std::string_view PolicyName(Policy policy) {
  switch (policy) {
    case Policy::kUniform:
      return "uniform";
    case Policy::kLeastUsed:
      return "least-used";
  }
  return "uniform";
}

// A real with a fixed number of decimals (the writer itself writes integers).
std::string Fixed(double value, int decimals) {
  // snprintf writes at most 63 characters and the terminator, so a very long number is cut short
  // instead of overrunning the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Writes its keys into whatever object the caller has open and opens none itself, which lets the
// overall total and each episode carry the same four keys.
void WriteCounts(json::Writer& writer, const Counts& counts) {
  writer.Key("steps_total");
  writer.Int(counts.stepsTotal);
  writer.Key("steps_reached");
  writer.Int(counts.stepsReached);
  writer.Key("options_total");
  writer.Int(counts.optionsTotal);
  writer.Key("options_taken");
  writer.Int(counts.optionsTaken);
}

// Also needs an object already open. Both keys are written in every case: without a reproduction,
// "seed" is null and "responses" is an empty array, so a reader need not test whether they exist.
void WriteReproduction(json::Writer& writer, const std::optional<Reproduction>& reproduction) {
  writer.Key("seed");
  if (reproduction && reproduction->seed) {
    writer.Int(*reproduction->seed);
  } else {
    writer.Null();
  }
  writer.Key("responses");
  writer.BeginArray();
  if (reproduction) {
    for (const std::string& response : reproduction->responses) writer.String(response);
  }
  writer.EndArray();
}

// A fraction of the runs, not a percentage: 1 of 3 runs gives "0.3333". Zero runs give "0.0000",
// since 0/0 would print as a NaN, which JSON has no number for.
std::string Share(std::int64_t count, std::int64_t runs) {
  return Fixed(runs > 0 ? static_cast<double>(count) / static_cast<double>(runs) : 0.0, 4);
}

}  // namespace

namespace {

// Holds views only, so the key text must outlive the call; string literals do.
struct PathKeys {
  std::string_view first;
  std::string_view second;  // empty: the count has one key
};

void WritePathCounts(json::Writer& writer, std::string_view key, PathKeys keys,
                     const std::vector<PathCount>& counts) {
  writer.Key(key);
  writer.BeginArray();
  for (const PathCount& entry : counts) {
    writer.BeginObject();
    writer.Key(keys.first);
    writer.String(entry.first);
    if (!keys.second.empty()) {
      writer.Key(keys.second);
      writer.String(entry.second);
    }
    writer.Key("count");
    writer.Int(entry.count);
    writer.EndObject();
  }
  writer.EndArray();
}

}  // namespace

// Builds the document strictly in output order: each Key is followed by exactly one value, and
// each Begin needs its End before Take hands over the text. Some keys depend on the mode or the
// item kind, so readers must treat those as optional.
std::string ReportJSON(const Report& report, const Options& options) {
  json::Writer writer;
  writer.BeginObject();
  writer.Key("mode");
  writer.String(ModeName(report.mode));
  writer.Key("exhausted");
  writer.Bool(report.exhausted);
  writer.Key("runs");
  writer.Int(report.runs);
  writer.Key("states");
  writer.Int(report.states);
  writer.Key("seconds");
  writer.NumberText(Fixed(report.seconds, 3));
  writer.Key("seed");
  // The seed the options gave for the whole search, written in both modes; the "seed" inside an
  // ending or finding belongs to that entry's reproduction.
  writer.Int(options.seed);
  if (report.mode == Mode::kRandom) {
    writer.Key("policy");
    writer.String(PolicyName(options.policy));
  }

  writer.Key("coverage");
  writer.BeginObject();
  // The totals go straight into the "coverage" object, beside the "episodes" array that repeats
  // them per episode.
  WriteCounts(writer, report.total);
  writer.Key("episodes");
  writer.BeginArray();
  for (const EpisodeCoverage& episode : report.episodes) {
    writer.BeginObject();
    writer.Key("episode_id");
    writer.String(episode.episodeID);
    WriteCounts(writer, episode.counts);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();

  writer.Key("unreached");
  writer.BeginArray();
  for (const Unreached& item : report.unreached) {
    writer.BeginObject();
    writer.Key("episode_id");
    writer.String(item.episodeID);
    writer.Key("step_id");
    writer.String(item.stepID);
    writer.Key("kind");
    writer.String(ItemKindName(item.kind));
    // Other kinds get no "option_id" key at all, rather than an empty one.
    if (item.kind == ItemKind::kOption) {
      writer.Key("option_id");
      writer.String(item.optionID);
    }
    writer.EndObject();
  }
  writer.EndArray();

  writer.Key("endings");
  writer.BeginArray();
  for (const Ending& ending : report.endings) {
    writer.BeginObject();
    writer.Key("episode_id");
    writer.String(ending.episodeID);
    writer.Key("end_type");
    writer.String(ending.endType);
    writer.Key("count");
    writer.Int(ending.count);
    if (report.mode == Mode::kRandom) {
      writer.Key("share");
      writer.NumberText(Share(ending.count, report.runs));
    }
    WriteReproduction(writer, ending.reproduction);
    writer.EndObject();
  }
  writer.EndArray();

  writer.Key("findings");
  writer.BeginArray();
  for (const Finding& finding : report.findings) {
    writer.BeginObject();
    writer.Key("kind");
    writer.String(FindingKindName(finding.kind));
    writer.Key("episode_id");
    writer.String(finding.episodeID);
    writer.Key("step_id");
    // Written even when empty, whereas Summary leaves an empty step ID out.
    writer.String(finding.stepID);
    writer.Key("message");
    writer.String(finding.message);
    WriteReproduction(writer, finding.reproduction);
    writer.EndObject();
  }
  writer.EndArray();

  // The counts of the paths taken, for `dsc graph --coverage`; random mode
  // only, since an exhaustive search visits each state once.
  if (report.mode == Mode::kRandom) {
    // The empty second key makes WritePathCounts skip entry.second, so a visit has just
    // "episode_id" and "count".
    WritePathCounts(writer, "visits", {"episode_id", ""}, report.visits);
    WritePathCounts(writer, "transitions", {"from", "to"}, report.transitions);
    WritePathCounts(writer, "choices", {"episode_id", "option_id"}, report.choices);
  }
  writer.EndObject();
  return writer.Take();
}

// Gives a shorter view of the same report: unreached items, reproductions and path counts appear
// only in the JSON. Each line ends with a newline, the last included.
std::string Summary(const Report& report, const Options& options) {
  std::string text;
  if (report.mode == Mode::kRandom) {
    text += Cat("explore: random, ", report.runs, " runs from seed ", options.seed, ", policy ",
                PolicyName(options.policy), "\n");
  } else {
    text += Cat("explore: exhaustive, ", report.states, " states, ",
                report.exhausted ? "exhausted" : "not exhausted (nothing is claimed unreachable)",
                "\n");
  }
  text += Cat("coverage: steps ", report.total.stepsReached, "/", report.total.stepsTotal,
              ", options ", report.total.optionsTaken, "/", report.total.optionsTotal, "\n");
  for (const Ending& ending : report.endings) {
    text += Cat("ending: ", ending.episodeID, " ", ending.endType, ": ", ending.count);
    if (report.mode == Mode::kRandom) {
      // A percentage with one decimal, so 1 of 3 runs reads "33.3%". The lower bound of 1 keeps
      // the divisor from being zero, and the explicit type makes std::max compare both arguments
      // as 64-bit integers.
      text += Cat(" (",
                  Fixed(100.0 * static_cast<double>(ending.count) /
                            static_cast<double>(std::max<std::int64_t>(1, report.runs)),
                        1),
                  "%)");
    }
    text += "\n";
  }
  for (const Finding& finding : report.findings) {
    text += Cat(FindingKindName(finding.kind), ": ", finding.episodeID);
    // Without a step ID the line reads "kind: episode: message", with no stray space before the
    // second colon.
    if (!finding.stepID.empty()) text += Cat(" ", finding.stepID);
    text += Cat(": ", finding.message, "\n");
  }
  if (report.findings.empty()) text += "findings: none\n";
  return text;
}

}  // namespace explore

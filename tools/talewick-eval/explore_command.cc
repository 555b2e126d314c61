// The explore command: load a story as play does, then play it many times
// at random or search every way it can go, print a summary and, on request,
// write the report as JSON.
#include <charconv>
#include <cmath>
#include <set>
#include <thread>

#include "commands.h"
#include "explore/explore.h"
#include "flags.h"
#include "options.h"
#include "story_loader.h"
#include "support/atomic_file.h"
#include "support/quote.h"
#include "support/strings.h"

namespace talewick {
namespace {

using support::Cat;
using support::Fail;
using support::Status;

// More threads than this only add contention; the report is the same.
constexpr std::int64_t kMaxJobs = 256;

// The raw flag values as parsed. CheckExploreFlags and ParseFailOn turn them into typed options,
// so names such as the mode and the policy are still unchecked text here.
struct ExploreFlags {
  StoryOptions story;  // --assets, --dsc, --start, --seed and --attr, as for play
  std::vector<std::string> episodes;
  std::string mode;
  std::int64_t runs = 0;
  std::string policy;
  std::int64_t jobs = 0;
  std::int64_t max_states = 0;
  // Kept as text so that a flag left out can be told from a given number.
  std::string time_limit;
  std::string report;
  std::string fail_on;
};

void DeclareExploreFlags(FlagSet& flags, ExploreFlags& values) {
  // Asking for the play set gives explore the same story flags as the play command.
  DeclareStoryFlags(flags, values.story, StoryCommand::kPlay);
  flags.Var(AddressListFlag(&values.episodes), "episode",
            "additional episode path or URL; repeat before the primary address");
  flags.StringVar(&values.mode, "mode", "random", "random runs or an exhaustive search");
  flags.Int64Var(&values.runs, "runs", 1000, "random runs to play (run i plays with seed+i)");
  flags.StringVar(&values.policy, "policy", "uniform",
                  "random choices: uniform, or least-used (the option taken least so far)");
  flags.Int64Var(&values.jobs, "jobs", 0, "threads (0: one per core); never changes the report");
  flags.Int64Var(&values.max_states, "max-states", 1'000'000,
                 "exhaustive search: stop after this many distinct states");
  flags.StringVar(&values.time_limit, "time-limit", "",
                  "stop after this many seconds (reported as not exhausted)");
  flags.StringVar(&values.report, "report", "", "write the report as JSON, atomically");
  flags.StringVar(&values.fail_on, "fail-on", "",
                  "exit 1 when findings of these kinds exist: unreached, error, never-succeeds, "
                  "never-fails (comma-separated)");
}

// Blank parts are skipped and repeats collapse in the set, so "error, ,error" gives one kind.
// Empty text gives an empty set, with which no finding can fail the run.
support::Result<std::set<explore::FindingKind>> ParseFailOn(std::string_view text) {
  std::set<explore::FindingKind> kinds;
  for (const std::string_view part : support::Split(text, ",")) {
    const std::string_view name = support::TrimSpace(part);
    if (name.empty()) continue;
    const auto kind = explore::FindingKindNamed(name);
    if (!kind) {
      return Fail(Cat("unknown --fail-on kind ", support::Quote(name),
                      "; use unreached, error, never-succeeds or never-fails"));
    }
    kinds.insert(*kind);
  }
  return kinds;
}

// Returns 0 when the flag was left out. A given value can never be 0, because zero and negative
// numbers are refused below.
support::Result<double> ParseSeconds(std::string_view text) {
  if (text.empty()) return 0.0;
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars also accepts "inf" and "nan", and a nan would pass the comparison with zero, so the
  // finite check is needed. "10s" is refused because parsing stops at the "s".
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
      seconds <= 0) {
    return Fail(
        Cat("--time-limit must be a positive number of seconds, not ", support::Quote(text)));
  }
  return seconds;
}

// The checks after parsing, in flag order; the first failure is returned.
support::Result<explore::Options> CheckExploreFlags(const ExploreFlags& values,
                                                    const std::vector<std::string>& remaining) {
  // Exactly one address may remain; additional episodes come through --episode.
  if (remaining.size() != 1) return Fail("usage: talewick-eval explore [flags] <path-or-url>");
  explore::Options options;
  if (values.mode == "random") {
    options.mode = explore::Mode::kRandom;
  } else if (values.mode == "exhaustive") {
    options.mode = explore::Mode::kExhaustive;
  } else {
    // An unknown name is refused and never replaced by the default.
    return Fail(Cat("--mode must be random or exhaustive, not ", support::Quote(values.mode)));
  }
  if (values.runs < 1) return Fail("--runs must be at least 1");
  if (values.policy == "uniform") {
    options.policy = explore::Policy::kUniform;
  } else if (values.policy == "least-used") {
    options.policy = explore::Policy::kLeastUsed;
  } else {
    return Fail(Cat("--policy must be uniform or least-used, not ", support::Quote(values.policy)));
  }
  if (values.jobs < 0 || values.jobs > kMaxJobs) {
    return Fail(Cat("--jobs must be from 0 to ", kMaxJobs));
  }
  if (values.max_states < 1) return Fail("--max-states must be at least 1");
  auto seconds = ParseSeconds(values.time_limit);
  if (!seconds) return Fail(seconds.error());
  // The report is written by replacing a file, and standard output already carries the summary.
  if (values.report == "-") return Fail("--report must be a file path, not stdout");

  options.runs = values.runs;
  options.seed = values.story.seed;
  // The library may return 0 when it cannot tell the number of cores, and then one thread is used.
  // With --jobs 0, eight reported cores give 8 threads; with --jobs 3 the count is 3 on any
  // machine.
  const unsigned cores = std::thread::hardware_concurrency();
  options.jobs =
      values.jobs > 0 ? static_cast<int>(values.jobs) : static_cast<int>(cores > 0 ? cores : 1);
  options.maxStates = values.max_states;
  options.timeLimitSeconds = *seconds;
  options.start = values.story.start;
  options.attributes = values.story.attributes;
  return options;
}

}  // namespace

// Checks all the flags, loads the story, explores it, and only then prints, saves and judges the
// result. The --fail-on verdict comes last, so a run that fails on its findings has already
// printed its summary and written any report asked for.
Status RunExplore(Arguments arguments, Streams streams) {
  ExploreFlags values;
  FlagSet flags("explore", streams.err);
  DeclareExploreFlags(flags, values);
  if (auto parsed = flags.Parse(arguments); !parsed) return parsed;
  auto options = CheckExploreFlags(values, flags.Args());
  if (!options) return Fail(options.error());
  // Parsed before the story is loaded, so a misspelled kind fails at once and not after a long
  // exploration.
  auto fail_on = ParseFailOn(values.fail_on);
  if (!fail_on) return Fail(fail_on.error());

  const StoryAddresses addresses{flags.Args().front(), values.episodes, values.story.assets,
                                 values.story.compiler_binary};
  auto bundle = LoadStoryBundle(addresses, streams.in, streams.err);
  if (!bundle) return Fail(bundle.error());
  // The bundle is moved into a shared constant object, so the story cannot be changed through this
  // pointer during the exploration.
  auto report =
      explore::Explore(std::make_shared<const player::Bundle>(std::move(*bundle)), *options);
  if (!report) return Fail(report.error());

  streams.out << explore::Summary(*report, *options) << std::flush;
  // The file is written after the summary, so a failed write still leaves the summary on the
  // output stream.
  if (!values.report.empty()) {
    std::string text = explore::ReportJSON(*report, *options);
    text += '\n';
    if (auto written =
            support::ReplaceFileAtomically(values.report, text, support::kGeneratedFileOptions);
        !written) {
      return support::WrapFailure(written, "write report");
    }
  }

  // A set, so many findings of one kind give a single name and the message lists the names in
  // sorted order. Two unreached findings and one error, both kinds asked for, read "error,
  // unreached".
  std::set<std::string_view> failing;
  for (const explore::Finding& finding : report->findings) {
    // Findings of kinds not asked for appear in the report but do not affect the status.
    if (fail_on->contains(finding.kind)) failing.insert(explore::FindingKindName(finding.kind));
  }
  if (!failing.empty()) {
    std::vector<std::string> names(failing.begin(), failing.end());
    return Fail(Cat("explore found ", support::Join(names, ", "), " findings"));
  }
  return {};
}

}  // namespace talewick

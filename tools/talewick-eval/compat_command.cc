// talewick-eval compat: do a session's responses, or a trace's, still play
// the same way against a changed story? --migrate rewrites a session's
// numeric choices as option ids where that keeps the old path.
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "compat/compat.h"
#include "flags.h"
#include "options.h"
#include "player/bundle.h"
#include "record/directory_lock.h"
#include "record/session_file.h"
#include "story_loader.h"
#include "support/read_file.h"
#include "support/strings.h"

namespace talewick {
namespace {

using support::Cat;
using support::Fail;
using support::Status;

constexpr std::string_view kCompatUsage =
    "usage: talewick-eval compat (--session-dir <dir> | --trace <file>) [flags] "
    "<new-story-address>...";

// Parsing writes into these fields through the pointers handed to the FlagSet, so the object has
// to stay in place until Parse has returned.
struct CompatFlags {
  std::string session_dir;
  std::string trace;
  std::string assets;
  std::string compiler_binary;
  OutputFormat format = OutputFormat::kText;
  bool migrate = false;
};

void declareCompatFlags(FlagSet& flags, CompatFlags& values) {
  flags.StringVar(&values.session_dir, "session-dir", "", "session directory to check");
  flags.StringVar(&values.trace, "trace", "", "experience trace to check");
  flags.StringVar(&values.assets, "assets", "",
                  "optional local path or URL to assets mapping JSON");
  flags.StringVar(&values.compiler_binary, "dsc", DefaultCompilerBinary(),
                  "local dsc compiler binary");
  flags.Var(FormatFlag(&values.format), "format", "output format: text or json");
  flags.BoolVar(&values.migrate, "migrate", false,
                "rewrite the session's numeric choices as option ids where that keeps the old "
                "path");
}

Status checkCompatFlags(const CompatFlags& values, const std::vector<std::string>& remaining) {
  // The two sides are equal both when neither flag is given and when both are, so one comparison
  // refuses either mistake.
  if (values.session_dir.empty() == values.trace.empty()) {
    return Fail(Cat("give exactly one of --session-dir and --trace; ", kCompatUsage));
  }
  // At least one address is needed, because RunCompat takes the front one as the main story and
  // the rest as additional episodes.
  if (remaining.empty()) return Fail(std::string(kCompatUsage));
  if (values.migrate && !values.trace.empty()) {
    return Fail("--migrate rewrites a session; a trace is a record and is never rewritten");
  }
  return {};
}

// The old path and where it started, from the session or the trace.
struct OldRun {
  compat::OldPath path;
  compat::Start start;
};

// Recovers the old path by replaying the stored responses against the story kept with the session.
// A failure in decoding or replaying is marked "session story", which sets it apart from trouble
// with the new story.
support::Result<OldRun> oldRunOfSession(const record::LoadedSession& loaded) {
  const record::SessionFile& session = loaded.Session;
  auto bundle = player::DecodeBundle(loaded.Bundle);
  if (!bundle) return support::WrapFailure(bundle, "session story");
  OldRun run;
  run.start = compat::Start{session.Start, session.Config()};
  auto path = compat::ReplayPath(std::make_shared<const player::Bundle>(std::move(*bundle)),
                                 run.start, session.Responses);
  if (!path) return support::WrapFailure(path, "session story");
  run.path = std::move(*path);
  return run;
}

// A trace is read straight into a path and a start, so no old story has to be loaded or replayed
// here.
support::Result<OldRun> oldRunOfTrace(const std::string& path) {
  auto bytes = support::ReadWholeFile(path);
  if (!bytes) return support::WrapFailure(bytes, "read trace");
  auto trace = compat::ReadTracePath(*bytes);
  if (!trace) return Fail(trace.error());
  return OldRun{std::move(trace->Path), std::move(trace->From)};
}

// Writes and flushes the report first, then turns the verdict into the command's status. Changed
// texts alone still count as success; a divergence or a break is returned as an error after the
// full report is out.
Status printReport(Streams streams, OutputFormat format, const compat::Report& report) {
  switch (format) {
    case OutputFormat::kText:
      streams.out << compat::ReportText(report);
      break;
    case OutputFormat::kJSON:
      streams.out << compat::ReportJSON(report);
      break;
  }
  streams.out.flush();
  switch (report.Result) {
    case compat::Verdict::kIdentical:
    case compat::Verdict::kTextsChanged:
      return {};
    case compat::Verdict::kDiverges:
      // At moment 0 the message names the first moment, not a response number.
      return Fail(report.Moment == 0 ? std::string("the new story diverges at the first moment")
                                     : Cat("the new story diverges at response ", report.Response));
    case compat::Verdict::kBreaks:
      return Fail(Cat("the new story breaks at response ", report.Response));
  }
  return {};
}

}  // namespace

// Works in a fixed order: check the flags, lock if migrating, get the old path, load the new
// story, migrate, compare. Any failure before the comparison returns without a report.
Status RunCompat(Arguments arguments, Streams streams) {
  CompatFlags values;
  FlagSet flags("compat", streams.err);
  declareCompatFlags(flags, values);
  if (auto parsed = flags.Parse(arguments); !parsed) return parsed;
  if (auto checked = checkCompatFlags(values, flags.Args()); !checked) return checked;

  // A migration rewrites the session, so it holds the lock from reading the
  // record to replacing it; a plain check writes nothing and takes none.
  std::optional<record::DirectoryLock> lock;
  if (values.migrate) {
    // This first load only makes sure there is a session to lock and its result is dropped. The
    // session is loaded again below, under the lock, because another process may change it in
    // between.
    if (auto loaded = record::loadSession(values.session_dir); !loaded) {
      return Fail(loaded.error());
    }
    auto acquired = record::DirectoryLock::Acquire(values.session_dir);
    if (!acquired) return Fail(acquired.error());
    // The lock object lives until RunCompat returns, which covers the save further down.
    lock.emplace(std::move(*acquired));
  }

  // Filled only for --session-dir. The migration can dereference it because checkCompatFlags
  // refuses --migrate with a trace.
  std::optional<record::LoadedSession> session;
  support::Result<OldRun> old = Fail("no old run");
  if (!values.session_dir.empty()) {
    auto loaded = record::loadSession(values.session_dir);
    if (!loaded) return Fail(loaded.error());
    session.emplace(std::move(*loaded));
    old = oldRunOfSession(*session);
  } else {
    old = oldRunOfTrace(values.trace);
  }
  if (!old) return Fail(old.error());

  const std::vector<std::string>& addresses = flags.Args();
  // For addresses a, b and c, a is the main story and b and c are the additional episodes.
  const StoryAddresses story{addresses.front(),
                             std::vector<std::string>(addresses.begin() + 1, addresses.end()),
                             values.assets, values.compiler_binary};
  auto loaded = LoadStoryBundle(story, streams.in, streams.err);
  if (!loaded) return support::WrapFailure(loaded, "new story");
  const auto next = std::make_shared<const player::Bundle>(std::move(*loaded));

  // Empty means no migration was asked for, while 0 means one ran and found nothing to change.
  std::optional<std::int64_t> migrated;
  if (values.migrate) {
    compat::Migration migration = compat::Migrate(old->path, next, old->start);
    migrated = migration.Changed;
    // With no changes the session file is left untouched.
    if (migration.Changed > 0) {
      // Copied here and moved only after the save, because the old path needs the same responses.
      session->Session.Responses = migration.Responses;
      if (auto saved = record::saveSessionFile(values.session_dir, session->Session); !saved) {
        return saved;
      }
      // The comparison below then judges the responses as they now stand in the session file.
      old->path.Responses = std::move(migration.Responses);
    }
  }
  compat::Report report = compat::Compare(old->path, next, old->start);
  report.Migrated = migrated;
  return printReport(streams, values.format, report);
}

}  // namespace talewick
